// The fixed small graphs: edge lists as data, inserted one pair per call after all nodes.

#include <string>

#include "generators/named/named_detail.hpp"

namespace qvx::gen::named {

using namespace detail;

namespace {

// One byte per end is enough while indices stay at or below 255; the largest table, kTutte, ends
// at 45.
struct Edge {
  std::uint8_t u, v;
};


constexpr Edge kBull[] = {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {2, 4}};
constexpr Edge kDiamond[] = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}};
constexpr Edge kTetrahedral[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr Edge kHouse[] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}};
constexpr Edge kHouseX[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}};
// Every pair of the six nodes but the opposite ones 0-3, 1-4 and 2-5, so 15 - 3 = 12 edges.
constexpr Edge kOctahedral[] = {{0, 1}, {0, 2}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                                {1, 5}, {2, 3}, {2, 4}, {3, 4}, {3, 5}, {4, 5}};
constexpr Edge kCubical[] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                             {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};
constexpr Edge kSedgewickMaze[] = {{0, 2}, {0, 5}, {0, 7}, {1, 7}, {2, 6}, {3, 4}, {3, 5}, {4, 5}, {4, 6}, {4, 7}};
constexpr Edge kKrackhardtKite[] = {{0, 1}, {0, 2}, {0, 3}, {0, 5}, {1, 3}, {1, 4}, {1, 6}, {2, 3}, {2, 5},
                                    {3, 4}, {3, 5}, {3, 6}, {4, 6}, {5, 6}, {5, 7}, {6, 7}, {7, 8}, {8, 9}};
constexpr Edge kFrucht[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5},  {5, 6},  {6, 0},  {0, 7},  {1, 7},
                            {2, 8}, {3, 9}, {4, 9}, {5, 10}, {6, 10}, {7, 11}, {8, 11}, {8, 9}, {10, 11}};
constexpr Edge kChvatal[] = {{0, 1}, {0, 4}, {0, 6},  {0, 9},  {1, 2},  {1, 5},  {1, 7},  {2, 3},
                             {2, 6}, {2, 8}, {3, 4},  {3, 7},  {3, 9},  {4, 5},  {4, 8},  {5, 10},
                             {5, 11}, {6, 10}, {6, 11}, {7, 8}, {7, 11}, {8, 10}, {9, 10}, {9, 11}};
// The icosahedron: five triangles around every node. (1-6 and 7-11 where a list with 1-7 and 6-10
// left one node of degree 4 and one of degree 6; no other change of two edges makes the solid.)
constexpr Edge kIcosahedral[] = {{0, 1}, {0, 2},  {0, 3},  {0, 4},  {0, 5},  {1, 2},  {1, 5}, {1, 6},
                                 {1, 8}, {2, 3},  {2, 8},  {2, 9},  {3, 4},  {3, 9},  {3, 10}, {4, 5},
                                 {4, 10}, {4, 11}, {5, 6}, {5, 11}, {6, 7}, {6, 8},  {6, 11}, {7, 8},
                                 {7, 9}, {7, 10}, {7, 11}, {8, 9},  {9, 10}, {10, 11}};
// Triangles 0-1-2, 3-4-11, 5-6-7 and 8-9-10, with one edge between each two of them: 12 + 6 = 18.
constexpr Edge kTruncatedTetrahedron[] = {{0, 1}, {0, 2}, {0, 9}, {1, 2}, {1, 6},  {2, 3},  {3, 4},  {3, 11}, {4, 5},
                                          {4, 11}, {5, 6}, {5, 7}, {6, 7}, {7, 8}, {8, 9}, {8, 10}, {9, 10}, {10, 11}};
// A ring through all 14 nodes, then a chord from each even i to (i + 5) % 14; the chord of 10
// wraps round to 1.
constexpr Edge kHeawood[] = {{0, 1},  {1, 2},  {2, 3},   {3, 4},  {4, 5}, {5, 6}, {6, 7},
                             {7, 8},  {8, 9},  {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 0},
                             {0, 5},  {2, 7},  {4, 9},   {6, 11}, {8, 13}, {10, 1}, {12, 3}};
// The hexagon 0..5, a spoke from each of its nodes i to i + 6, and edges among 6..17 that bring
// every node to degree 3, hence 27 in all.
constexpr Edge kPappus[] = {{0, 1},  {0, 5},   {0, 6},   {1, 2},   {1, 7},   {2, 3},   {2, 8},   {3, 4},  {3, 9},
                            {4, 5},  {4, 10},  {5, 11},  {6, 13},  {6, 17},  {7, 12},  {7, 14},  {8, 13}, {8, 15},
                            {9, 14}, {9, 16},  {10, 15}, {10, 17}, {11, 12}, {11, 16}, {12, 15}, {13, 16}, {14, 17}};
// Each even i is joined to i + 1, which makes 12 edges; the other 24 form eight triangles, such as
// 0-2-4 and 3-6-8.
constexpr Edge kTruncatedCube[] = {{0, 1},   {0, 2},   {0, 4},   {1, 14},  {1, 11},  {2, 3},   {2, 4},   {3, 6},
                                   {3, 8},   {4, 5},   {5, 16},  {5, 18},  {6, 7},   {6, 8},   {7, 10},  {7, 12},
                                   {8, 9},   {9, 17},  {9, 20},  {10, 11}, {10, 12}, {11, 14}, {12, 13}, {13, 21},
                                   {13, 22}, {14, 15}, {15, 19}, {15, 23}, {16, 17}, {16, 18}, {17, 20}, {18, 19},
                                   {19, 23}, {20, 21}, {21, 22}, {22, 23}};
// Three copies of one fragment around node 0; nodes 28..33 repeat the pattern of 34..39 and
// 40..45, which makes the graph planar with its rotation group of order 3.
constexpr Edge kTutte[] = {
    {0, 1},   {0, 2},   {0, 3},   {1, 4},   {1, 26},  {2, 10},  {2, 11},  {3, 18},  {3, 19},  {4, 5},
    {4, 33},  {5, 6},   {5, 29},  {6, 7},   {6, 27},  {7, 8},   {7, 14},  {8, 9},   {8, 38},  {9, 10},
    {9, 37},  {10, 39}, {11, 12}, {11, 39}, {12, 13}, {12, 35}, {13, 14}, {13, 15}, {14, 34}, {15, 16},
    {15, 22}, {16, 17}, {16, 44}, {17, 18}, {17, 43}, {18, 45}, {19, 20}, {19, 45}, {20, 21}, {20, 41},
    {21, 22}, {21, 23}, {22, 40}, {23, 24}, {23, 27}, {24, 25}, {24, 32}, {25, 26}, {25, 31}, {26, 33},
    {27, 28}, {28, 32}, {28, 29}, {29, 30}, {30, 31}, {30, 33}, {31, 32}, {34, 35}, {34, 38}, {35, 36},
    {36, 37}, {36, 39}, {37, 38}, {40, 41}, {40, 44}, {41, 42}, {42, 43}, {42, 45}, {43, 44}};

// Neighbour lists of 0..9; each (u, w) is offered in turn, the repeats skipped by the store.
constexpr std::uint8_t kPetersenRows[10][3] = {{1, 4, 5}, {0, 2, 6}, {1, 3, 7}, {2, 4, 8}, {3, 0, 9},
                                               {0, 7, 8}, {1, 8, 9}, {2, 5, 9}, {3, 5, 6}, {4, 6, 7}};
// Node i has its chord to i + shift[i % 10], modulo 20. The entries match up so that both ends
// name the same chord (1 + 7 = 8, 8 - 7 = 1); a changed entry needs its partner changed too.
constexpr int kDodecahedralShifts[10] = {10, 7, 4, -4, -7, 10, -4, 7, -7, 4};

// `nodes` must exceed the highest index in the list, since the pairs address nodes by position.
Graph from_list(U64 nodes, std::span<const Edge> edges) {
  Graph g = integer_store(nodes);
  for (const Edge& e : edges) g.extend_index_edges_unrecorded(e.u, e.v);
  return g;
}

// The ten rows offer 30 pairs and name each edge from both ends, which leaves 15 edges.
Graph petersen() {
  Graph g = integer_store(10);
  for (U64 u = 0; u < 10; ++u)
    for (U64 w : kPetersenRows[u]) g.extend_index_edges_unrecorded(u, w);
  return g;
}

Graph dodecahedral() {
  Graph g = integer_store(20);
  for (U64 i = 0; i < 20; ++i) g.extend_index_edges_unrecorded(i, (i + 1) % 20);
  // A chord is offered from either end, and i + 20 gives the same pair as i, so this leans on the
  // store skipping repeats: 20 ring edges and 10 chords remain.
  for (int i = 0; i < 40; ++i) {
    // In C++ % keeps the sign of its left operand, so 20 is added before the second %: i = 3 gives
    // 3 - 4 = -1, then 19.
    const int t = ((i + kDodecahedralShifts[i % 10]) % 20 + 20) % 20;
    g.extend_index_edges_unrecorded(static_cast<U64>(i % 20), static_cast<U64>(t));
  }
  return g;
}

// Five 5-cycles on 0..24 and five on 25..49 give 50 edges, and the cross edges 125 more, so each
// node has degree 2 + 5 = 7.
Graph hoffman_singleton() {
  Graph g = integer_store(50);
  for (U64 i = 0; i < 5; ++i)
    for (U64 j = 0; j < 5; ++j) g.extend_index_edges_unrecorded(5 * i + j, 5 * i + (j + 1) % 5);
  // Stepping by 2 still closes a single ring, as 2 and 5 share no factor: for k = 0 it runs 25,
  // 27, 29, 26, 28 and back.
  for (U64 k = 0; k < 5; ++k)
    for (U64 j = 0; j < 5; ++j) g.extend_index_edges_unrecorded(25 + 5 * k + j, 25 + 5 * k + (j + 2) % 5);
  // Node j of cycle i meets one node of every cycle k, turned by i * k: i = 2, j = 3, k = 4 gives
  // (8 + 3) % 5 = 1, joining 13 to 46. For fixed i and k, different j reach different nodes, which
  // keeps the degrees even on both sides.
  for (U64 i = 0; i < 5; ++i)
    for (U64 j = 0; j < 5; ++j)
      for (U64 k = 0; k < 5; ++k) g.extend_index_edges_unrecorded(5 * i + j, 25 + 5 * k + (i * k + j) % 5);
  return g;
}

// The generalized Petersen graph's parameters are fixed and valid; a refusal is a broken invariant.
Graph petersen_family(U64 n, U64 k, const char* what) {
  try {
    return generalized_petersen_graph_kernel(n, k);
  } catch (const qvx::Error& e) {
    // Errors of other kinds are not refusals of the parameters, so the bare throw passes them on
    // unchanged.
    if (e.kind() != qvx::ErrorKind::GraphError) throw;
    qvx::internal_failure(std::string(what) + " failed: " + e.message());
  }
}

// The length comes from the array type, so a table can gain an edge with no count to keep in step.
// The span stays valid because the tables live as long as the program.
template <std::size_t N>
constexpr std::span<const Edge> list(const Edge (&edges)[N]) {
  return {edges, N};
}

}  // namespace

// The number becomes a name and the branches compare names, so their order need not follow
// kFixedGraphNames. A new graph needs both an entry there and a branch here, or it ends in the
// internal failure below.
Graph fixed_graph_kernel(std::size_t which) {
  // A number past the table gives an empty name, which equals none of the literals below.
  const std::string_view name = which < kFixedGraphNames.size() ? kFixedGraphNames[which] : std::string_view();
  if (name == "bull_graph") return from_list(5, list(kBull));
  if (name == "chvatal_graph") return from_list(12, list(kChvatal));
  if (name == "cubical_graph") return from_list(8, list(kCubical));
  // n = 10, k = 3 passes the kernel's check k < n/2 and gives 20 nodes and 30 edges.
  if (name == "desargues_graph") return petersen_family(10, 3, "desargues graph");
  if (name == "diamond_graph") return from_list(4, list(kDiamond));
  if (name == "dodecahedral_graph") return dodecahedral();
  if (name == "frucht_graph") return from_list(12, list(kFrucht));
  if (name == "heawood_graph") return from_list(14, list(kHeawood));
  if (name == "house_graph") return from_list(5, list(kHouse));
  if (name == "house_x_graph") return from_list(5, list(kHouseX));
  if (name == "icosahedral_graph") return from_list(12, list(kIcosahedral));
  if (name == "krackhardt_kite_graph") return from_list(10, list(kKrackhardtKite));
  if (name == "moebius_kantor_graph") return petersen_family(8, 3, "moebius-kantor graph");
  if (name == "octahedral_graph") return from_list(6, list(kOctahedral));
  if (name == "pappus_graph") return from_list(18, list(kPappus));
  if (name == "petersen_graph") return petersen();
  if (name == "sedgewick_maze_graph") return from_list(8, list(kSedgewickMaze));
  if (name == "tetrahedral_graph") return from_list(4, list(kTetrahedral));
  if (name == "truncated_cube_graph") return from_list(24, list(kTruncatedCube));
  if (name == "truncated_tetrahedron_graph") return from_list(12, list(kTruncatedTetrahedron));
  if (name == "tutte_graph") return from_list(46, list(kTutte));
  if (name == "hoffman_singleton_graph") return hoffman_singleton();
  if (name == "null_graph") return strict_store();
  if (name == "trivial_graph") {
    Graph g = strict_store();
    g.add_node("0", {});
    return g;
  }
  qvx::internal_failure("no fixed graph number " + dec(which));
}

}  // namespace qvx::gen::named
