#pragma once
// Maximal cliques of an undirected simple store (Bron-Kerbosch with pivoting on an explicit work
// stack), what is folded from them (per-node counts and clique numbers, the clique number, the
// maximal-clique graph's edges), the recursive form's order and every clique smallest first.
// Kernels read rows by dense index in place; self-loops take no part in any clique.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

using DenseClique = std::vector<std::uint32_t>;

// Cliques stored end to end: clique i is members[offsets[i] .. offsets[i + 1]).
struct CliqueList {
  std::vector<std::uint32_t> members;
  std::vector<std::uint64_t> offsets{0};
  std::size_t size() const noexcept { return offsets.size() - 1; }
  bool empty() const noexcept { return size() == 0; }
  std::span<const std::uint32_t> operator[](std::size_t i) const noexcept {
    return {members.data() + offsets[i], members.data() + offsets[i + 1]};
  }
};

// Every maximal clique, members sorted in key byte order and the cliques sorted member by member in
// that order (a clique that runs out first is the smaller). Names are copied for the reported
// cliques only. Counters: n, row entries read, the most frames on the work stack at once.
// Complexity: O(3^(n/3)) frames, each O(sum of the degrees of its candidates and excluded nodes).
KernelOutput<std::vector<std::vector<std::string>>> find_cliques_bron_kerbosch(const qvx_classes::Graph& g);

// The same cliques and order as dense indices.
// Complexity: as find_cliques_bron_kerbosch.
KernelOutput<CliqueList> find_cliques_dense(const qvx_classes::Graph& g);

// For each node by dense index: the maximal cliques holding it, and the size of the largest of them
// (1 for a node whose cliques are all of one member).
// Complexity: as find_cliques_bron_kerbosch, plus the total clique size.
std::vector<std::uint64_t> number_of_cliques_kernel(const qvx_classes::Graph& g);
std::vector<std::uint64_t> node_clique_number_kernel(const qvx_classes::Graph& g);
// The largest clique size (0 without nodes), with the enumeration's name, claim and counters.
// Complexity: as find_cliques_bron_kerbosch.
KernelOutput<std::uint64_t> graph_clique_number_kernel(const qvx_classes::Graph& g);

// The pairs (i, j), i < j, of cliques (indices into `cliques`) that share a member, ordered by i
// then j. Complexity: O(k^2 + k * total clique size) for k cliques, one mark array of n bytes.
std::vector<std::pair<std::uint64_t, std::uint64_t>> clique_overlap_edges(const CliqueList& cliques,
                                                                          std::uint64_t n);

// The maximal cliques with their members in insertion order, the cliques sorted member by member by
// the members' key bytes. No recursion, whatever the clique sizes.
// Complexity: as find_cliques_bron_kerbosch.
CliqueList find_cliques_recursive_kernel(const qvx_classes::Graph& g);

// Every clique, members ascending by dense index, by size and then lexicographically by index.
// Complexity: O(sum over cliques of their candidate lists * log degree); memory holds them all.
std::vector<DenseClique> enumerate_all_cliques_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
