// The embedding phase of the left-right test: sign resolution, the sort by signed nesting depth,
// the initial rotations from the out-edges and their completion along the depth-first trees.

#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "algorithms/planarity/rotation_system.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

void resolve_lr_signs(LrPlanarityState& state) {
  std::vector<LrEdge>& edges = state.edges_mut();
  const std::uint64_t m = edges.size();
  // old_ref[x] counts only within the call stamped in seen[x]: an edge resolved by an earlier call
  // is not multiplied again when a later chain passes through it.
  std::vector<LrId> old_ref(m, kLrNone), seen(m, kLrNone), stack;
  for (std::uint64_t k = 0; k < m; ++k) {
    stack.push_back(k);
    while (!stack.empty()) {
      const std::uint64_t x = stack.back();
      if (edges[x].ref != kLrNone) {
        stack.push_back(edges[x].ref);
        old_ref[x] = edges[x].ref;
        seen[x] = k;
        edges[x].ref = kLrNone;
      } else {
        stack.pop_back();
        if (seen[x] == k) edges[x].side = static_cast<std::int8_t>(edges[x].side * edges[old_ref[x]].side);
      }
    }
    edges[k].nesting_depth *= edges[k].side;
  }
}

namespace {

PlanarEmbeddingData embed(LrPlanarityState& state) {
  const LrAdjacency& adj = state.adjacency();
  const std::uint64_t n = adj.n;
  resolve_lr_signs(state);
  state.sort_out_edges_by([&](std::uint64_t k) { return state.edges()[k].nesting_depth; });
  const std::vector<LrEdge>& edges = state.edges();

  RotationSystem rot(adj);
  for (std::uint64_t v = 0; v < n; ++v) {
    std::uint64_t prev = kLrNone;
    for (std::uint64_t k : state.out_edges(v)) {
      const std::uint64_t p = edges[k].position;
      if (prev == kLrNone) rot.add_first_half_edge_at(v, p);
      else rot.add_half_edge_at(v, p, kLrNone, prev);
      prev = p;
    }
  }

  // Completion: each back edge's second half-edge goes beside the tree edges of its target, on the
  // side its sign chose. Refs hold positions in the node's own row.
  std::vector<LrId> left_ref(n, kLrNone), right_ref(n, kLrNone), cursor(n, 0), stack;
  for (const std::uint64_t root : state.roots()) {
    stack.push_back(root);
    while (!stack.empty()) {
      const std::uint64_t v = stack.back();
      stack.pop_back();
      const auto out = state.out_edges(v);
      while (cursor[v] < out.size()) {
        const std::uint64_t k = out[cursor[v]++];
        const std::uint64_t w = edges[k].target;
        const std::uint64_t back = adj.twin[edges[k].position];  // the half-edge (w, v)
        if (k == state.parent_edge(w)) {
          if (rot.half_edge_count(w) > 0) rot.add_half_edge_at(w, back, rot.first_position(w), kLrNone);
          else rot.add_first_half_edge_at(w, back);
          left_ref[v] = right_ref[v] = edges[k].position;
          stack.push_back(v);
          stack.push_back(w);
          break;
        }
        if (edges[k].side == 1) {
          rot.add_half_edge_at(w, back, kLrNone, right_ref[w]);
        } else {
          rot.add_half_edge_at(w, back, left_ref[w], kLrNone);
          left_ref[w] = back;
        }
      }
    }
  }

  PlanarEmbeddingData out;
  out.start.reserve(n + 1);
  out.neighbors.reserve(adj.to.size());
  out.start.push_back(0);
  for (std::uint64_t v = 0; v < n; ++v) {
    rot.append_clockwise(v, out.neighbors);
    out.start.push_back(out.neighbors.size());
  }
  return out;
}

}  // namespace

std::optional<PlanarEmbeddingData> planar_embedding_data_kernel(const qvx_classes::Graph& g) {
  // Euler's bound first (not below three nodes), so that a dense graph is refused before any
  // allocation.
  const std::uint64_t n = g.node_count();
  if (n > 2 && g.edge_count() > 3 * n - 6 && simple_pair_count(g) > 3 * n - 6) return std::nullopt;
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  load_simple_adjacency(g, state, pairs);
  if (!state.orient_and_test()) return std::nullopt;
  return embed(state);
}

}  // namespace qvx::algo
