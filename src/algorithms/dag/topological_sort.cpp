// The depth-first topological sort, the acyclicity test, and the lexicographic and exhaustive
// topological orders.

#include <algorithm>
#include <functional>
#include <set>

#include "algorithms/dag/dag.hpp"
#include "algorithms/dag/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {
constexpr auto kIdentity = static_cast<std::uint8_t>(qvx::runtime::ReferenceAlgorithm::TopologicalSort);
}

// Each stack entry is met twice: first to mark the node and push its successors, then, once those
// are finished, to append it to the postorder. A cycle leaves the value empty, with the counters
// as they stood when the search stopped.
KernelOutput<std::optional<Positions>> dfs_topological_order(const qvx_classes::DiGraph& g) {
  using qvx::runtime::WitnessState;
  WitnessState witness = WitnessState::start(qvx::runtime::ReferenceAlgorithm::TopologicalSort);
  const std::uint64_t n = g.node_table().live_count();
  const std::vector<std::string_view> names =
      witness.is_active() ? g.node_table().live_names() : std::vector<std::string_view>{};
  KernelOutput<std::optional<Positions>> out{std::nullopt, "dfs_topological_sort", "O(|V| + |E|)", 0, 0, 0};
  const auto succ = dag_detail::successors_of(g);
  std::vector<std::uint8_t> state(n, 0);  // 0 unvisited, 1 on the current path, 2 finished
  Positions postorder;
  postorder.reserve(n);
  std::vector<std::pair<std::uint64_t, bool>> stack;  // node, expanded
  bool cycle = false;
  for (std::uint64_t root = 0; root < n && !cycle; ++root) {
    if (state[root] != 0) continue;
    // Resets the stack to this one root. Earlier roots' nodes are already finished, so their state
    // keeps them from being explored again.
    stack.assign(1, {root, false});
    while (!stack.empty() && !cycle) {
      auto& [p, expanded] = stack.back();
      if (expanded) {
        state[p] = 2;
        if (witness.is_active()) witness.record_decision(names[p], "postorder");
        postorder.push_back(p);
        stack.pop_back();
        continue;
      }
      // A node can be pushed again before it is explored. With arcs 0->1, 0->2 and 1->2, node 0
      // pushes 2 and then 1, and 1 pushes 2 once more. The upper copy finishes first and the lower
      // one is dropped here.
      if (state[p] == 2) {
        stack.pop_back();
        continue;
      }
      if (state[p] == 1) {
        cycle = true;
        break;
      }
      // Marked before the row is read, so that a self-loop finds its own node on the current path
      // and counts as a cycle.
      state[p] = 1;
      // This writes through a reference into the stack, so it must come before the pushes, which
      // may reallocate.
      expanded = true;
      ++out.nodes_touched;
      const std::uint64_t u = p;  // the pushes below move the stack
      const auto row = succ.row(u);
      out.edges_scanned += row.size();
      // The last successor is pushed first, so the first in row order is explored next.
      for (std::size_t k = row.size(); k-- > 0;) {
        const std::uint64_t v = dag_detail::checked(row[k], n);
        if (state[v] == 0) {
          stack.emplace_back(v, false);
        } else if (state[v] == 1) {
          // A successor in state 1 is still being explored, so this arc leads back into the
          // current path and closes a cycle. A successor in state 2 needs nothing.
          cycle = true;
          break;
        }
      }
    }
  }
  // Emitted before the cycle test, so a cyclic graph leaves a witness too.
  qvx::runtime::emit_complexity_witness(kIdentity, n, g.edge_count(), std::move(witness));
  if (cycle) return out;
  // Postorder lists a node after everything it reaches, so reversing it puts each source before
  // its targets. With arcs 0->1 and 0->2 the postorder is 1, 2, 0 and the result is 0, 2, 1.
  std::reverse(postorder.begin(), postorder.end());
  out.value = std::move(postorder);
  return out;
}

KernelOutput<std::optional<std::vector<std::string>>> dfs_topological_sort(const qvx_classes::DiGraph& g) {
  auto order = dfs_topological_order(g);
  // Only the two text fields are moved out of `order`. Its value stays intact and is read below.
  KernelOutput<std::optional<std::vector<std::string>>> out{std::nullopt, std::move(order.algorithm),
                                                            std::move(order.complexity), order.nodes_touched,
                                                            order.edges_scanned, 0};
  if (!order.value) return out;
  const auto names = g.node_table().live_names();
  std::vector<std::string> named;
  named.reserve(order.value->size());
  // live_names gives views, so each name is copied into a string that the result owns.
  for (const std::uint64_t i : *order.value) named.emplace_back(names[i]);
  out.value = std::move(named);
  return out;
}

bool is_directed_acyclic_graph_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  return dag_detail::kahn_acyclic(dag_detail::successors_of(g), n,
                                  dag_detail::in_degrees(dag_detail::predecessors_of(g), n));
}

bool is_directed_acyclic_graph_kernel(const qvx_classes::CsrSnapshot& s, std::uint64_t n) {
  return dag_detail::kahn_acyclic(dag_detail::successors_of(s), n,
                                  dag_detail::in_degrees(dag_detail::predecessors_of(s), n));
}

namespace {

// A key's first eight bytes, big-endian and zero-padded: two keys whose prefixes differ compare as
// their prefixes do (bytes unsigned, a shorter key first), so most comparisons read no text.
std::uint64_t key_prefix(std::string_view k) noexcept {
  std::uint64_t p = 0;
  // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending over the bytes
  // already shifted in. "ab" becomes 0x6162000000000000.
  for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < k.size() ? static_cast<unsigned char>(k[i]) : 0u);
  return p;
}

struct HeapEntry {
  std::uint64_t prefix;
  std::uint64_t position;
};

}  // namespace

std::optional<Positions> lexicographic_topological_sort_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const std::vector<std::string_view> names = g.node_table().live_names();
  const auto succ = dag_detail::successors_of(g);
  std::vector<std::uint64_t> indeg = dag_detail::in_degrees(dag_detail::predecessors_of(g), n);
  // string_view compares through char_traits<char>::compare, that is as unsigned bytes.
  const auto later = [&](const HeapEntry& a, const HeapEntry& b) {
    // The comparison is reversed because the standard heap functions keep the greatest element in
    // front, and here the least name must come out first.
    if (a.prefix != b.prefix) return a.prefix > b.prefix;
    // Equal prefixes don't prove equal keys: the names may differ after eight bytes or by trailing
    // zero bytes, so the full text decides. The position breaks a tie between equal names.
    const int c = names[a.position].compare(names[b.position]);
    return c != 0 ? c > 0 : a.position > b.position;
  };
  const auto entry = [&](std::uint64_t i) { return HeapEntry{key_prefix(names[i]), i}; };
  std::vector<HeapEntry> heap;
  for (std::uint64_t i = 0; i < n; ++i)
    if (indeg[i] == 0) heap.push_back(entry(i));
  std::make_heap(heap.begin(), heap.end(), later);
  Positions out;
  out.reserve(n);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const std::uint64_t u = heap.back().position;
    heap.pop_back();
    out.push_back(u);
    for (const auto e : succ.row(u)) {
      const std::uint64_t v = dag_detail::checked(e, n);
      // The count reaches zero once, when the last incoming arc is removed, so a position enters
      // the heap once.
      if (--indeg[v] == 0) {
        heap.push_back(entry(v));
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
  }
  // Nodes on a cycle, and those reachable from one, never drop to in-degree 0, so a short output
  // means the graph is cyclic.
  if (out.size() != n) return std::nullopt;
  return out;
}

// Backtracking that extends `prefix` by one free position per level and undoes it on the way back.
// On a cyclic graph the free set runs dry before the prefix is full, so no order is recorded and
// the result is empty.
std::vector<Positions> all_topological_sorts_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<Positions> out;
  if (n == 0) {
    // No nodes still means one order, the empty one.
    out.emplace_back();
    return out;
  }
  const auto succ = dag_detail::successors_of(g);
  std::vector<std::uint64_t> indeg = dag_detail::in_degrees(dag_detail::predecessors_of(g), n);
  // The unused positions of in-degree 0, ordered, so that each level finds its next candidate
  // without scanning every position (a long chain would otherwise cost n^2).
  std::set<std::uint64_t> free;
  for (std::uint64_t i = 0; i < n; ++i)
    if (indeg[i] == 0) free.insert(i);
  Positions prefix;
  prefix.reserve(n);
  // One cursor per level: the least position that level may try next. Level d chose prefix[d].
  std::vector<std::uint64_t> cursor{0};
  const auto choose = [&](std::uint64_t i) {
    free.erase(i);
    prefix.push_back(i);
    for (const auto e : succ.row(i))
      if (--indeg[dag_detail::checked(e, n)] == 0) free.insert(e);
  };
  // Undoes `choose` for the last position. An in-degree that was 0 before the increment belongs to
  // a node freed by this choice, so it leaves the free set again. Choices are undone in reverse
  // order, which restores the set each level saw.
  const auto undo_last = [&] {
    const std::uint64_t i = prefix.back();
    for (const auto e : succ.row(i))
      if (indeg[e]++ == 0) free.erase(e);
    prefix.pop_back();
    free.insert(i);
  };
  while (!cursor.empty()) {
    if (prefix.size() < n) {
      const auto next = free.lower_bound(cursor.back());
      if (next != free.end()) {
        const std::uint64_t i = *next;
        // When this level is resumed it continues above i. For two nodes without arcs, level 0
        // takes 0 and [0, 1] is recorded, then level 0 resumes at 1 and gives [1, 0].
        cursor.back() = i + 1;
        choose(i);
        cursor.push_back(0);
        continue;
      }
    } else {
      out.push_back(prefix);
    }
    cursor.pop_back();
    // Dropping a level also takes back the choice made by the level below it. When the first level
    // ends the prefix is already empty and there is nothing to undo.
    if (!prefix.empty() && prefix.size() >= cursor.size()) undo_last();
  }
  return out;
}

}  // namespace qvx::algo
