#pragma once
// The insertion-ordered hash map of the stores (edge stores, rows of keyed neighbours, result maps),
// wrapped so that the rest of the code names the operations the stores need, not the library's:
// `shift_remove` keeps the order of the rest (O(n)), `swap_remove` moves the last entry into the
// freed position (O(1)). Entries sit in one contiguous vector in their order.

#include <tsl/ordered_map.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qvx_classes::detail {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class OrderedMap {
  using Impl = tsl::ordered_map<K, V, Hash, Eq, std::allocator<std::pair<K, V>>, std::vector<std::pair<K, V>>,
                                std::uint64_t>;

 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename Impl::const_iterator;
  using iterator = typename Impl::iterator;

  std::size_t size() const noexcept { return impl_.size(); }
  bool empty() const noexcept { return impl_.empty(); }
  void reserve(std::size_t n) { impl_.reserve(n); }
  void clear() noexcept { impl_.clear(); }

  const_iterator begin() const noexcept { return impl_.begin(); }
  const_iterator end() const noexcept { return impl_.end(); }
  // Values may be changed through these; keys must not.
  iterator begin() noexcept { return impl_.begin(); }
  iterator end() noexcept { return impl_.end(); }

  const V* get(const K& key) const {
    auto it = impl_.find(key);
    return it == impl_.end() ? nullptr : &it->second;
  }
  V* get_mut(const K& key) {
    auto it = impl_.find(key);
    return it == impl_.end() ? nullptr : &it.value();
  }
  bool contains(const K& key) const { return impl_.find(key) != impl_.end(); }
  std::optional<std::size_t> index_of(const K& key) const {
    auto it = impl_.find(key);
    if (it == impl_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - impl_.begin());
  }
  // Requires i < size().
  const value_type& at_position(std::size_t i) const { return impl_.values_container()[i]; }
  V& value_at_position(std::size_t i) { return impl_.nth(i).value(); }

  // Appends a new key (true), or leaves an existing entry as it is (false).
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    auto [it, inserted] = impl_.try_emplace(key, std::forward<Args>(args)...);
    return {&it.value(), inserted};
  }
  // Appends a new key or replaces the value in place; returns the old value if there was one.
  std::optional<V> insert(K key, V value) {
    auto it = impl_.find(key);
    if (it != impl_.end()) {
      std::optional<V> old(std::move(it.value()));
      it.value() = std::move(value);
      return old;
    }
    impl_.emplace(std::move(key), std::move(value));
    return std::nullopt;
  }

  std::optional<V> shift_remove(const K& key) {
    auto it = impl_.find(key);
    if (it == impl_.end()) return std::nullopt;
    std::optional<V> out(std::move(it.value()));
    impl_.erase(it);
    return out;
  }
  std::optional<V> swap_remove(const K& key) {
    auto it = impl_.find(key);
    if (it == impl_.end()) return std::nullopt;
    std::optional<V> out(std::move(it.value()));
    impl_.unordered_erase(it);
    return out;
  }

 private:
  Impl impl_;
};

// Hash of a pair of slots (edge-store keys). The final multiply-xorshift spreads dense runs of
// slots over the low bits the table indexes by; without it K_2000 took seconds to build.
struct SlotPairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
    std::uint64_t h = (p.first * 0x9E3779B97F4A7C15ULL) ^ (p.second + 0x632BE59BD9B4E019ULL);
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }
};

}  // namespace qvx_classes::detail
