#pragma once
// Triangles and clustering coefficients of the undirected and directed stores: per-node triangle
// counts and the triangle list, local clustering (undirected and directed) with its average and
// the transitivity, counts for node subsets, the sampled average clustering, square clustering,
// the generalized degree and the Robins-Alexander counts. Kernels read rows by dense index in place
// and answer by dense index (node order); entry points show the nodes. Self-loops never make a
// triangle; a multigraph is read as its simple rows (parallel edges once).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Rows by dense index, one vector per node (a multigraph's integer rows, each neighbour once).
using ClusteringIndexRows = std::vector<std::vector<std::uint64_t>>;

// The dense indices sorted by canonical key compared as byte strings (a proper prefix first).
// Complexity: O(n log n) name comparisons.
std::vector<std::uint64_t> key_byte_order(const qvx_classes::Graph& g);

// ---- triangles ----

// Triangles through each node, by dense index. Sequential below 500 nodes, else the chunk plan on
// the worker pool; the result does not depend on the number of workers. Counters: n, forward edges
// scanned (every edge between two distinct nodes once), 0.
// Complexity: O(n + m sqrt m).
KernelOutput<std::vector<std::uint64_t>> triangle_count(const qvx_classes::Graph& g);
// The same over a multigraph's integer rows (no counters).
// Complexity: O(n + m sqrt m).
std::vector<std::uint64_t> triangle_count_rows(const ClusteringIndexRows& rows);

// Every triangle once as dense indices (smallest key, middle key, largest key), keys compared as
// byte strings; grouped by first corner in node order, second corners in the first corner's row
// order, third corners in the second corner's row order. On the pool from 500 nodes on, the
// chunks' lists joined in chunk order. Complexity: O(n log n + sum over nodes of deg^2).
struct IndexTriple {
  std::uint64_t a, b, c;
  bool operator==(const IndexTriple&) const = default;
};
std::vector<IndexTriple> all_triangles_kernel(const qvx_classes::Graph& g);

// ---- clustering coefficients ----

struct ClusteringOutput {
  std::vector<double> scores;  // by dense index
  std::string algorithm;
  std::string complexity;
  std::uint64_t nodes_touched = 0;
  std::uint64_t edges_scanned = 0;
  std::uint64_t queue_peak = 0;
  double average = 0.0;       // left-to-right sum in node order over n
  double transitivity = 0.0;  // 0.0 for the directed kernel
};

// Undirected coefficients T / (deg (deg - 1) / 2), their average and the transitivity in one pass,
// by the chunk plan from 500 nodes on (integer merges: identical for any number of workers).
// Counters: n, triangles found (each once), 0. Complexity: O(n + m sqrt m).
ClusteringOutput clustering_coefficient(const qvx_classes::Graph& g);
// The directed formula over predecessor and successor rows, sequential. Counters: n, neighbour
// visits, 0. Complexity: O(n + sum over nodes of deg * (sum of neighbour degrees)).
ClusteringOutput clustering_coefficient_directed(const qvx_classes::DiGraph& g);

// ---- transitivity ----

// 3 * triangles / connected triples; 0.0 without connected triples (no triangle is sought then).
// Complexity: O(n + m sqrt m).
double transitivity_kernel(const qvx_classes::Graph& g);

// ---- node subsets ----

struct DegreeTriangles {
  std::uint64_t degree;            // distinct neighbours other than the node
  std::uint64_t double_triangles;  // twice the triangles through the node
  bool operator==(const DegreeTriangles&) const = default;
};
// One entry per index, in order, repeats included. Complexity: O(sum of deg(u) + neighbour degrees).
std::vector<DegreeTriangles> triangles_and_degrees_kernel(const qvx_classes::Graph& g,
                                                          std::span<const std::uint64_t> nodes);

struct DirectedDegreeTriangles {
  std::uint64_t total_degree;       // |P| + |S|
  std::uint64_t reciprocal_degree;  // |P ∩ S|
  std::uint64_t triangles;          // the directed triangle quantity t
  bool operator==(const DirectedDegreeTriangles&) const = default;
};
// Complexity: O(sum over the requested nodes of their neighbours' degrees).
std::vector<DirectedDegreeTriangles> directed_triangles_and_degrees_kernel(const qvx_classes::DiGraph& g,
                                                                           std::span<const std::uint64_t> nodes);

// ---- sampled average clustering ----

// The fraction of `trials` draws (a node by `random()`, then two of its row entries by
// `sample(row, 2)`) whose two entries are adjacent, drawn exactly as `random.Random(seed)` would.
// The array of drawn nodes (8 bytes per trial) is checked against the machine's memory first:
// MemoryError. trials = 0 gives NaN. Complexity: O(trials * max degree).
double approx_average_clustering_kernel(const qvx_classes::Graph& g, std::uint64_t trials, std::uint64_t seed);

// ---- square clustering ----

// Squares over potential squares by pairs of neighbours (self-loop entries count like others),
// by dense index. Counters: n, neighbour pairs examined, 0. Complexity: O(sum over nodes of deg^2 * deg).
KernelOutput<std::vector<double>> square_clustering_kernel(const qvx_classes::Graph& g);

struct SquareCounts {
  std::uint64_t squares = 0;
  std::int64_t potential = 0;
  bool operator==(const SquareCounts&) const = default;
};
// By two-hop stamps over the rows without self-loops, one entry per node in dense order.
// Complexity: O(sum over nodes of the rows within two steps).
std::vector<SquareCounts> square_clustering_fast_kernel(const qvx_classes::Graph& g);
// The same for each target (duplicates allowed), reading only the rows within two steps of them.
std::vector<SquareCounts> square_clustering_fast_subset_kernel(const qvx_classes::Graph& g,
                                                               std::span<const std::uint64_t> targets);

// ---- generalized degree ----

// For each requested dense index, in order: the pairs (triangle count t, neighbours whose edge to
// the node lies in t triangles) in ascending t.
using GeneralizedDegree = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
// Complexity: O(sum over the requested nodes of their neighbours' degrees).
std::vector<GeneralizedDegree> generalized_degree_kernel(const qvx_classes::Graph& g,
                                                         std::span<const std::uint64_t> nodes);

// ---- Robins-Alexander counts ----

struct RobinsAlexanderCounts {
  unsigned __int128 c4_numer = 0;  // 4 * the 4-cycles
  unsigned __int128 l3_numer = 0;  // 2 * the paths of three edges
};
// Complexity: O(sum over nodes of the rows within two steps).
RobinsAlexanderCounts robins_alexander_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
