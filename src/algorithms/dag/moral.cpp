// The d-separation test on the moral graph of the ancestral set, and the moral graph itself.

#include <span>
#include <utility>

#include "algorithms/dag/detail.hpp"
#include "algorithms/dag/dominance.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// One flag per position for the keys of `keys` that name live nodes.
std::vector<std::uint8_t> member_flags(const qvx_classes::DiGraph& g, const KeySet& keys, std::uint64_t n) {
  std::vector<std::uint8_t> flags(n, 0);
  // A key that names no live node sets no flag, so from here on it has no effect on the answer.
  for (const std::string& k : keys)
    if (auto i = g.node_table().index_of(k)) flags[dag_detail::checked(*i, n)] = 1;
  return flags;
}

}  // namespace

bool is_d_separator_kernel(const qvx_classes::DiGraph& g, const KeySet& x, const KeySet& y, const KeySet& z) {
  // This compares the keys themselves, so a key shared by x and y answers false even when it names
  // no node.
  for (const std::string& k : x)
    if (y.contains(k) && !z.contains(k)) return false;
  const std::uint64_t n = g.node_table().live_count();
  const std::vector<std::uint8_t> in_x = member_flags(g, x, n), in_y = member_flags(g, y, n),
                                  in_z = member_flags(g, z, n);
  const auto succ = dag_detail::successors_of(g);
  const auto pred = dag_detail::predecessors_of(g);

  // The ancestral set of x, y and z.
  std::vector<std::uint8_t> ancestral(n, 0);
  std::vector<std::uint64_t> queue;
  for (std::uint64_t i = 0; i < n; ++i)
    if (in_x[i] | in_y[i] | in_z[i]) {
      ancestral[i] = 1;
      queue.push_back(i);
    }
  // The queue is walked by index because push_back may reallocate it. Flags are set on pushing, so
  // each position enters once and the set ends up closed under predecessors.
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const auto e : pred.row(queue[head])) {
      const std::uint64_t p = dag_detail::checked(e, n);
      if (ancestral[p] == 0) {
        ancestral[p] = 1;
        queue.push_back(p);
      }
    }

  // Its moral graph, z left out: only reachability from x matters, so an edge touching z is never
  // made and a repeated neighbour is harmless.
  std::vector<std::vector<std::uint64_t>> adj(n);
  const auto join = [&](std::uint64_t a, std::uint64_t b) {
    // Only the two endpoints are tested. The parents of a node in z are therefore still joined to
    // each other, although the node itself gets no edges.
    if (in_z[a] != 0 || in_z[b] != 0) return;
    adj[a].push_back(b);
    adj[b].push_back(a);
  };
  std::vector<std::uint64_t> parents;
  // With arcs a->c and b->c, x = {a}, y = {b} and z = {c}, node c is ancestral, so its parents a
  // and b are joined and the answer is false. With z empty, c is not ancestral, no edge is made
  // and the answer is true.
  for (std::uint64_t j = 0; j < n; ++j) {
    if (ancestral[j] == 0) continue;
    for (const auto e : succ.row(j)) {
      const std::uint64_t v = dag_detail::checked(e, n);
      if (ancestral[v] != 0) join(j, v);
    }
    parents.clear();
    for (const auto e : pred.row(j)) {
      const std::uint64_t p = dag_detail::checked(e, n);
      if (ancestral[p] != 0) parents.push_back(p);
    }
    for (std::size_t a = 0; a < parents.size(); ++a)
      for (std::size_t b = a + 1; b < parents.size(); ++b) join(parents[a], parents[b]);
  }

  std::vector<std::uint8_t> reached(n, 0);
  queue.clear();
  // Positions in z are neither seeded here nor given edges above, so the search can't enter them,
  // and a hit on y below is always a node outside z.
  for (std::uint64_t i = 0; i < n; ++i)
    if (in_x[i] != 0 && in_z[i] == 0) {
      reached[i] = 1;
      queue.push_back(i);
    }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t u = queue[head];
    if (in_y[u] != 0) return false;
    for (const std::uint64_t v : adj[u])
      if (reached[v] == 0) {
        reached[v] = 1;
        queue.push_back(v);
      }
  }
  return true;
}

qvx_classes::Graph moral_graph_kernel(const qvx_classes::DiGraph& g) {
  qvx_classes::Graph out = qvx_classes::Graph::with_policy(g.runtime_policy().clone());
  const std::vector<std::string_view> names = g.node_table().live_names();
  out.extend_nodes_unrecorded(std::span<const std::string_view>(names));
  const std::uint64_t n = names.size();
  const auto succ = dag_detail::successors_of(g);
  const auto pred = dag_detail::predecessors_of(g);
  // Arcs go in before the parent pairs, which fixes the order in which edges reach the new store.
  // The reservation covers the arcs alone.
  PositionPairs pairs;
  pairs.reserve(g.edge_count());
  for (std::uint64_t u = 0; u < n; ++u)
    for (const auto e : succ.row(u)) pairs.emplace_back(u, dag_detail::checked(e, n));
  // A node with k parents adds k(k-1)/2 pairs, so 4 parents add 6, including pairs that an arc or
  // another child has already listed.
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto row = pred.row(c);
    for (std::size_t i = 0; i < row.size(); ++i)
      for (std::size_t j = i + 1; j < row.size(); ++j)
        pairs.emplace_back(dag_detail::checked(row[i], n), dag_detail::checked(row[j], n));
  }
  out.extend_index_edges_unrecorded(pairs);
  return out;
}

}  // namespace qvx::algo
