// Local and global reaching centrality: plain breadth-first reachability counts. The global
// measure runs one search per node over one scratch whose reached marks are stamps, so no search
// clears or allocates anything.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

class ReachScratch {
 public:
  explicit ReachScratch(std::uint64_t n) : stamp_(n, 0) { queue_.reserve(n); }

  // The nodes other than `source` that a search over `rows` reaches.
  template <class Rows>
  std::uint64_t reached_from(const Rows& rows, std::uint64_t source) {
    const std::uint64_t n = stamp_.size();
    if (++current_ == 0) {  // wrapped: start the stamps over
      std::fill(stamp_.begin(), stamp_.end(), 0);
      current_ = 1;
    }
    queue_.clear();
    queue_.push_back(source);
    stamp_[source] = current_;
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      for (const auto entry : rows.row(queue_[head])) {
        const std::uint64_t v = entry;
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (stamp_[v] == current_) continue;
        stamp_[v] = current_;
        queue_.push_back(v);
      }
    }
    return queue_.size() - 1;
  }

 private:
  std::vector<std::uint32_t> stamp_;
  std::uint32_t current_ = 0;
  std::vector<std::uint64_t> queue_;
};

double share(std::uint64_t reached, std::uint64_t n) {
  return static_cast<double>(reached) / static_cast<double>(n - 1);
}

template <class Rows>
double local_reaching(const qvx_classes::NodeTable& nodes, const Rows& rows, std::string_view key) {
  const std::uint64_t n = nodes.live_count();
  if (n <= 1) return 0.0;
  const std::optional<std::uint64_t> source = nodes.index_of(key);
  if (!source) return 0.0;
  ReachScratch scratch(n);
  return share(scratch.reached_from(rows, *source), n);
}

// The rows copied once into compressed form: n searches walk them.
struct Rows {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> row(std::uint64_t u) const noexcept {
    return {targets.data() + offsets[u], targets.data() + offsets[u + 1]};
  }
};

template <class Store>
double global_reaching(const Store& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n <= 1) return 0.0;
  Rows rows;
  detail::walk_forward_rows(g, rows.offsets, rows.targets);
  ReachScratch scratch(n);
  std::vector<double> local(n);
  for (std::uint64_t i = 0; i < n; ++i) local[i] = share(scratch.reached_from(rows, i), n);
  double top = -std::numeric_limits<double>::infinity();
  for (const double c : local)
    if (c > top) top = c;  // a NaN never wins
  double sum = -0.0;
  for (const double c : local) sum += top - c;
  return sum / static_cast<double>(n - 1);
}

}  // namespace

double local_reaching_centrality_bfs_undirected(const qvx_classes::Graph& g, std::string_view key) {
  return local_reaching(g.node_table(), detail::IndexRows(g.node_table(), g.row_table()), key);
}

double local_reaching_centrality_bfs(const qvx_classes::DiGraph& g, std::string_view key) {
  return local_reaching(g.node_table(), detail::IndexRows(g.node_table(), g.succ_rows()), key);
}

double global_reaching_centrality_kernel(const qvx_classes::Graph& g) {
  return global_reaching(g);
}

double global_reaching_centrality_kernel_directed(const qvx_classes::DiGraph& g) {
  return global_reaching(g);
}

}  // namespace qvx::algo
