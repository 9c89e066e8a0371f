#pragma once
// Eulerian tests, circuits and paths. Kernels read a store's rows by dense position and return
// walks as position pairs; the entry points show them. Every walk takes each edge of the graph it is
// given exactly once: a multigraph's parallel edges and a directed graph's directions count.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

// (from, to) by dense position, in walk order.
using EulerWalk = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// ---- tests ----

// Every degree even (a self-loop counting twice) and one connected component; false without nodes.
// Complexity: O(|V| + |E|).
KernelOutput<bool> is_eulerian_kernel(const qvx_classes::Graph& g);
// No or two odd degrees, and connected (a single node always is); false without nodes.
// Complexity: O(|V| + |E|).
KernelOutput<bool> has_eulerian_path_kernel(const qvx_classes::Graph& g);
// At least one node, every in-degree equal to its out-degree, one strong component.
// Complexity: O(|V| + |E|).
bool is_eulerian_directed(const qvx_classes::DiGraph& g);
// Eulerian, or at most one node with one more edge in and at most one with one more out (every
// other balanced) and weakly connected. Complexity: O(|V| + |E|).
bool has_eulerian_path_directed(const qvx_classes::DiGraph& g);
// Each node's degree by dense position, parallel edges counted, a self-loop twice.
// Complexity: O(|V| + |E|).
std::vector<std::uint64_t> multigraph_degrees(const qvx_classes::MultiGraph& g);
// (out-degree, in-degree) sums over the keyed edges, by dense position. Complexity: O(|V| + |E|).
std::vector<std::pair<std::uint64_t, std::uint64_t>> multidigraph_degrees(const qvx_classes::MultiDiGraph& g);
// The multigraph tests on its own keyed edges: no isolated node among two or more, the odd
// degrees (none for a circuit, none or two for a path), one component. Complexity: O(|V| + |E|).
bool multigraph_is_eulerian(const qvx_classes::MultiGraph& g);
bool multidigraph_is_eulerian(const qvx_classes::MultiDiGraph& g);

// ---- circuits ----

// The finishing sequence of Hierholzer's walk from `start` over the undirected store (used flags,
// one cursor per node, incidence lists in edge-number order). With an active witness each traversal
// v -> w is fed as w's key then v's. The caller ensures the walk exists. Complexity: O(|V| + |E|).
std::vector<std::uint64_t> hierholzer_walk(const qvx_classes::Graph& g, std::uint64_t start,
                                           qvx::runtime::WitnessState* witness);
// The circuit of an Eulerian store from `start` (else the first node), or none when it is not
// Eulerian; records one eulerian_circuit witness. Complexity: O(|V| + |E|).
KernelOutput<std::optional<EulerWalk>> hierholzer_circuit(const qvx_classes::Graph& g,
                                                          std::optional<std::uint64_t> start);
// The same over every keyed edge of a multigraph. Complexity: O(|V| + |E|).
std::optional<EulerWalk> multigraph_eulerian_circuit(const qvx_classes::MultiGraph& g,
                                                     std::optional<std::uint64_t> start);
// Along the edge directions over the successor rows, each (keyed) edge once; none unless balanced
// with one strong component. Records one eulerian_circuit witness. Complexity: O(|V| + |E|).
std::optional<EulerWalk> directed_eulerian_circuit(const qvx_classes::DiGraph& g, std::optional<std::uint64_t> start);
std::optional<EulerWalk> multidigraph_eulerian_circuit(const qvx_classes::MultiDiGraph& g,
                                                       std::optional<std::uint64_t> start);

// ---- paths ----

// An Eulerian path of the undirected store from `start` (else the first odd node, else the first
// node), or none. Complexity: O(|V| + |E|).
KernelOutput<std::optional<EulerWalk>> hierholzer_path(const qvx_classes::Graph& g,
                                                       std::optional<std::uint64_t> start);
// The same over a multigraph's keyed edges, with the entry's tests (isolated node, odd count, a
// source that is not an odd end, connectivity). Complexity: O(|V| + |E|).
std::optional<EulerWalk> multigraph_eulerian_path(const qvx_classes::MultiGraph& g,
                                                  std::optional<std::uint64_t> start);
// Walks predecessor lists backwards so the path comes out forwards; a source must be where an open
// path starts. Complexity: O(|V| + |E|).
KernelOutput<std::optional<EulerWalk>> hierholzer_directed_path(const qvx_classes::DiGraph& g,
                                                                std::optional<std::uint64_t> source);

}  // namespace qvx::algo
