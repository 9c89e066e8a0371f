// Local and global reaching centrality: breadth-first reachability counts. A search runs over a
// scratch whose reached marks are stamps, so a second search clears nothing; the undirected global
// measure needs one search per component, the directed one runs the searches of 256 sources at a
// time on the bit-parallel engine.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/distance/bitpar.hpp"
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
  // The nodes the last search reached, the source first.
  const std::vector<std::uint64_t>& last_reached() const noexcept { return queue_; }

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
struct RowCopy {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> row(std::uint64_t u) const noexcept {
    return {targets.data() + offsets[u], targets.data() + offsets[u + 1]};
  }
};

// Σ (top − c(i)) / (n − 1) in node order from −0.0, top the largest local value.
double shortfall(const std::vector<double>& local) {
  double top = -std::numeric_limits<double>::infinity();
  for (const double c : local)
    if (c > top) top = c;  // a NaN never wins
  double sum = -0.0;
  for (const double c : local) sum += top - c;
  return sum / static_cast<double>(local.size() - 1);
}

RowCopy forward_rows(const qvx_classes::Graph& g) {
  RowCopy rows;
  detail::walk_forward_rows(g, rows.offsets, rows.targets);
  return rows;
}

// Per source lane of a chunk: the nodes it reached besides itself.
template <unsigned W>
struct ReachedSink {
  std::span<std::uint64_t> reached;
  void seed_source(unsigned p) {
    if (p >= reached.size()) qvx::internal_failure("a source lane lies past the chunk's counts");
    reached[p] = 0;
  }
  void add_reached(std::uint64_t, const std::uint64_t* mask) {
    detail::for_each_lane<W>(mask, [&](unsigned p) { ++reached[p]; });
  }
};

}  // namespace

double local_reaching_centrality_bfs_undirected(const qvx_classes::Graph& g, std::string_view key) {
  return local_reaching(g.node_table(), detail::IndexRows(g.node_table(), g.row_table()), key);
}

double local_reaching_centrality_bfs(const qvx_classes::DiGraph& g, std::string_view key) {
  return local_reaching(g.node_table(), detail::IndexRows(g.node_table(), g.succ_rows()), key);
}

double global_reaching_centrality_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n <= 1) return 0.0;
  // Undirected, every node of a component reaches the rest of it and nothing else: one search per
  // component gives every local value, the same counts the n searches would find.
  const RowCopy rows = forward_rows(g);
  ReachScratch scratch(n);
  std::vector<std::uint64_t> component(n, std::numeric_limits<std::uint64_t>::max());
  std::vector<std::uint64_t> reached;
  std::vector<double> local(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (component[i] == std::numeric_limits<std::uint64_t>::max()) {
      reached.push_back(scratch.reached_from(rows, i));
      for (const std::uint64_t v : scratch.last_reached()) component[v] = reached.size() - 1;
    }
    local[i] = share(reached[component[i]], n);
  }
  return shortfall(local);
}

double global_reaching_centrality_kernel_directed(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n <= 1) return 0.0;
  // The searches of 64·W sources advance together over the successor rows; only their counts
  // matter, and those are the n single searches' counts.
  constexpr unsigned W = 4;
  const CompactRows rows = compact_rows(g, false);
  BitparScratch<W> scratch(n);
  std::vector<std::uint64_t> reached(n, 0);
  for (std::uint64_t s0 = 0; s0 < n; s0 += 64 * W) {
    const std::uint64_t c = std::min<std::uint64_t>(64 * W, n - s0);
    ReachedSink<W> sink{std::span<std::uint64_t>(reached).subspan(s0, c)};
    bitpar_bfs_chunk<W>(scratch, rows, s0, c, sink);
  }
  std::vector<double> local(n);
  for (std::uint64_t i = 0; i < n; ++i) local[i] = share(reached[i], n);
  return shortfall(local);
}

}  // namespace qvx::algo
