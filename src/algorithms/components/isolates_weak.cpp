// Isolates of the simple stores, and weakly connected components of the directed stores: the weak
// neighbours of a node are its successor row, then its predecessor row.

#include "algorithms/components/components.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"

namespace qvx::algo {

namespace {

// Successor and predecessor rows of one store read as one undirected picture.
template <class Rows>
struct WeakRows {
  // Successors must stay first: weak_rows and snapshot_rows fill these two by position, and
  // swapping them would change the order in which members are found.
  Rows succ, pred;
  template <class F>
  void each(std::uint64_t u, F&& f) const {
    // The same neighbour can be passed twice, for instance when edges run both ways between two
    // nodes, and a self-loop passes u itself. Callers therefore filter with their own visited
    // marks.
    for (const auto v : succ.row(u)) f(static_cast<std::uint64_t>(v));
    for (const auto v : pred.row(u)) f(static_cast<std::uint64_t>(v));
  }
};

detail::IndexRows succ_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.succ_rows()); }
detail::IndexRows pred_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.pred_rows()); }

WeakRows<detail::IndexRows> weak_rows(const qvx_classes::DiGraph& g) { return {succ_of(g), pred_of(g)}; }

// Stack search from `root` (already marked): every weakly reachable node is marked; the count of
// nodes marked by it. A target at or past n is a corrupt picture.
template <class W>
std::uint64_t stack_search(const W& rows, std::uint64_t n, std::uint64_t root, std::vector<std::uint8_t>& visited,
                           std::vector<std::uint64_t>& stack) {
  // Starts at one because the caller has already marked the root, so the loop below does not count
  // it again.
  std::uint64_t reached = 1;
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    const std::uint64_t u = stack.back();
    stack.pop_back();
    rows.each(u, [&](std::uint64_t v) {
      // Must come before the read of visited[v], which has only n entries.
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (visited[v] != 0) return;
      // Marking on push rather than on pop keeps a node from entering the stack twice, so the
      // count equals the number of nodes marked.
      visited[v] = 1;
      stack.push_back(v);
      ++reached;
    });
  }
  return reached;
}

// Breadth-first components in root order; `skip_beyond`: targets at or past n are passed over
// (snapshot rows), else they are a corrupt picture.
template <class W, class Name, class NameOf>
Components<Name> weak_components(const W& rows, std::uint64_t n, bool skip_beyond, NameOf&& name_of) {
  Components<Name> out;
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> work;
  // A node is appended at most once over the whole run, so n slots are enough for the largest
  // component without regrowth.
  work.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (visited[r] != 0) continue;
    visited[r] = 1;
    work.clear();
    work.push_back(r);
    // The vector is both queue and member list: entries before head are expanded, the rest wait,
    // and nothing is removed. An index is used because the vector grows during the loop. With
    // edges 0->2 and 1->2, root 0 appends 2 from its successors, then 2 appends 1 from its
    // predecessors, giving the single component 0, 2, 1.
    for (std::size_t head = 0; head < work.size(); ++head) {
      rows.each(work[head], [&](std::uint64_t v) {
        if (v >= n) {
          if (skip_beyond) return;
          qvx::internal_failure("index out of bounds");
        }
        if (visited[v] != 0) return;
        visited[v] = 1;
        work.push_back(v);
      });
    }
    auto& comp = out.emplace_back();
    comp.reserve(work.size());
    for (const std::uint64_t i : work) comp.push_back(Name(name_of(i)));
  }
  return out;
}

// Callers keep the snapshot in a local for as long as they read these rows.
WeakRows<detail::CsrRows> snapshot_rows(const qvx_classes::CsrSnapshot& s) {
  return {detail::CsrRows(s.succ_offsets, s.succ_targets), detail::CsrRows(s.pred_offsets, s.pred_targets)};
}

}  // namespace

std::vector<std::string> collect_isolates(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::string> out;
  const std::uint64_t n = nodes.live_count();
  // Any entry in the row, even one naming the node itself, rules the node out.
  for (std::uint64_t i = 0; i < n; ++i)
    if (rows.row(i).empty()) out.emplace_back(*nodes.name_at(i));
  return out;
}

std::vector<std::string> collect_isolates_directed(const qvx_classes::DiGraph& g) {
  const auto& nodes = g.node_table();
  std::vector<std::string> out;
  const std::uint64_t n = nodes.live_count();
  for (std::uint64_t i = 0; i < n; ++i)
    if (g.out_degree_at(i) == 0 && g.in_degree_at(i) == 0) out.emplace_back(*nodes.name_at(i));
  return out;
}

bool is_isolate_directed(const qvx_classes::DiGraph& g, std::string_view name) {
  auto i = g.node_table().index_of(name);
  // An unknown name gives false, and the test of i has to come first because the degree calls
  // dereference it.
  return i && g.out_degree_at(*i) == 0 && g.in_degree_at(*i) == 0;
}

bool bfs_is_weakly_connected(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  // An empty graph counts as not connected; the return also protects the write to visited[0]
  // below.
  if (n == 0) return false;
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> stack;
  visited[0] = 1;
  // With four nodes and edges 0->1 and 2->3 the search from 0 marks two nodes, and 2 != 4 gives
  // false.
  return stack_search(weak_rows(g), n, 0, visited, stack) == n;
}

Components<std::uint64_t> weakly_connected_component_indices(const qvx_classes::DiGraph& g) {
  return weak_components<WeakRows<detail::IndexRows>, std::uint64_t>(weak_rows(g), g.node_table().live_count(), false,
                                                                     [](std::uint64_t i) { return i; });
}

Components<std::string> bfs_weakly_connected_components(const qvx_classes::DiGraph& g) {
  const auto& nodes = g.node_table();
  return weak_components<WeakRows<detail::IndexRows>, std::string>(weak_rows(g), nodes.live_count(), false,
                                                                   [&](std::uint64_t i) { return *nodes.name_at(i); });
}

std::uint64_t number_weakly_connected_components_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> stack;
  const auto rows = weak_rows(g);
  std::uint64_t count = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (visited[r] != 0) continue;
    visited[r] = 1;
    // The returned size is not needed here; what matters are the marks, which make the outer loop
    // skip the rest of this component. Edges 0->1 and 2->3 on four nodes start searches at 0 and
    // 2, so the count is 2.
    stack_search(rows, n, r, visited, stack);
    ++count;
  }
  return count;
}

bool multidigraph_is_weakly_connected(const qvx_classes::MultiDiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return false;
  const auto snap = g.csr_snapshot();
  const auto rows = snapshot_rows(*snap);
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue{0};
  visited[0] = 1;
  std::uint64_t reached = 1;
  // Stops expanding as soon as all n nodes are reached, since further rows could not change the
  // answer.
  for (std::size_t head = 0; head < queue.size() && reached < n; ++head) {
    rows.each(queue[head], [&](std::uint64_t v) {
      // Targets at or past n are skipped rather than treated as a failure, and that test must
      // precede the read of visited[v].
      if (v >= n || visited[v] != 0 || reached == n) return;
      visited[v] = 1;
      ++reached;
      queue.push_back(v);
    });
  }
  return reached == n;
}

Components<std::string_view> multidigraph_weakly_connected_components(const qvx_classes::MultiDiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return {};
  const auto snap = g.csr_snapshot();
  // The result holds views, not copies, so it is usable only while the text behind them lives.
  // Indexing by i relies on the names being in the same dense order as the snapshot rows.
  const std::vector<std::string_view> names = g.node_table().live_names();
  return weak_components<WeakRows<detail::CsrRows>, std::string_view>(snapshot_rows(*snap), n, true,
                                                                      [&](std::uint64_t i) { return names[i]; });
}

std::uint64_t multidigraph_number_weakly_connected_components(const qvx_classes::MultiDiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return 0;
  const auto snap = g.csr_snapshot();
  const auto rows = snapshot_rows(*snap);
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue;
  std::uint64_t count = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (visited[r] != 0) continue;
    // Counted at the root: an unmarked node here was not reached from any earlier root, so it
    // opens a new component.
    ++count;
    visited[r] = 1;
    // Resets the queue to the root alone while keeping its storage for the next component.
    queue.assign(1, r);
    for (std::size_t head = 0; head < queue.size(); ++head)
      rows.each(queue[head], [&](std::uint64_t v) {
        if (v >= n || visited[v] != 0) return;
        visited[v] = 1;
        queue.push_back(v);
      });
  }
  return count;
}

}  // namespace qvx::algo
