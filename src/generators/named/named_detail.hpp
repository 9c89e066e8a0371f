#pragma once
// What the named-graph kernels share: the refusals, checked counts, the strict stores and the
// text keys of the families whose nodes show as strs.

#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generators/named/named_graphs.hpp"
#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory_room.hpp"

namespace qvx::gen::named::detail {

using IndexPairs = std::vector<std::pair<U64, U64>>;

// A parameter the family refuses: RodozezUError with the family's text.
[[noreturn]] inline void refuse(std::string text) { qvx::throw_error(qvx::ErrorKind::GraphError, std::move(text)); }

std::string dec(U64 v);

// "what overflow for a=1, b=2": the size a family's parameters give does not fit 64 bits.
[[noreturn]] void overflow(const char* what, std::initializer_list<std::pair<const char*, U64>> params);

// a * b and a + b; `ok` turns false on overflow.
inline U64 mul(U64 a, U64 b, bool& ok) noexcept {
  U64 r = 0;
  if (__builtin_mul_overflow(a, b, &r)) ok = false;
  return r;
}
inline U64 add(U64 a, U64 b, bool& ok) noexcept {
  U64 r = 0;
  if (__builtin_add_overflow(a, b, &r)) ok = false;
  return r;
}
// n (n - 1) / 2 without an intermediate overflow.
inline U64 pairs_among(U64 n, bool& ok) noexcept {
  if (n < 2) return 0;
  return n % 2 == 0 ? mul(n / 2, n - 1, ok) : mul(n, (n - 1) / 2, ok);
}

// A fresh strict store; with nodes "0".."count-1" in one batch.
Graph strict_store();
Graph integer_store(U64 count);

// The canonical key of the str `text`: "str:" + byte length + ":" + text.
std::string str_key(std::string_view text);

// Room for `count` items; a count beyond memory throws what build_or_memory_error turns into a
// MemoryError (every kernel builds inside it).
template <class T>
void reserve_items(std::vector<T>& items, U64 count) {
  if (!runtime::items_fit(count, sizeof(T))) throw std::bad_alloc();
  items.reserve(static_cast<std::size_t>(count));
}
inline void reserve_pairs(IndexPairs& pairs, U64 count) { reserve_items(pairs, count); }

// A graph too large for memory is an ordinary error of the call, not the end of the process.
template <class F>
Graph build_or_memory_error(const char* what, F&& build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  qvx::throw_error(qvx::ErrorKind::Memory, std::string("not enough memory to build ") + what);
}

// The clique on a..b (inclusive) in lexicographic order.
inline void append_clique(IndexPairs& pairs, U64 a, U64 b) {
  for (U64 j = a; j < b; ++j)
    for (U64 x = j + 1; x <= b; ++x) pairs.emplace_back(j, x);
}

}  // namespace qvx::gen::named::detail
