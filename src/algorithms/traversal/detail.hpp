#pragma once
// What the traversal kernels share: read-only views of a store's rows by dense node index, and the
// breadth-first walk over any of them.

#include <cstdint>
#include <span>
#include <vector>

#include "classes/digraph_store_csr.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::detail {

// One row table of a simple store by dense index, read in place: the slot rows themselves while
// the node table has no holes, else the table's dense-order copy (built once after a change that
// left holes). A row past the table is empty.
//
// `contiguous` asks for the dense-order copy whatever the holes (built once per change of the rows
// and kept for the next search): a search that reads rows in an order it cannot foresee (a
// depth-first walk) waits on every row it opens, and a row in place costs two such waits (its
// header among 24-byte headers, then its entries elsewhere on the heap) where the copy's small
// offset array mostly stays cached.
class IndexRows {
 public:
  IndexRows(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows, bool contiguous = false)
      : slot_rows_(nodes.has_holes() || contiguous ? nullptr : &rows.rows()),
        dense_(slot_rows_ == nullptr ? &rows.dense_rows(nodes) : nullptr) {}
  qvx_classes::RowSpan row(std::uint64_t i) const noexcept {
    if (slot_rows_ != nullptr) return i < slot_rows_->size() ? qvx_classes::RowSpan((*slot_rows_)[i]) : Empty{};
    return i < dense_->size() ? dense_->row(i) : Empty{};
  }
  // Hints for a search that knows which rows it reads next (a queue): first the row's header (its
  // size and where its entries live), then, once that is cached, the entries themselves.
  void prefetch_header(std::uint64_t i) const noexcept {
    if (slot_rows_ != nullptr) {
      if (i < slot_rows_->size()) qvx::runtime::detail::prefetch_line(slot_rows_->data() + i);
    } else if (i < dense_->size()) {
      qvx::runtime::detail::prefetch_line(dense_->row(i).data());
    }
  }
  void prefetch_entries(std::uint64_t i) const noexcept { qvx::runtime::detail::prefetch_line(row(i).data()); }

 private:
  using Empty = qvx_classes::RowSpan;
  const std::vector<qvx_classes::Row>* slot_rows_;
  const qvx_classes::DenseRows* dense_;
};

// One side of a compressed snapshot.
class CsrRows {
 public:
  CsrRows(const std::vector<std::uint64_t>& offsets, const std::vector<std::uint32_t>& targets)
      : offsets_(&offsets), targets_(&targets) {}
  std::span<const std::uint32_t> row(std::uint64_t i) const { return qvx_classes::csr_row(*offsets_, *targets_, i); }
  void prefetch_header(std::uint64_t i) const noexcept {
    if (i < offsets_->size()) qvx::runtime::detail::prefetch_line(offsets_->data() + i);
  }
  void prefetch_entries(std::uint64_t i) const noexcept {
    if (i + 1 < offsets_->size()) qvx::runtime::detail::prefetch_line(targets_->data() + (*offsets_)[i]);
  }

 private:
  const std::vector<std::uint64_t>* offsets_;
  const std::vector<std::uint32_t>* targets_;
};

// Rows held as one vector per node.
class VectorRows {
 public:
  explicit VectorRows(const std::vector<std::vector<std::uint64_t>>& rows) : rows_(&rows) {}
  std::span<const std::uint64_t> row(std::uint64_t i) const noexcept { return (*rows_)[i]; }
  void prefetch_header(std::uint64_t i) const noexcept {
    if (i < rows_->size()) qvx::runtime::detail::prefetch_line(rows_->data() + i);
  }
  void prefetch_entries(std::uint64_t i) const noexcept {
    if (i < rows_->size()) qvx::runtime::detail::prefetch_line((*rows_)[i].data());
  }

 private:
  const std::vector<std::vector<std::uint64_t>>* rows_;
};

// A queue's search is bound by the loads of the rows it expands next, which the queue already
// names: their headers are asked for well ahead of the head, their entries once the header is
// likely cached.
inline constexpr std::size_t kHeaderAhead = 16;
inline constexpr std::size_t kEntriesAhead = 8;
template <class Rows, class Queue>
inline void prefetch_ahead(const Rows& rows, const Queue& queue, std::size_t head) noexcept {
  if (head + kHeaderAhead < queue.size()) rows.prefetch_header(queue[head + kHeaderAhead]);
  if (head + kEntriesAhead < queue.size()) rows.prefetch_entries(queue[head + kEntriesAhead]);
}

// Breadth-first walk from `source` (< n) over the rows of n nodes: each newly reached node v is
// marked and handed to discover(u, v) with the node u whose row reached it, in discovery order;
// nodes at depth `depth_limit` or deeper are not expanded. A row entry at or past n is a corrupt
// picture. The queue holds every reached node once, so it never wraps: a vector read from the front.
// Complexity: O(n + entries of the expanded rows).
template <class Rows, class Discover>
void bfs_walk(const Rows& rows, std::uint64_t n, std::uint64_t source, std::uint64_t depth_limit, Discover&& discover) {
  if (depth_limit == 0) return;
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue;
  queue.push_back(source);
  visited[source] = 1;
  std::uint64_t depth = 0;
  std::size_t head = 0;
  std::size_t level_end = 1;
  while (head < queue.size()) {
    if (head == level_end) {
      if (++depth >= depth_limit) break;
      level_end = queue.size();
    }
    prefetch_ahead(rows, queue, head);
    const std::uint64_t u = queue[head++];
    for (const auto entry : rows.row(u)) {
      const std::uint64_t v = entry;
      if (v >= n) qvx::internal_failure("index out of bounds");
      if (visited[v] != 0) continue;
      visited[v] = 1;
      discover(u, v);
      queue.push_back(v);
    }
  }
}

}  // namespace qvx::algo::detail
