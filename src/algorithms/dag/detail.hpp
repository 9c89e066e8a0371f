#pragma once
// What the DAG kernels share: the rows of either directed picture by position, in-degrees from
// predecessor-row lengths, Kahn's count and the generations pass over any row view, and the
// reusable visit stamps of the closure searches.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/digraph_store_csr.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::dag_detail {

inline detail::IndexRows successors_of(const qvx_classes::DiGraph& g) {
  return detail::IndexRows(g.node_table(), g.succ_rows());
}
inline detail::IndexRows predecessors_of(const qvx_classes::DiGraph& g) {
  return detail::IndexRows(g.node_table(), g.pred_rows());
}
inline detail::CsrRows successors_of(const qvx_classes::CsrSnapshot& s) {
  return detail::CsrRows(s.succ_offsets, s.succ_targets);
}
inline detail::CsrRows predecessors_of(const qvx_classes::CsrSnapshot& s) {
  return detail::CsrRows(s.pred_offsets, s.pred_targets);
}

inline std::uint64_t checked(std::uint64_t v, std::uint64_t n) {
  if (v >= n) qvx::internal_failure("index out of bounds");
  return v;
}

template <class Rows>
std::vector<std::uint64_t> in_degrees(const Rows& pred, std::uint64_t n) {
  std::vector<std::uint64_t> d(n);
  for (std::uint64_t i = 0; i < n; ++i) d[i] = pred.row(i).size();
  return d;
}

// Kahn's count: whether every node is freed from the in-degree-0 nodes.
template <class Rows>
bool kahn_acyclic(const Rows& succ, std::uint64_t n, std::vector<std::uint64_t> indeg) {
  if (n == 0) return true;
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i)
    if (indeg[i] == 0) queue.push_back(i);
  if (queue.empty()) return false;
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const auto e : succ.row(queue[head])) {
      const std::uint64_t v = checked(e, n);
      if (--indeg[v] == 0) queue.push_back(v);
    }
  return queue.size() == n;
}

// The generations pass over rows holding m entries; `processed(u)` is told every node in processing
// order. Every entry is scanned at most once, so the log never outgrows m.
template <class Rows, class Processed>
GenerationsResult generations_pass(const Rows& succ, std::uint64_t n, std::uint64_t m,
                                   std::vector<std::uint64_t> indeg, Processed&& processed) {
  GenerationsResult out;
  out.base_in_degrees = indeg;
  out.decrements.reserve(m);
  std::vector<std::uint8_t> done(n, 0);
  std::vector<GenerationEntry> current;
  for (std::uint64_t i = 0; i < n; ++i)
    if (indeg[i] == 0) current.push_back({i, std::nullopt});
  while (!current.empty()) {
    out.boundaries.push_back(out.decrements.size());
    std::vector<GenerationEntry> next;
    for (const GenerationEntry& e : current) {
      const std::uint64_t u = e.position;
      done[u] = 1;
      processed(u);
      for (const auto t : succ.row(u)) {
        const std::uint64_t v = checked(t, n);
        out.decrements.emplace_back(u, v);
        if (--indeg[v] == 0) next.push_back({v, u});
      }
    }
    out.generations.push_back(std::move(current));
    current = std::move(next);
  }
  for (std::uint64_t i = 0; i < n; ++i)
    if (done[i] == 0) out.left_over.push_back(i);
  return out;
}

// One 32-bit stamp per node, reused across passes: pass p marks with p + 1, so nothing is cleared.
class PassStamps {
 public:
  explicit PassStamps(std::uint64_t n) {
    if (n >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("node count fits in u32");
    stamps_.assign(n, 0);
  }
  void begin(std::uint64_t pass) noexcept { current_ = static_cast<std::uint32_t>(pass + 1); }
  bool seen(std::uint64_t v) const noexcept { return stamps_[v] == current_; }
  // Whether v was unseen in this pass; it is seen from now on.
  bool mark(std::uint64_t v) noexcept {
    if (stamps_[v] == current_) return false;
    stamps_[v] = current_;
    return true;
  }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t current_ = 0;
};

}  // namespace qvx::algo::dag_detail
