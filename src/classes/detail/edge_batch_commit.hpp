#pragma once
// The edge loop of the index batches of the Graph and DiGraph stores: `count` edges between
// validated slots go into the edge store in batch order, a repeated edge meets the entry its first
// occurrence made, and each new edge is linked into the rows in that order. A batch large next to
// the store builds the index of its keys in one banded pass (EdgeAttrStore::emplace_batch) instead
// of one random probe per edge; the entries, rows, orientations and values come out the same.
//
// `hooks` is the store's view for the loop:
//   key(s, t)          the store key of the edge (s, t);
//   emplace(s, t)      EdgeAttrStore::try_emplace plus linking when new: (value, inserted);
//   prefetch(s, t)     a hint for emplace;
//   link(s, t)         what a new edge adds besides its entry (rows, orientation, flags), wholly
//                      or (memory running out) not at all;
//   unlink(key)        takes back the link of the edge `key`, the last linked of its rows;
//   prefetch_link(s, t) a hint for link (the row headers and what else it reads);
//   prefetch_row_ends(s, t) a later hint: the row cells link writes (reads the row headers).
// `ends_at(i)` gives the i-th edge's (s, t); `on_value(i, value, inserted)` sees the entry's value
// (to move in or merge attributes).

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/simple_store_rules.hpp"
#include "classes/edge_attr_store.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes::detail {

// Below this many edges, or for a batch small next to the store, the batch probes edge by edge.
inline constexpr std::size_t kBandedIndexMinBatch = std::size_t{1} << 14;

// For any edge store over a FlatOrderedMap (the keyed stores' too).
template <class Store>
bool banded_index_pays(const Store& store, std::size_t count) noexcept {
  return count >= kBandedIndexMinBatch && count * 2 >= store.size();
}

// The value steps of the batches: none for plain pairs; for (s, t, attrs) items, a new edge takes
// the item's attributes, a repeat merges them (`changed` when that changed a value).
inline constexpr auto kNoEdgeValue = [](std::size_t, qvx::runtime::AttrMap&, bool) {};

template <class Items>
auto take_or_merge(Items& items, bool& changed) {
  return [&items, &changed](std::size_t i, qvx::runtime::AttrMap& stored, bool inserted) {
    qvx::runtime::AttrMap& attrs = std::get<2>(items[i]);
    if (inserted)
      stored = std::move(attrs);
    else if (merge_into(stored, std::move(attrs)))
      changed = true;
  };
}

// The loop of commit_index_edge_batch; `linked` follows the end of the linked entries.
template <class Hooks, class EndsAt, class OnValue>
std::uint64_t commit_index_edge_batch_in(EdgeAttrStore& store, std::size_t count, Hooks& hooks, EndsAt& ends_at,
                                         OnValue& on_value, std::size_t& linked) {
  // How far ahead the loops prefetch: enough misses in flight to cover memory latency, few enough
  // that the lines are still cached when their edge comes.
  constexpr std::size_t kAhead = 16;
  std::uint64_t created = 0;
  if (!banded_index_pays(store, count)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) {
        const auto [ps, pt] = ends_at(i + kAhead);
        hooks.prefetch(ps, pt);
      }
      const auto [s, t] = ends_at(i);
      auto [value, inserted] = hooks.emplace(s, t);  // a new edge linked whole, or taken back
      if (inserted) {
        ++created;
        linked = store.size();
      }
      on_value(i, *value, inserted);
    }
    return created;
  }
  const std::size_t stored = store.size();
  std::vector<std::uint32_t> at(count);
  store.emplace_batch(
      count,
      [&](std::size_t i) {
        const auto [s, t] = ends_at(i);
        return hooks.key(s, t);
      },
      at.data());
  // Key i made a new entry exactly when its position is the next one to be made.
  std::size_t next = stored;
  for (std::size_t i = 0; i < count; ++i) {
    // Two stages: the row headers far ahead, then through them the cells the rows grow into.
    if (i + 2 * kAhead < count) {
      const auto [ps, pt] = ends_at(i + 2 * kAhead);
      hooks.prefetch_link(ps, pt);
    }
    if (i + kAhead < count) {
      const auto [ps, pt] = ends_at(i + kAhead);
      hooks.prefetch_row_ends(ps, pt);
    }
    const bool inserted = at[i] == next;
    if (inserted) {
      const auto [s, t] = ends_at(i);
      hooks.link(s, t);
      linked = ++next;
      ++created;
    }
    on_value(i, store.value_at_position(at[i]), inserted);
  }
  return created;
}

// Commits the batch; returns the number of new edges. Memory running out part-way takes back every
// edge the batch added (the new entries sit after those stored before, in the order they were
// linked), so that no entry is left that the rows miss; what it merged into edges stored before
// stays.
template <class Hooks, class EndsAt, class OnValue>
std::uint64_t commit_index_edge_batch(EdgeAttrStore& store, std::size_t count, Hooks&& hooks, EndsAt&& ends_at,
                                      OnValue&& on_value) {
  const std::size_t stored = store.size();
  std::size_t linked = stored;  // the entries before it are linked
  const auto drop_last = [&] { store.swap_erase(store.key_at_position(store.size() - 1)); };
  try {
    return commit_index_edge_batch_in(store, count, hooks, ends_at, on_value, linked);
  } catch (...) {
    while (store.size() > linked) drop_last();
    while (store.size() > stored) {
      hooks.unlink(store.key_at_position(store.size() - 1));
      drop_last();
    }
    throw;
  }
}

}  // namespace qvx_classes::detail
