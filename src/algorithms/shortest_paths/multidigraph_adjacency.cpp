/*
 * Condenses a multigraph's parallel edges into one least-weight entry per successor pair and keeps
 * the latest adjacency in a process-wide slot. A lookup compares a key made of graph counters and
 * the weight name; on a miss it builds without the lock, mapping storage slots to consecutive
 * indices and scanning each pair's keyed edges. One rejected edge voids the whole build, and the
 * slot then remembers the key that failed. Callers get null in that case and must be ready to go
 * without an adjacency.
 */
#include "algorithms/shortest_paths/multidigraph_adjacency.hpp"

#include <mutex>
#include <new>
#include <utility>

#include "classes/digraph_store_csr.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

using qvx::runtime::DijkstraWeight;

std::optional<DijkstraWeight> keyed_edge_weight(const qvx::runtime::AttrMap& attrs, std::string_view key) noexcept {
  const qvx::runtime::CgseValue* v = attrs.get(key);
  if (v == nullptr) return DijkstraWeight{};
  if (v->is_string()) return std::nullopt;  // no text is read as a number here
  const DijkstraWeight w = qvx::runtime::dijkstra_value_weight(*v);
  if (!w.usable()) return std::nullopt;  // +inf included: this reading has no blocked edges
  return w;
}

std::optional<DijkstraWeight> keyed_pair_least_weight(const qvx_classes::KeyedCell& cell,
                                                      std::string_view key) noexcept {
  std::optional<DijkstraWeight> best;
  // Once set, the remaining callbacks do nothing; one rejected edge outweighs the accepted ones,
  // even a smaller one seen earlier.
  bool rejected = false;
  cell.for_each([&](std::uint64_t, const qvx::runtime::AttrMap& attrs) {
    if (rejected) return;
    const std::optional<DijkstraWeight> w = keyed_edge_weight(attrs, key);
    if (!w) {
      rejected = true;
      return;
    }
    // For values 2, 1 and 1 the second edge wins: 1 < 2 replaces the first, while the third is not
    // strictly smaller.
    if (!best || w->value < best->value) best = w;
  });
  if (rejected) return std::nullopt;
  return best;
}

SharedWeightedAdjacency build_multidigraph_weighted_adjacency(const qvx_classes::MultiDiGraph& g,
                                                              std::string_view weight) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  auto adj = std::make_shared<MultiDiGraphWeightedAdjacency>();
  const std::uint64_t n = nodes.live_count();
  if (n >= kNoSettledParent) qvx::internal_failure("node index must be valid");
  // Maps a dense index back to its slot, since the edge store is keyed by slots. With slots 0 and
  // 2 live and slot 1 empty it holds {0, 2}, so dense index 1 means slot 2.
  std::vector<std::uint64_t> slot_of_dense;
  slot_of_dense.reserve(n);
  adj->names.reserve(n);
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (auto name = nodes.name_in_slot(s)) {
      slot_of_dense.push_back(s);
      adj->names.emplace_back(*name);
    }
  }
  adj->index.reserve(n);
  // The map's keys are views into names, so it is filled only once names has stopped growing; a
  // reallocation could leave them dangling.
  for (std::uint32_t i = 0; i < adj->names.size(); ++i) adj->index.emplace(adj->names[i], i);

  const std::shared_ptr<const qvx_classes::CsrSnapshot> snap = g.csr_snapshot();
  if (snap->succ_offsets.size() != n + 1) qvx::internal_failure("snapshot of the current revision");
  adj->offsets.reserve(n + 1);
  adj->entries.reserve(snap->succ_targets.size());
  for (std::uint64_t i = 0; i < n; ++i) {
    for (const std::uint32_t j : qvx_classes::csr_row(snap->succ_offsets, snap->succ_targets, i)) {
      if (j >= n) qvx::internal_failure("snapshot rows hold live positions");
      const qvx_classes::KeyedCell* cell = g.edge_store().get(std::pair{slot_of_dense[i], slot_of_dense[j]});
      if (cell == nullptr || cell->size() == 0) return nullptr;
      const std::optional<DijkstraWeight> w = keyed_pair_least_weight(*cell, weight);
      if (!w) return nullptr;
      adj->entries.push_back(WeightedRowEntry{j, w->value, w->exact, w->integral});
    }
    adj->offsets.push_back(adj->entries.size());
  }
  return adj;
}

namespace {

// The cached lookup fills this by position, so the field order must match that initializer; the
// defaulted comparison takes in a new field by itself.
struct CacheKey {
  std::uint64_t graph_serial = 0;
  std::uint64_t node_count = 0;
  std::uint64_t revision = 0;
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  std::uint64_t edge_count = 0;
  std::string weight;
  bool operator==(const CacheKey&) const = default;
};

struct CacheSlot {
  std::mutex lock;
  bool full = false;
  CacheKey key;
  SharedWeightedAdjacency adjacency;
  // The key of the last build that gave up: asked again unchanged, it would give up again.
  bool refused_set = false;
  CacheKey refused;
};

// Created on first use and never destroyed, so a thread still searching at exit finds it whole.
CacheSlot& weight_cache() {
  static CacheSlot* slot = new CacheSlot();
  return *slot;
}

}  // namespace

SharedWeightedAdjacency cached_multidigraph_weighted_adjacency(const qvx_classes::MultiDiGraph& g,
                                                               const MultiDiGraphCacheStamp& stamp,
                                                               std::string_view weight) {
  if (stamp.edges_dirty) return nullptr;
  try {
    CacheKey key{stamp.graph_serial, g.node_count(),     g.revision(),         stamp.nodes_seq,
                 stamp.edges_seq,    g.edge_count(),     std::string(weight)};
    CacheSlot& slot = weight_cache();
    {
      std::lock_guard<std::mutex> held(slot.lock);
      if (slot.full && slot.key == key) return slot.adjacency;
      if (slot.refused_set && slot.refused == key) return nullptr;
    }
    // Two threads that miss together may each build; the later store replaces the earlier one, and
    // both callers keep a valid adjacency of their own.
    SharedWeightedAdjacency built = build_multidigraph_weighted_adjacency(g, weight);
    if (!built) {
      std::lock_guard<std::mutex> held(slot.lock);
      std::swap(slot.refused, key);
      slot.refused_set = true;
      return nullptr;
    }
    SharedWeightedAdjacency previous;  // released after the lock
    {
      std::lock_guard<std::mutex> held(slot.lock);
      previous = std::move(slot.adjacency);
      std::swap(slot.key, key);
      slot.adjacency = built;
      slot.full = true;
    }
    return built;
  } catch (const std::bad_alloc&) {
    // No key is recorded as refused here, so a later call with the same key tries the build again.
    return nullptr;
  }
}

}  // namespace qvx::algo
