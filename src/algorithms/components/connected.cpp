// Connected components of a simple undirected store (the instrumented component search and its
// early-stopping connectivity test) and of a multigraph's integer rows.

#include <algorithm>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/components/components.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

// Groups nodes into connected components by breadth-first search over dense indices, taking roots
// in node order. For a simple graph, one search writes all components into a single member array
// with start offsets, and the index, name and count results are derived from it. The connectivity
// test and the search from one named node are separate loops that stop as soon as every node is
// reached. Multigraph rows go through a callback-driven search or a shared breadth-first walk, and
// record no counters.
constexpr const char* kLinear = "O(|V| + |E|)";

// Roots in node order, each component grown breadth-first over `rows`; `on_component()` opens a
// component at its root and `on_member(v)` hears of each member as it is reached (the root first);
// it may stop the whole search by returning false.
template <class Rows, class OnComponent, class OnMember>
void components_by_root(const Rows& rows, std::uint64_t n, OnComponent&& on_component, OnMember&& on_member) {
  // visited is kept across roots, so a node joins one component only and the outer loop skips
  // those already placed. The queue is emptied for each root, and space for n entries is enough
  // because no node is queued twice.
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (visited[r] != 0) continue;
    queue.clear();
    on_component();
    visited[r] = 1;
    queue.push_back(r);
    bool go_on = on_member(r);
    for (std::size_t head = 0; go_on && head < queue.size();) {
      const std::uint64_t u = queue[head++];
      for (const auto entry : rows.row(u)) {
        const std::uint64_t v = entry;
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (visited[v] != 0) continue;
        visited[v] = 1;
        queue.push_back(v);
        go_on = on_member(v);
      }
      if (!go_on) break;
    }
    if (!go_on) return;
  }
}

}  // namespace

namespace {

// The search behind every simple-store component kernel: roots in node order, each component grown
// breadth-first; the queue is the member list itself, one run per component. With `Witnessed`
// every reached node is fed to the witness (its root marker or the node whose row reached it).
template <bool Witnessed>
void component_runs(const qvx_classes::NodeTable& nodes, const detail::IndexRows& rows, ComponentRuns& out,
                    qvx::runtime::WitnessState& witness) {
  // Members of a component are appended to one array that also serves as the queue, with size
  // marking the filled part. With edges 0-1, 1-2 and 3-4, members become 0, 1, 2, 3, 4 and starts
  // 0, 3, 5. Scanned is 5 rather than 6, because node 4 completes the set and its own row is never
  // read.
  const std::uint64_t n = nodes.live_count();
  // The names serve only the witness, so the plain variant leaves this empty and must not index
  // it.
  const std::vector<std::string_view> names = Witnessed ? nodes.live_names() : std::vector<std::string_view>{};
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t>& queue = out.members;
  queue.resize(n);
  std::size_t size = 0;
  std::uint64_t scanned = 0;
  std::uint64_t largest = 0;
  for (std::uint64_t r = 0; r < n && size < n; ++r) {
    if (visited[r] != 0) continue;
    out.starts.push_back(size);
    visited[r] = 1;
    queue[size++] = r;
    if constexpr (Witnessed) witness.record_decision(names[r], "component_root");
    largest = std::max<std::uint64_t>(largest, 1);
    // head begins at this component's first slot, so members of earlier components are not
    // expanded again.
    for (std::size_t head = out.starts.back(); head < size;) {
      detail::prefetch_ahead(rows, std::span<const std::uint64_t>(queue.data(), size), head);
      const std::uint64_t u = queue[head++];
      const auto row = rows.row(u);
      scanned += row.size();
      const std::size_t before = size;
      for (const std::uint64_t v : row) {
        if (v >= n) qvx::internal_failure("index out of bounds");
        // Marking a node before it is queued keeps size at or below n, which the writes into the
        // presized array rely on.
        if (visited[v] != 0) continue;
        visited[v] = 1;
        queue[size++] = v;
        if constexpr (Witnessed) witness.record_decision(names[v], names[u]);
      }
      // head has already moved past u, so size - head counts only the nodes still waiting. Without
      // growth that number has just shrunk and cannot be a new maximum.
      if (size != before) largest = std::max<std::uint64_t>(largest, size - head);
      // Everything is reached: the rest of the queue is not expanded.
      if (size == n) break;
    }
  }
  // The closing offset gives the last component its end, so component k can be read as the range
  // from starts[k] to starts[k + 1]. count() depends on this extra entry.
  out.starts.push_back(size);
  out.reached = size;
  out.scanned = scanned;
  out.largest_queue = largest;
}

}  // namespace

ComponentRuns component_search_runs(const qvx_classes::Graph& g) {
  using qvx::runtime::ReferenceAlgorithm;
  // Started before the empty check and emitted after it, so a graph without nodes follows the same
  // path and returns empty starts, which count() reads as 0 components.
  qvx::runtime::WitnessState witness = qvx::runtime::WitnessState::start(ReferenceAlgorithm::ConnectedComponents);
  const auto& nodes = g.node_table();
  ComponentRuns out;
  if (nodes.live_count() > 0) {
    const detail::IndexRows rows(nodes, g.row_table());
    // The choice is made once here, so the inner loop of the plain variant carries no witness
    // test.
    if (witness.is_active())
      component_runs<true>(nodes, rows, out, witness);
    else
      component_runs<false>(nodes, rows, out, witness);
  }
  qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::ConnectedComponents, nodes.live_count(), g.edge_count(),
                                        std::move(witness));
  return out;
}

// Copies each run into a vector of its own, for callers that want separate lists; the counters
// pass through unchanged.
ComponentSearchOf<std::uint64_t> component_search_indices(const qvx_classes::Graph& g) {
  ComponentRuns runs = component_search_runs(g);
  ComponentSearchOf<std::uint64_t> out{{}, runs.reached, runs.scanned, runs.largest_queue};
  out.components.reserve(runs.count());
  for (std::size_t k = 0; k < runs.count(); ++k) {
    const auto members = runs.component(k);
    out.components.emplace_back(members.begin(), members.end());
  }
  return out;
}

// The members are views that do not own their text, so they last only as long as the names they
// point at. bfs_connected_components copies them into strings for that reason.
ComponentSearch component_search(const qvx_classes::Graph& g) {
  ComponentSearchOf<std::uint64_t> s = component_search_indices(g);
  ComponentSearch out{{}, s.reached, s.scanned, s.largest_queue};
  const auto& nodes = g.node_table();
  out.components.reserve(s.components.size());
  for (const auto& c : s.components) {
    auto& named = out.components.emplace_back();
    named.reserve(c.size());
    for (const std::uint64_t i : c) named.push_back(*nodes.name_at(i));
  }
  return out;
}

// Counts from the start offsets, so no vector per component is built.
KernelOutput<std::uint64_t> bfs_number_connected_components(const qvx_classes::Graph& g) {
  const ComponentRuns s = component_search_runs(g);
  return {s.count(), "bfs_number_connected_components", kLinear, s.reached, s.scanned, s.largest_queue};
}

KernelOutput<Components<std::string>> bfs_connected_components(const qvx_classes::Graph& g) {
  ComponentSearch s = component_search(g);
  Components<std::string> owned;
  owned.reserve(s.components.size());
  for (const auto& c : s.components) owned.emplace_back(c.begin(), c.end());
  return {std::move(owned), "bfs_connected_components", kLinear, s.reached, s.scanned, s.largest_queue};
}

// The root is counted before the loop, so a single node is connected with no row read. On the path
// 0-1-2, expanding 0 looks at one entry and expanding 1 looks at two, where node 2 completes the
// set: three entries scanned and a queue peak of 1.
KernelOutput<bool> bfs_is_connected(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  KernelOutput<bool> out{false, "bfs_is_connected", kLinear, 0, 0, 0};
  if (n == 0) return out;
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  visited[0] = 1;
  queue.push_back(0);
  out.nodes_touched = 1;
  for (std::size_t head = 0; head < queue.size() && out.nodes_touched < n;) {
    const std::uint64_t u = queue[head++];
    const auto row = rows.row(u);
    std::uint64_t looked = 0;
    bool done = false;
    for (const std::uint64_t v : row) {
      // Counts entries one by one, because the row may be left early and its full length would
      // then overstate the scan.
      ++looked;
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (visited[v] != 0) continue;
      visited[v] = 1;
      queue.push_back(v);
      if (++out.nodes_touched == n) {
        done = true;
        break;
      }
    }
    out.edges_scanned += looked;
    // Leaves before the peak is updated, so nodes queued from the final row do not count towards
    // queue_peak.
    if (done) break;
    out.queue_peak = std::max<std::uint64_t>(out.queue_peak, queue.size() - head);
  }
  out.value = out.nodes_touched == n;
  return out;
}

// work is both the queue and the result: nodes before head are expanded, the rest wait, and
// nothing is removed. The search ends when head catches up or when all n nodes are in, whichever
// comes first.
std::vector<std::uint64_t> node_connected_component_indices(const qvx_classes::Graph& g, std::string_view name) {
  const auto& nodes = g.node_table();
  auto s = nodes.index_of(name);
  if (!s) return {};
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows(nodes, g.row_table());
  NodeStateMap<bool> seen(n, false);
  // The start is marked before the walk; otherwise its neighbours would add it a second time.
  seen.set_byte(*s, true);
  std::vector<std::uint64_t> work{*s};
  for (std::size_t head = 0; head < work.size() && work.size() < n; ++head) {
    for (const std::uint64_t v : rows.row(work[head])) {
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (seen.get(v)) continue;
      seen.set_byte(v, true);
      work.push_back(v);
      if (work.size() == n) break;
    }
  }
  return work;
}

// An unknown name yields no indices, so the loop does not run and the result is empty.
std::vector<std::string> node_connected_component_kernel(const qvx_classes::Graph& g, std::string_view name) {
  const auto& nodes = g.node_table();
  std::vector<std::string> out;
  for (const std::uint64_t i : node_connected_component_indices(g, name)) out.emplace_back(*nodes.name_at(i));
  return out;
}

// A new list is opened before its root is reported, so back() exists at the first member and is
// the component being grown.
Components<std::uint64_t> multigraph_connected_component_indices(const IndexRowVectors& rows) {
  Components<std::uint64_t> out;
  components_by_root(
      detail::VectorRows(rows), rows.size(), [&] { out.emplace_back(); },
      [&](std::uint64_t v) {
        out.back().push_back(v);
        return true;
      });
  return out;
}

Components<std::string_view> multigraph_connected_components(const std::vector<std::string_view>& names,
                                                             const IndexRowVectors& rows) {
  // Rows index into names, so there must be a name for every row; extra names do no harm.
  if (names.size() < rows.size()) qvx::internal_failure("integer rows beyond the node names");
  Components<std::string_view> out;
  for (const auto& c : multigraph_connected_component_indices(rows)) {
    auto& named = out.emplace_back();
    named.reserve(c.size());
    for (const std::uint64_t i : c) named.push_back(names[i]);
  }
  return out;
}

// Counts roots only: one component is opened per root, and the members are ignored.
std::uint64_t multigraph_number_connected_components(const IndexRowVectors& rows) {
  std::uint64_t count = 0;
  components_by_root(
      detail::VectorRows(rows), rows.size(), [&] { ++count; }, [](std::uint64_t) { return true; });
  return count;
}

std::vector<std::uint64_t> multigraph_node_connected_component_indices(std::uint64_t start, const IndexRowVectors& rows) {
  std::vector<std::uint64_t> out;
  if (start >= rows.size()) return out;
  // The start is added by hand and the walk's callback appends the nodes reached from it, so the
  // start comes first. An index beyond the rows has already returned an empty list.
  out.push_back(start);
  detail::bfs_walk(detail::VectorRows(rows), rows.size(), start, kNoDepthLimit,
                   [&](std::uint64_t, std::uint64_t v) { out.push_back(v); });
  return out;
}

std::vector<std::string_view> multigraph_node_connected_component(std::uint64_t start,
                                                                  const std::vector<std::string_view>& names,
                                                                  const IndexRowVectors& rows) {
  std::vector<std::string_view> out;
  // Too few names give an empty result here, whereas multigraph_connected_components treats the
  // same case as a failure.
  if (names.size() < rows.size()) return out;
  for (const std::uint64_t i : multigraph_node_connected_component_indices(start, rows)) out.push_back(names[i]);
  return out;
}

bool multigraph_is_connected(const IndexRowVectors& rows) {
  const std::uint64_t n = rows.size();
  if (n == 0) return false;
  // Begins at 1 for node 0 itself, which the callback does not count. With three rows where 0 and
  // 1 are joined and 2 is alone, reached ends at 2 and the result is false.
  std::uint64_t reached = 1;
  detail::bfs_walk(detail::VectorRows(rows), n, 0, kNoDepthLimit, [&](std::uint64_t, std::uint64_t) { ++reached; });
  return reached == n;
}

}  // namespace qvx::algo
