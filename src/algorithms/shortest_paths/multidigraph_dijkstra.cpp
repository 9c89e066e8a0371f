/*
 * Runs Dijkstra searches over a multigraph for a path, a length or a sweep. One templated loop
 * does the work on a row reader and a state holder: the shared adjacency goes with the thread's
 * scratch, the keyed storage with state made for the call. The public functions turn names into
 * indices, which are dense positions for the first kind and storage slots for the second, and the
 * two must not be mixed. Cached searches on one thread reuse the same scratch, so results are
 * copied out before the function returns.
 */
#include "algorithms/shortest_paths/multidigraph_dijkstra.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_scratch.hpp"
#include "algorithms/shortest_paths/dijkstra_settle.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Status = MultiDiGraphSearchStatus;

constexpr double kTolerance = 1e-12;
// Stands for no predecessor, as in the source's record; node indices must stay below it.
constexpr std::uint32_t kNone = kNoSettledParent;

// A node's search state: tentative distance, predecessor, integral flag of the best path so far,
// and whether it is settled.
using NodeRecord = detail::SettleState;

// The cached searches' per-thread state.
using DijkstraScratch = detail::DijkstraScratch<NodeRecord, true>;

thread_local DijkstraScratch tl_scratch;

// The keyed searches' state for one call, sparse while the search stays small.
struct CallState {
  // Indices are store slots, so n must be the slot count rather than the live node count.
  explicit CallState(std::uint64_t n) : records(n, NodeRecord{}), exact(n, WeightTotal{0}) {
    records.reserve_sparse(256);
  }
  NodeStateMap<NodeRecord> records;
  NodeStateMap<WeightTotal> exact;
  WeightedHeap heap;

  NodeRecord get(std::uint32_t u) const { return records.get(u); }
  void set(std::uint32_t u, const NodeRecord& r, WeightTotal whole) {
    records.set_record(u, r);
    // The total is written only for integral records. A node that later gets a non-integral path
    // keeps its old total, so exact_of means something only while the record's integral flag is
    // set.
    if (r.integral) exact.set_total(u, whole);
  }
  WeightTotal exact_of(std::uint32_t u) const { return exact.get(u); }
};

// Rows of the shared adjacency: the least weights are already there.
struct CachedRows {
  const MultiDiGraphWeightedAdjacency& adj;
  template <class F>
  bool each(std::uint32_t u, F&& f) const {
    for (const WeightedRowEntry& e : adj.row(u)) f(static_cast<std::uint32_t>(e.neighbor), e);
    return true;
  }
};

// Rows of the keyed storage by slot: each pair's least weight read as it is met; false when a pair
// holds no keyed edge or a rejected one.
struct KeyedRows {
  const qvx_classes::MultiDiGraph& g;
  std::string_view weight;
  template <class F>
  bool each(std::uint32_t u, F&& f) const {
    const auto& rows = g.succ_rows();
    if (u >= rows.size()) return true;
    for (const auto& [t, keys] : rows[u]) {
      const qvx_classes::KeyedCell* cell = g.edge_store().get(std::pair<std::uint64_t, std::uint64_t>{u, t});
      if (cell == nullptr || cell->size() == 0) return false;
      const std::optional<qvx::runtime::DijkstraWeight> w = keyed_pair_least_weight(*cell, weight);
      if (!w) return false;
      // A dead successor is skipped only after its weight was read, so a rejected weight on such a
      // pair still ends the read.
      if (!g.node_table().is_live(t)) continue;
      f(static_cast<std::uint32_t>(t), WeightedRowEntry{t, w->value, w->exact, w->integral});
    }
    return true;
  }
};

// Exhausted means the heap ran dry: the normal end of a sweep, and for a target search the sign
// that the target is out of reach.
enum class Stop : std::uint8_t { Exhausted, Target, NotAnswerable };

struct SearchSpec {
  std::uint32_t source;
  std::optional<std::uint32_t> target;
  std::optional<double> cutoff;
  SingleSourceSettled* sweep = nullptr;  // set: record each settled node
};

// The search loop shared by all six searches; `target_distance` is the target's popped distance.
template <class Rows, class State>
Stop run_search(const Rows& rows, State& st, WeightedHeap& heap, const SearchSpec& spec, double& target_distance) {
  std::uint64_t counter = 0;
  st.set(spec.source, NodeRecord{0.0, kNone, true, false}, 0);
  heap.push({0.0, ++counter, spec.source});
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint32_t u = top->node;
    NodeRecord here = st.get(u);
    // Improving a node pushes a second entry instead of changing the first. If a node is pushed at
    // 5 and later at 3, the pop at 3 settles it and the entry at 5 is dropped here.
    if (d > here.dist + kTolerance || here.settled) continue;
    here.settled = true;
    const WeightTotal here_exact = here.integral ? st.exact_of(u) : 0;
    // Stored before the relaxations so that a self-loop meets a settled node and cannot alter it.
    st.set(u, here, here_exact);
    if (spec.sweep) push_settled_entry(*spec.sweep, SettledEntry{d, u, here.parent, here.integral}, here_exact);
    // The target is tested after settling, when its distance is final, and before its row is read,
    // so a rejected weight on the target's own outgoing edges does not matter.
    if (spec.target && u == *spec.target) {
      target_distance = d;
      return Stop::Target;
    }
    const bool read = rows.each(u, [&](std::uint32_t v, const WeightedRowEntry& e) {
      const double cand = d + e.weight;
      if (spec.cutoff && cand > *spec.cutoff) return;
      const NodeRecord old = st.get(v);
      // An equal candidate does not replace the old one: with 3 stored and 3 offered, 3 - 1e-12 >
      // 3 is false, so the predecessor found first stays.
      if (old.settled || !(old.dist - kTolerance > cand)) return;
      bool whole = here.integral && e.integral;
      WeightTotal sum = 0;
      if (whole) {
        // Compared by subtraction so that the sum itself cannot overflow: with here_exact one
        // below the maximum and e.exact at 2, 2 > 1 holds and only the float length goes on. The
        // cleared flag then carries over to nodes whose best path runs through this one.
        if (e.exact > kWeightTotalMax - here_exact)
          whole = false;  // past 128 bits: no integer length any more
        else
          sum = here_exact + e.exact;
      }
      st.set(v, NodeRecord{cand, u, whole, false}, sum);
      heap.push({cand, ++counter, v});
    });
    // The row may have been relaxed only in part, so the search state gives no answer after this
    // result.
    if (!read) return Stop::NotAnswerable;
  }
  return Stop::Exhausted;
}

// The predecessor chain from `t` back to `s`, source first; false when it stops short.
template <class State>
bool chain_to(const State& st, std::uint32_t s, std::uint32_t t, std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::uint32_t x = t;;) {
    out.push_back(x);
    // s is tested before its parent is read, because the source's parent is kNone. The walk ends
    // since a parent is already settled when it is assigned, and a settled node's record is not
    // changed again.
    if (x == s) break;
    x = st.get(x).parent;
    if (x == kNone) return false;
  }
  std::reverse(out.begin(), out.end());
  return true;
}

template <class Rows, class State>
MultiDiGraphLengthOutcome length_search(const Rows& rows, State& st, WeightedHeap& heap, std::uint32_t s,
                                        std::uint32_t t) {
  MultiDiGraphLengthOutcome out;
  if (s == t) {
    out.status = Status::Found;
    return out;  // 0, integral
  }
  double d = 0.0;
  const Stop stop = run_search(rows, st, heap, SearchSpec{s, t, std::nullopt, nullptr}, d);
  if (stop == Stop::NotAnswerable) out.status = Status::NotAnswerable;
  if (stop != Stop::Target) return out;
  const NodeRecord reached = st.get(t);
  out.status = Status::Found;
  out.length.value = d;
  out.length.integral = reached.integral;
  out.length.exact = reached.integral ? st.exact_of(t) : 0;
  return out;
}

// The path as indices, source first; the status says whether there is one.
template <class Rows, class State>
Status path_search(const Rows& rows, State& st, WeightedHeap& heap, std::uint32_t s, std::uint32_t t,
                   std::vector<std::uint32_t>& path) {
  path.clear();
  if (s == t) {
    path.push_back(s);
    return Status::Found;
  }
  double d = 0.0;
  const Stop stop = run_search(rows, st, heap, SearchSpec{s, t, std::nullopt, nullptr}, d);
  if (stop == Stop::NotAnswerable) return Status::NotAnswerable;
  if (stop != Stop::Target || !chain_to(st, s, t, path)) return Status::NoPath;
  return Status::Found;
}

template <class Rows, class State>
MultiDiGraphSweep sweep_search(const Rows& rows, State& st, WeightedHeap& heap, std::uint32_t s,
                               std::optional<double> cutoff) {
  MultiDiGraphSweep out;
  out.settled.source = s;
  double unused = 0.0;
  if (run_search(rows, st, heap, SearchSpec{s, std::nullopt, cutoff, &out.settled}, unused) == Stop::NotAnswerable) {
    out.answerable = false;
    // Drops the nodes settled before the rejected edge was met, so a partial sweep cannot pass for
    // a result.
    out.settled = SingleSourceSettled{};
  }
  return out;
}

// The slot of a live node of the store, as a 32-bit search index.
std::optional<std::uint32_t> slot_index(const qvx_classes::MultiDiGraph& g, std::string_view name) {
  const auto slot = g.node_table().slot_of(name);
  if (!slot) return std::nullopt;
  // A slot equal to kNone would read as a missing parent, and a larger one would not survive the
  // 32-bit cast.
  if (*slot >= kNone) qvx::internal_failure("node index must be valid");
  return static_cast<std::uint32_t>(*slot);
}

// Each cached search must come through here before its loop, to ready the scratch for this
// adjacency's node count. The reference is to the calling thread's one object, so the next cached
// search on that thread reuses what it holds.
DijkstraScratch& prepared_scratch(const MultiDiGraphWeightedAdjacency& adj) {
  DijkstraScratch& sc = tl_scratch;
  sc.prepare(adj.node_count());
  return sc;
}

}  // namespace

MultiDiGraphPathOutcome multidigraph_dijkstra_path_search_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                                 std::string_view source, std::string_view target) {
  MultiDiGraphPathOutcome out;
  const auto s = adj.index_of(source);
  const auto t = adj.index_of(target);
  if (!s || !t) return out;
  DijkstraScratch& sc = prepared_scratch(adj);
  out.status = path_search(CachedRows{adj}, sc, sc.heap, *s, *t, sc.path);
  if (out.status != Status::Found) return out;
  out.path.reserve(sc.path.size());
  for (const std::uint32_t i : sc.path) out.path.push_back(adj.names[i]);
  return out;
}

MultiDiGraphPathOutcome multidigraph_dijkstra_path_search(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                                          std::string_view target, std::string_view weight) {
  MultiDiGraphPathOutcome out;
  const auto s = slot_index(g, source);
  const auto t = slot_index(g, target);
  if (!s || !t) return out;
  CallState st(g.node_table().slot_count());
  std::vector<std::uint32_t> path;
  out.status = path_search(KeyedRows{g, weight}, st, st.heap, *s, *t, path);
  if (out.status != Status::Found) return out;
  out.path.reserve(path.size());
  // The dereference relies on the slots in path being live: both ends came from slot_of, and
  // KeyedRows skips dead successors.
  for (const std::uint32_t i : path) out.path.emplace_back(*g.node_table().name_in_slot(i));
  return out;
}

MultiDiGraphLengthOutcome multidigraph_dijkstra_length_search_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                                     std::string_view source,
                                                                     std::string_view target) {
  const auto s = adj.index_of(source);
  const auto t = adj.index_of(target);
  if (!s || !t) return {};
  DijkstraScratch& sc = prepared_scratch(adj);
  return length_search(CachedRows{adj}, sc, sc.heap, *s, *t);
}

MultiDiGraphLengthOutcome multidigraph_dijkstra_length_search(const qvx_classes::MultiDiGraph& g,
                                                              std::string_view source, std::string_view target,
                                                              std::string_view weight) {
  const auto s = slot_index(g, source);
  const auto t = slot_index(g, target);
  if (!s || !t) return {};
  CallState st(g.node_table().slot_count());
  return length_search(KeyedRows{g, weight}, st, st.heap, *s, *t);
}

MultiDiGraphSweep multidigraph_dijkstra_search_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                      std::string_view source, std::optional<double> cutoff) {
  const auto s = adj.index_of(source);
  if (!s) return {};
  DijkstraScratch& sc = prepared_scratch(adj);
  return sweep_search(CachedRows{adj}, sc, sc.heap, *s, cutoff);
}

MultiDiGraphSweep multidigraph_dijkstra_search(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                               std::string_view weight, std::optional<double> cutoff) {
  const auto s = slot_index(g, source);
  if (!s) return {};
  CallState st(g.node_table().slot_count());
  return sweep_search(KeyedRows{g, weight}, st, st.heap, *s, cutoff);
}

// Covers the calling thread only; keyed searches keep their state in CallState and leave these
// figures alone.
DijkstraScratchStats dijkstra_scratch_stats() noexcept {
  return tl_scratch.stats();
}

}  // namespace qvx::algo
