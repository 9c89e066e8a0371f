// Position-based edge lists of the operator fast paths.

#include "algorithms/operators/fast_paths.hpp"

#include <limits>

#include "algorithms/common/dense_block.hpp"
#include "classes/row_table.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Stands for any count too large for 64 bits, so that an overflow cannot wrap round to a small
// size.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
using Pair = IndexPairs::value_type;

// A position without a row yields an empty span, so callers can loop over the result directly.
qvx_classes::RowSpan row_of(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows,
                            std::uint64_t k) {
  auto r = qvx_classes::row_at_position(nodes, rows, k);
  return r ? *r : qvx_classes::RowSpan{};
}

qvx_classes::RowSpan row_of(const qvx_classes::Graph& g, std::uint64_t k) {
  return row_of(g.node_table(), g.row_table(), k);
}

qvx_classes::RowSpan succ_of(const qvx_classes::DiGraph& g, std::uint64_t k) {
  return row_of(g.node_table(), g.succ_rows(), k);
}

// Checks the byte size before reserving. Callers pass the length worked out beforehand, so the
// appends that follow need not reallocate.
IndexPairs reserved(std::uint64_t count, const char* what) {
  check_cells_fit(count, sizeof(Pair), what);
  IndexPairs out;
  out.reserve(static_cast<std::size_t>(count));
  return out;
}

constexpr const char* kProductEdges = "the product's edge list";

// ((u, x), (v, x)) for each (u, v) of eg and each x of h.
void layer_edges(IndexPairs& out, const IndexPairs& eg, std::uint64_t nh) {
  // Product node (u, x) has the number u * nh + x. With nh = 3 the edge (0, 2) gives (0, 6), (1,
  // 7), (2, 8).
  for (const auto& [u, v] : eg)
    for (std::uint64_t x = 0; x < nh; ++x) out.emplace_back(u * nh + x, v * nh + x);
}

// ((u, x), (u, y)) for each u of g and each (x, y) of eh.
void copy_edges(IndexPairs& out, std::uint64_t ng, const IndexPairs& eh, std::uint64_t nh) {
  // With nh = 3, the edge (0, 2) of h appears in the copy for u = 1 as (3, 5).
  for (std::uint64_t u = 0; u < ng; ++u)
    for (const auto& [x, y] : eh) out.emplace_back(u * nh + x, u * nh + y);
}

// ((u, x), (v, y)) for each (u, v) of eg and any x, y of h.
void join_edges(IndexPairs& out, const IndexPairs& eg, std::uint64_t nh) {
  // Adds nh * nh edges for each edge of g.
  for (const auto& [u, v] : eg)
    for (std::uint64_t x = 0; x < nh; ++x)
      for (std::uint64_t y = 0; y < nh; ++y) out.emplace_back(u * nh + x, v * nh + y);
}

// Where each node's run of arcs starts in a node-major arc list (n + 1 offsets).
std::vector<std::uint64_t> arc_offsets(const IndexPairs& arcs, std::uint64_t n) {
  // Counts each source one slot to the right, then sums, so the run of node i is off[i] up to
  // off[i + 1]. Arcs (0,1), (0,2), (2,0) with n = 3 give 0, 2, 2, 3, where node 1 has an empty
  // run. The arcs must be grouped by ascending source, as row_arc_pairs lists them.
  std::vector<std::uint64_t> off(n + 1, 0);
  for (const auto& a : arcs) ++off[a.first + 1];
  for (std::uint64_t i = 0; i < n; ++i) off[i + 1] += off[i];
  return off;
}

}  // namespace

// Compares by division before multiplying, since the product itself could wrap. The test for a ==
// 0 keeps the division valid.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  if (a != 0 && b > kMax / a) return kMax;
  return a * b;
}

// kMax - b cannot wrap, whereas testing a + b could.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return a > kMax - b ? kMax : a + b; }

void check_cells_fit(std::uint64_t count, std::uint64_t cell_bytes, const char* what) {
  check_dense_block_fits(1, count, cell_bytes, what);
}

// An undirected edge stands in the rows of both ends, and it is taken from the lower one. The list
// is ordered by lower end and then by row order.
IndexPairs row_edge_pairs(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  IndexPairs out;
  out.reserve(g.edge_count());
  for (std::uint64_t a = 0; a < n; ++a) {
    bool loop_taken = false;
    for (std::uint64_t b : row_of(g, a)) {
      if (b < a) continue;
      if (b == a) {
        // Lists a self-loop once even if the row holds it twice.
        if (loop_taken) continue;
        loop_taken = true;
      }
      out.emplace_back(a, b);
    }
  }
  return out;
}

// The arcs come out grouped by ascending source, which arc_offsets and the directed line graph
// rely on.
IndexPairs row_arc_pairs(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  IndexPairs out;
  out.reserve(g.edge_count());
  for (std::uint64_t a = 0; a < n; ++a)
    for (std::uint64_t b : succ_of(g, a)) out.emplace_back(a, b);
  return out;
}

namespace {

// The product's edges in its kind's order over the factors' edge lists; `tensor` appends the
// `diagonal` edges that pair an edge of g with an edge of h.
template <class Tensor>
IndexPairs assemble_product(ProductKind kind, std::uint64_t ng, std::uint64_t nh, const IndexPairs& eg,
                            const IndexPairs& eh, std::uint64_t diagonal, Tensor&& tensor) {
  // The sizes of the lists that layer_edges and copy_edges append, saturated so that the sums
  // below stay meaningful.
  const std::uint64_t layer = saturating_mul(eg.size(), nh), copy = saturating_mul(ng, eh.size());
  switch (kind) {
    case ProductKind::Cartesian: {
      IndexPairs out = reserved(saturating_add(layer, copy), kProductEdges);
      layer_edges(out, eg, nh);
      copy_edges(out, ng, eh, nh);
      return out;
    }
    case ProductKind::Tensor: {
      IndexPairs out = reserved(diagonal, kProductEdges);
      tensor(out);
      return out;
    }
    // The Cartesian edges plus the diagonal ones. The copies of h come first here, while the
    // Cartesian case starts with the layers.
    case ProductKind::Strong: {
      IndexPairs out = reserved(saturating_add(saturating_add(layer, copy), diagonal), kProductEdges);
      copy_edges(out, ng, eh, nh);
      layer_edges(out, eg, nh);
      tensor(out);
      return out;
    }
    case ProductKind::Lexicographic: {
      // Each edge of g joins every node of one copy to every node of the other, hence the second
      // factor nh.
      IndexPairs out = reserved(saturating_add(saturating_mul(layer, nh), copy), kProductEdges);
      join_edges(out, eg, nh);
      copy_edges(out, ng, eh, nh);
      return out;
    }
  }
  // Reached only when `kind` holds a value outside the four cases.
  qvx::internal_failure("a product kind");
}

}  // namespace

// An undirected edge has no direction, so a pair of edges gives two diagonals, hence the factor 2.
IndexPairs product_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h, ProductKind kind) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const IndexPairs eg = row_edge_pairs(g), eh = row_edge_pairs(h);
  const std::uint64_t diagonal = saturating_mul(2, saturating_mul(eg.size(), eh.size()));
  return assemble_product(kind, ng, nh, eg, eh, diagonal, [&](IndexPairs& out) {
    // Two single-edge factors with nh = 2 give (0, 3) here and (2, 1) in the second pass. The
    // first diagonals of all pairs precede the second ones.
    for (const auto& [u, v] : eg)
      for (const auto& [x, y] : eh) out.emplace_back(u * nh + x, v * nh + y);
    for (const auto& [u, v] : eg)
      for (const auto& [x, y] : eh) out.emplace_back(v * nh + x, u * nh + y);
  });
}

// Arcs have a direction, so a pair of arcs gives just one diagonal: two single arcs 0 to 1 with nh
// = 2 give (0, 3).
IndexPairs product_edge_positions(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h, ProductKind kind) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const IndexPairs eg = row_arc_pairs(g), eh = row_arc_pairs(h);
  const std::uint64_t diagonal = saturating_mul(eg.size(), eh.size());
  // For each u, each x, each successor v of u, each successor y of x.
  return assemble_product(kind, ng, nh, eg, eh, diagonal, [&](IndexPairs& out) {
    // The offsets let the loops run by product node, so the diagonal arcs come out grouped by
    // ascending source u * nh + x.
    const std::vector<std::uint64_t> og = arc_offsets(eg, ng), oh = arc_offsets(eh, nh);
    for (std::uint64_t u = 0; u < ng; ++u)
      for (std::uint64_t x = 0; x < nh; ++x)
        for (std::uint64_t a = og[u]; a < og[u + 1]; ++a)
          for (std::uint64_t b = oh[x]; b < oh[x + 1]; ++b) out.emplace_back(u * nh + x, eg[a].second * nh + eh[b].second);
  });
}

// The nodes of the line graph are positions in `entries`, and two of them are joined for each
// endpoint they share. A triangle listed as (0,1), (0,2), (1,2) has incident lists {0,1}, {0,2},
// {1,2}, which are also its three line edges.
LineGraphPlan line_graph_plan(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  LineGraphPlan plan{row_edge_pairs(g), {}};
  std::vector<std::vector<std::uint64_t>> incident(n);
  // Ascending p keeps each incident list sorted, so the pairs below have their lower position
  // first.
  for (std::uint64_t p = 0; p < plan.entries.size(); ++p) {
    const auto [a, b] = plan.entries[p];
    incident[a].push_back(p);
    // A self-loop is entered once; twice would pair it with itself.
    if (b != a) incident[b].push_back(p);
  }
  // A node with k incident edges gives k(k - 1) / 2 pairs. The test for an empty list avoids 0 -
  // 1, which wraps in unsigned arithmetic.
  std::uint64_t count = 0;
  for (const auto& inc : incident)
    count = saturating_add(count, saturating_mul(inc.size(), inc.empty() ? 0 : inc.size() - 1) / 2);
  plan.edges = reserved(count, "the line graph's edge list");
  for (const auto& inc : incident)
    for (std::size_t i = 0; i < inc.size(); ++i)
      for (std::size_t j = i + 1; j < inc.size(); ++j) plan.edges.emplace_back(inc[i], inc[j]);
  return plan;
}

// Joins each arc to the arcs that leave its head. For arcs (0,1) and (1,2) the offsets are 0, 1,
// 2, 2, so arc 0 with head 1 leads to arc 1 and the result is (0, 1). A self-loop arc leads to
// itself.
LineGraphPlan line_graph_plan(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  LineGraphPlan plan{row_arc_pairs(g), {}};
  const std::vector<std::uint64_t> off = arc_offsets(plan.entries, n);
  std::uint64_t count = 0;
  // Adds the out-degree of each arc's head.
  for (const auto& [u, v] : plan.entries) count = saturating_add(count, off[v + 1] - off[v]);
  plan.edges = reserved(count, "the line graph's edge list");
  // The k-th successor of v is the arc at off[v] + k: no index lookup per successor.
  for (std::uint64_t e = 0; e < plan.entries.size(); ++e) {
    const std::uint64_t v = plan.entries[e].second;
    for (std::uint64_t f = off[v]; f < off[v + 1]; ++f) plan.edges.emplace_back(e, f);
  }
  return plan;
}

// The nodes of g keep their numbers, and the copy of h for node u starts at ng + u * nh. With ng =
// 2 and nh = 3, node 1 owns nodes 5 to 7 and is joined to each of them.
IndexPairs corona_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const IndexPairs eg = row_edge_pairs(g), eh = row_edge_pairs(h);
  IndexPairs out = reserved(
      saturating_add(eg.size(), saturating_mul(ng, saturating_add(eh.size(), nh))), "the corona product's edge list");
  out.insert(out.end(), eg.begin(), eg.end());
  if (nh == 0) return out;
  for (std::uint64_t u = 0; u < ng; ++u) {
    const std::uint64_t base = ng + u * nh;
    for (const auto& [j, k] : eh) out.emplace_back(base + j, base + k);
    for (std::uint64_t j = 0; j < nh; ++j) out.emplace_back(u, base + j);
  }
  return out;
}

// Gives each node of g a copy of h and lets the edges of g run between the root nodes of the
// copies. With nh = 3 and root = 1, the edge (0, 2) becomes (1, 7).
IndexPairs rooted_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h, std::uint64_t root) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  // Also rejects an empty h, since no root is below 0.
  if (root >= nh) qvx::internal_failure("the root is a node of h");
  const IndexPairs eg = row_edge_pairs(g), eh = row_edge_pairs(h);
  IndexPairs out =
      reserved(saturating_add(saturating_mul(ng, eh.size()), eg.size()), "the rooted product's edge list");
  copy_edges(out, ng, eh, nh);
  for (const auto& [i, k] : eg) out.emplace_back(i * nh + root, k * nh + root);
  return out;
}

// Joins two product nodes that differ in both factors when their g parts and their h parts are
// both adjacent or both non-adjacent. Adjacency is read from byte matrices, whose size is checked
// before they are allocated.
IndexPairs modular_edge_positions(const qvx_classes::Graph& g, const qvx_classes::Graph& h) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  check_cells_fit(saturating_add(saturating_mul(ng, ng), saturating_mul(nh, nh)), 1,
                  "the modular product's adjacency matrices");
  // Each matrix and how many distinct non-loop pairs are adjacent in it.
  auto matrix = [](const qvx_classes::Graph& s, std::uint64_t n, std::uint64_t& adjacent) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(n * n), 0);
    adjacent = 0;
    for (std::uint64_t i = 0; i < n; ++i)
      for (std::uint64_t k : row_of(s, i)) {
        // Must precede the write, because k is used as a matrix column.
        if (k >= n) qvx::internal_failure("index out of bounds");
        std::uint8_t& cell = m[i * n + k];
        // Counts before the cell is set and only above the diagonal, so repeated entries, mirrored
        // entries and loops do not raise the count.
        if (k > i && cell == 0) ++adjacent;
        cell = 1;
      }
    return m;
  };
  std::uint64_t eg = 0, eh = 0;
  const std::vector<std::uint8_t> ag = matrix(g, ng, eg), ah = matrix(h, nh, eh);
  // Exactly two edges per matching pair of pairs: both adjacent, or both not.
  const std::uint64_t pg = saturating_mul(ng, ng == 0 ? 0 : ng - 1) / 2, ph = saturating_mul(nh, nh == 0 ? 0 : nh - 1) / 2;
  // The subtractions cannot wrap, since eg and eh count distinct pairs out of pg and ph. Three
  // nodes with 2 edges against two nodes with 1 edge give 2 * 1 + 1 * 0 = 2 matches and so 4
  // edges.
  const std::uint64_t matches = saturating_add(saturating_mul(eg, eh), saturating_mul(pg - eg, ph - eh));
  IndexPairs out = reserved(saturating_mul(2, matches), "the modular product's edge list");
  for (std::uint64_t g1 = 0; g1 < ng; ++g1)
    for (std::uint64_t g2 = g1 + 1; g2 < ng; ++g2) {
      // Cells hold only 0 or 1, so one equality test covers both the adjacent and the non-adjacent
      // case.
      const std::uint8_t a = ag[g1 * ng + g2];
      for (std::uint64_t h1 = 0; h1 < nh; ++h1)
        for (std::uint64_t h2 = h1 + 1; h2 < nh; ++h2)
          if (ah[h1 * nh + h2] == a) {
            // The two ways to pair g1 and g2 with h1 and h2.
            out.emplace_back(g1 * nh + h1, g2 * nh + h2);
            out.emplace_back(g1 * nh + h2, g2 * nh + h1);
          }
    }
  return out;
}

// The original nodes keep 0 to n - 1, node i gets a twin n + i, and one hub 2n is joined to the
// twins. A single edge 0-1 with n = 2 gives (0,1), (0,3), (2,1), (2,4), (3,4), a cycle of five
// nodes.
IndexPairs mycielskian_edges(const qvx_classes::Graph& m) {
  const std::uint64_t n = m.node_table().live_count();
  std::vector<qvx_classes::DensePair> e = m.dense_edge_pairs();
  IndexPairs out = reserved(saturating_add(saturating_mul(3, e.size()), n), "the Mycielskian's edge list");
  for (const auto& p : e) out.emplace_back(p.u, p.v);
  for (const auto& p : e) out.emplace_back(p.u, p.v + n);
  for (const auto& p : e) out.emplace_back(p.u + n, p.v);
  for (std::uint64_t i = 0; i < n; ++i) out.emplace_back(n + i, 2 * n);
  return out;
}

namespace {

using qvx::runtime::AttrMap;

// Each listed edge's stored map (null where the store has none), in list order.
template <class Store>
std::vector<const AttrMap*> maps_of(const Store& s, const IndexPairs& edges) {
  // Holds pointers rather than copies, so the store must stay alive and unchanged while they are
  // used.
  std::vector<const AttrMap*> out;
  out.reserve(edges.size());
  for (const auto& [a, b] : edges) out.push_back(s.edge_attrs_at_positions(a, b));
  return out;
}

// Returns by value, so each edge built from the same factor edge owns its map. A null pointer
// becomes an empty map.
AttrMap copy_of(const AttrMap* m) { return m ? *m : AttrMap(); }

// The size check covers the list entries themselves, not what their maps allocate.
AttrEdgeList attr_reserved(std::uint64_t count, const char* what) {
  check_cells_fit(count, sizeof(AttrEdgeList::value_type), what);
  AttrEdgeList out;
  out.reserve(static_cast<std::size_t>(count));
  return out;
}

// Builds the numbered edges with the map of the factor edge each one comes from. Maps are looked
// up once per factor edge and then copied for each product edge.
template <class Store>
AttrEdgeList attr_product(const Store& g, const Store& h, const IndexPairs& eg, const IndexPairs& eh,
                          ProductKind kind) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const std::vector<const AttrMap*> mg = maps_of(g, eg), mh = maps_of(h, eh);
  const std::uint64_t copies = saturating_mul(ng, eh.size());
  if (kind == ProductKind::Cartesian) {
    AttrEdgeList out = attr_reserved(saturating_add(saturating_mul(eg.size(), nh), copies), kProductEdges);
    for (std::size_t e = 0; e < eg.size(); ++e)
      for (std::uint64_t j = 0; j < nh; ++j) out.emplace_back(eg[e].first * nh + j, eg[e].second * nh + j, copy_of(mg[e]));
    for (std::uint64_t i = 0; i < ng; ++i)
      for (std::size_t e = 0; e < eh.size(); ++e) out.emplace_back(i * nh + eh[e].first, i * nh + eh[e].second, copy_of(mh[e]));
    return out;
  }
  // Tensor and strong products contain diagonal edges, which come from two factor edges and have
  // no single map to copy.
  if (kind != ProductKind::Lexicographic) qvx::internal_failure("an attributed product is cartesian or lexicographic");
  AttrEdgeList out = attr_reserved(saturating_add(saturating_mul(saturating_mul(eg.size(), nh), nh), copies), kProductEdges);
  for (std::size_t e = 0; e < eg.size(); ++e)
    for (std::uint64_t j = 0; j < nh; ++j)
      for (std::uint64_t k = 0; k < nh; ++k) out.emplace_back(eg[e].first * nh + j, eg[e].second * nh + k, copy_of(mg[e]));
  // Here the edge of h is the outer loop, so the copies of one edge stand together; the Cartesian
  // branch goes node by node.
  for (std::size_t e = 0; e < eh.size(); ++e)
    for (std::uint64_t i = 0; i < ng; ++i) out.emplace_back(i * nh + eh[e].first, i * nh + eh[e].second, copy_of(mh[e]));
  return out;
}

}  // namespace

AttrEdgeList product_attr_edges(const qvx_classes::Graph& g, const qvx_classes::Graph& h, ProductKind kind) {
  return attr_product(g, h, row_edge_pairs(g), row_edge_pairs(h), kind);
}

AttrEdgeList product_attr_edges(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h, ProductKind kind) {
  return attr_product(g, h, row_arc_pairs(g), row_arc_pairs(h), kind);
}

// Uses the numbering and order of corona_edge_positions. Only the edges inside the copies of h
// carry attributes; those of g and those joining a node to its copy get empty maps.
AttrEdgeList corona_attr_edges(const qvx_classes::Graph& g, const qvx_classes::Graph& h) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const IndexPairs eg = row_edge_pairs(g), eh = row_edge_pairs(h);
  const std::vector<const AttrMap*> mh = maps_of(h, eh);
  AttrEdgeList out = attr_reserved(
      saturating_add(eg.size(), saturating_mul(ng, saturating_add(eh.size(), nh))), "the corona product's edge list");
  for (const auto& [a, b] : eg) out.emplace_back(a, b, AttrMap());
  if (nh == 0) return out;
  for (std::uint64_t u = 0; u < ng; ++u) {
    const std::uint64_t base = ng + u * nh;
    for (std::size_t e = 0; e < eh.size(); ++e) out.emplace_back(base + eh[e].first, base + eh[e].second, copy_of(mh[e]));
    for (std::uint64_t j = 0; j < nh; ++j) out.emplace_back(u, base + j, AttrMap());
  }
  return out;
}

}  // namespace qvx::algo
