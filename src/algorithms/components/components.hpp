#pragma once
// Connectivity kernels of the undirected and directed stores: connected components (with the
// component search's witness), isolates, and weakly connected components. Kernels read the rows by
// dense node index in place and copy names only where a result must own them. Every kernel here is
// O(|V| + |E|) unless said otherwise.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Rows of a store by dense index, one vector per node (a multigraph's integer rows).
using IndexRowVectors = std::vector<std::vector<std::uint64_t>>;

template <class Name>
using Components = std::vector<std::vector<Name>>;

// ---- connected components ----

// The components of a simple undirected store in root order (node order), members in breadth-first
// discovery order, with the counters nodes reached, row entries scanned and largest queue. Emits one
// `connected_components` witness when the calling thread collects witnesses (the empty graph too).
template <class Member>
struct ComponentSearchOf {
  Components<Member> components;
  std::uint64_t reached = 0;
  std::uint64_t scanned = 0;
  std::uint64_t largest_queue = 0;
};
using ComponentSearch = ComponentSearchOf<std::string_view>;
// The same components as one run of members (dense indices) per component: component k is
// members[starts[k], starts[k + 1]).
struct ComponentRuns {
  std::vector<std::uint64_t> members;
  std::vector<std::uint64_t> starts;  // one more than there are components
  std::uint64_t reached = 0;
  std::uint64_t scanned = 0;
  std::uint64_t largest_queue = 0;

  std::size_t count() const noexcept { return starts.empty() ? 0 : starts.size() - 1; }
  std::span<const std::uint64_t> component(std::size_t k) const noexcept {
    return std::span<const std::uint64_t>(members).subspan(starts[k], starts[k + 1] - starts[k]);
  }
};
ComponentSearch component_search(const qvx_classes::Graph& g);
// The same search with members as dense indices (the entry points show them by index), as vectors
// or as runs.
ComponentSearchOf<std::uint64_t> component_search_indices(const qvx_classes::Graph& g);
ComponentRuns component_search_runs(const qvx_classes::Graph& g);

KernelOutput<std::uint64_t> bfs_number_connected_components(const qvx_classes::Graph& g);
KernelOutput<Components<std::string>> bfs_connected_components(const qvx_classes::Graph& g);
// One search from the first node that stops once every node is reached; false for an empty graph.
KernelOutput<bool> bfs_is_connected(const qvx_classes::Graph& g);
// The component of `name` in discovery order, the name first; empty when it is not a node.
std::vector<std::string> node_connected_component_kernel(const qvx_classes::Graph& g, std::string_view name);
std::vector<std::uint64_t> node_connected_component_indices(const qvx_classes::Graph& g, std::string_view name);

// The same over a multigraph's integer rows (each neighbour once), without witness or counters.
Components<std::string_view> multigraph_connected_components(const std::vector<std::string_view>& names,
                                                             const IndexRowVectors& rows);
std::uint64_t multigraph_number_connected_components(const IndexRowVectors& rows);
std::vector<std::string_view> multigraph_node_connected_component(std::uint64_t start,
                                                                  const std::vector<std::string_view>& names,
                                                                  const IndexRowVectors& rows);
Components<std::uint64_t> multigraph_connected_component_indices(const IndexRowVectors& rows);
std::vector<std::uint64_t> multigraph_node_connected_component_indices(std::uint64_t start, const IndexRowVectors& rows);
// The caller guarantees at least one row.
bool multigraph_is_connected(const IndexRowVectors& rows);

// ---- isolates ----

std::vector<std::string> collect_isolates(const qvx_classes::Graph& g);
std::vector<std::string> collect_isolates_directed(const qvx_classes::DiGraph& g);
// False also for a name that is not a node.
bool is_isolate_directed(const qvx_classes::DiGraph& g, std::string_view name);

// ---- weakly connected components ----
// Weak neighbours of a node: its successor row, then its predecessor row, each in row order.

// A stack search from node 0; false for an empty graph.
bool bfs_is_weakly_connected(const qvx_classes::DiGraph& g);
Components<std::string> bfs_weakly_connected_components(const qvx_classes::DiGraph& g);
Components<std::uint64_t> weakly_connected_component_indices(const qvx_classes::DiGraph& g);
std::uint64_t number_weakly_connected_components_kernel(const qvx_classes::DiGraph& g);

// Over the multidigraph's row snapshot (targets at or past n are passed over).
bool multidigraph_is_weakly_connected(const qvx_classes::MultiDiGraph& g);
Components<std::string_view> multidigraph_weakly_connected_components(const qvx_classes::MultiDiGraph& g);
std::uint64_t multidigraph_number_weakly_connected_components(const qvx_classes::MultiDiGraph& g);

}  // namespace qvx::algo
