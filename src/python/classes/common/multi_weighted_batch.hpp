#pragma once
// add_weighted_edges_from of the multigraph classes in one store call: (u, v, w) triples between
// the integer nodes 0 ... n-1 of a graph without edges go to the store's replay_edges as the keyless
// add_edge of each item would add them (the same keys, rows, revision steps and records), with no
// name looked up, no dict made and no mirror asked per item. Anything else declines with the graph
// untouched, and the per-item path then owns the list, its errors and its partial effects.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "python/classes/common/batch_stage.hpp"
#include "python/classes/common/edge_batches_impl.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/hash_position_index.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace multi_weighted_detail {

// Whether the nodes are "0" ... "n-1" in slots 0 ... n-1 and each shows as its own exact int (a
// display entry or a lazy int): an exact-int endpoint below n then is its own slot, and the per-item path would
// enter no display entry and no row cell for it. One pass over the display map.
template <class S>
bool int_nodes_shown_as_ints(const S& s, std::uint64_t n) {
  const auto& table = s.inner.node_table();
  if (table.live_count() != n || table.slot_count() != n) return false;
  // Slots are dense indices only while node order lists no removed node.
  if constexpr (requires { table.has_tombstones(); })
    if (table.has_tombstones()) return false;
  for (std::uint64_t i = 0; i < n; ++i)
    if (table.identity_index_of(i) != std::optional<std::uint64_t>(i)) return false;
  return batch_detail::nodes_show_as_their_ints(s, n);
}

// The key a keyless add_edge chooses for each pair of a batch into a store without edges: the
// number of edges the pair took before (0, 1, 2, ...). Open addressing over the pair codes, sized
// once for the batch, each bucket counting in place.
class PairKeyCounter {
 public:
  explicit PairKeyCounter(std::size_t items) {
    std::size_t size = 16;
    while (size < 2 * items) size *= 2;
    buckets_.assign(size, Bucket{});
    mask_ = size - 1;
  }
  void prefetch(std::uint64_t code) const noexcept {
    qvx::runtime::detail::prefetch_line(&buckets_[qvx::runtime::detail::mix_hash(code) & mask_]);
  }
  // The key for the next edge of the pair `code` (not the empty marker).
  std::uint64_t next_key(std::uint64_t code) noexcept {
    for (std::size_t b = qvx::runtime::detail::mix_hash(code) & mask_;; b = (b + 1) & mask_) {
      Bucket& bk = buckets_[b];
      if (bk.code == kEmpty) {
        bk.code = code;
        bk.count = 1;
        return 0;
      }
      if (bk.code == code) return bk.count++;
    }
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Bucket {
    std::uint64_t code = kEmpty;
    std::uint64_t count = 0;
  };
  std::vector<Bucket> buckets_;
  std::size_t mask_ = 0;
};

}  // namespace multi_weighted_detail

// The triples (u, v, w) of a list or tuple as edges holding {name: w}, each under the key a keyless
// add_edge chooses (the number of edges its pair holds before it), when the graph has its nodes
// and no edge, no live key dictionary, row cell or edge mirror, and every item is an exact tuple of
// two exact ints naming nodes and a plain scalar. The call's own final counter step is the caller's.
template <class S>
BatchOutcome multi_weighted_triples_batch(S& s, PyObject* ebunch, std::string_view name) {
  using namespace multi_weighted_detail;
  if constexpr (!requires(std::vector<qvx_classes::detail::ReplayedKeyedEdge>&& e) { s.inner.replay_edges(std::move(e)); }) {
    return BatchOutcome::Declined;
  } else {
    if (attr_key_incompatible(name)) return BatchOutcome::Declined;
    if (!PyList_CheckExact(ebunch) && !PyTuple_CheckExact(ebunch)) return BatchOutcome::Declined;
    const Py_ssize_t m = PySequence_Fast_GET_SIZE(ebunch);
    if (m == 0) return BatchOutcome::Declined;
    const std::uint64_t n = s.inner.node_count();
    if (n == 0 || n > 4 * static_cast<std::uint64_t>(m) || s.inner.edge_count() != 0) return BatchOutcome::Declined;
    if (s.keys.has_remapped_int_key || !s.keys.edge_py_attrs.empty() || !s.keys.edge_py_keys.empty() ||
        !s.row_overrides_empty() || !live_keydicts_empty(s.keydicts))
      return BatchOutcome::Declined;
    if (!int_nodes_shown_as_ints(s, n)) return BatchOutcome::Declined;
    // The gate answers by self-loop only (the name was checked above): no item is refused.
    if (batch_detail::store_would_refuse_plain(s, true)) return BatchOutcome::Declined;
    PyObject* const* at_item = PySequence_Fast_ITEMS(ebunch);
    // Reading runs no Python code (exact tuples, exact ints, scalar weights), so the list is read in
    // place and nothing changes before the store call.
    std::vector<qvx_classes::detail::ReplayedKeyedEdge> edges(static_cast<std::size_t>(m));
    // Keys taken so far by each pair (undirected: by its lower end first); slots are below 2^32.
    PairKeyCounter taken(static_cast<std::size_t>(m));
    constexpr Py_ssize_t kAhead = 8;
    const auto pair_code = [](std::uint64_t a, std::uint64_t b) {
      if constexpr (!S::kOrderedPairs)
        if (a > b) std::swap(a, b);
      return (a << 32) | b;
    };
    for (Py_ssize_t i = 0; i < m; ++i) {
      if (i + kAhead < m) {
        PyObject* later = at_item[i + kAhead];
        std::int64_t e[2];
        if (PyTuple_CheckExact(later) && PyTuple_GET_SIZE(later) == 3 && exact_int64(PyTuple_GET_ITEM(later, 0), e[0]) &&
            exact_int64(PyTuple_GET_ITEM(later, 1), e[1]) && e[0] >= 0 && e[1] >= 0 &&
            static_cast<std::uint64_t>(e[0]) < n && static_cast<std::uint64_t>(e[1]) < n)
          taken.prefetch(pair_code(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1])));
      }
      PyObject* item = at_item[i];
      if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 3) return BatchOutcome::Declined;
      std::uint64_t at[2];
      for (int k = 0; k < 2; ++k) {
        std::int64_t v;
        if (!exact_int64(PyTuple_GET_ITEM(item, k), v) || v < 0 || static_cast<std::uint64_t>(v) >= n)
          return BatchOutcome::Declined;
        at[k] = static_cast<std::uint64_t>(v);
      }
      qvx::runtime::CgseValue w;
      if (!scalar_attr_value(PyTuple_GET_ITEM(item, 2), w)) return BatchOutcome::Declined;
      const std::uint64_t key = taken.next_key(pair_code(at[0], at[1]));
      auto& e = edges[static_cast<std::size_t>(i)];
      e.u = at[0];
      e.v = at[1];
      e.key = key;
      e.attrs.insert(name, std::move(w));
    }
    const std::uint64_t before = s.inner.edge_count();
    try {
      // A refusal (none: the gate was asked above) would be a broken invariant.
      if constexpr (std::is_void_v<decltype(s.inner.replay_edges(std::move(edges)))>) {
        s.inner.replay_edges(std::move(edges), true);
      } else if (s.inner.replay_edges(std::move(edges), true)) {
        qvx::internal_failure("the gate admits every weighted triple");
      }
    } catch (...) {
      // Memory running out part-way: the edges that went in count, as item by item.
      batch_detail::advance_counters(s, 0, s.inner.edge_count() - before);
      throw;
    }
    batch_detail::advance_counters(s, 0, static_cast<std::uint64_t>(m));
    return BatchOutcome::Handled;
  }
}

}  // namespace qvx::python
