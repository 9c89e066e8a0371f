#pragma once
// The worker-pool shapes of the per-source sweeps every multi-source kernel runs: ranges of sources
// split over the pool, one result slot per source collected and checked, and the batched sum of
// per-source score arrays in source order. Results never depend on the number of workers: every
// floating-point sum runs in source order, and integer totals are sums and maxima.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "runtime/error.hpp"
#include "runtime/pool_split.hpp"

namespace qvx::algo {

// Integer totals of a sweep: nodes reached and row entries scanned are summed over the sources,
// the peak queue length is the largest of any source.
struct SweepTotals {
  std::uint64_t nodes_reached = 0;
  std::uint64_t edges_scanned = 0;
  std::uint64_t peak_queue = 0;

  void add(const SweepTotals& o) noexcept {
    nodes_reached += o.nodes_reached;
    edges_scanned += o.edges_scanned;
    peak_queue = std::max(peak_queue, o.peak_queue);
  }
};

// Bytes of per-source score arrays that may wait for their merge at one time (64 MiB).
inline constexpr std::uint64_t kSourceBatchBytes = 67108864;
// Score entries one worker merges at a time in the block merge.
inline constexpr std::size_t kMergeBlock = 2048;

// Sources per batch for arrays of `length` doubles: as many as fit the batch budget, at most
// `sources`, at least 1.
constexpr std::size_t source_batch_size(std::uint64_t length, std::size_t sources) noexcept {
  const std::uint64_t bytes = 8 * length;
  if (bytes == 0 || bytes > kSourceBatchBytes) return 1;
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(kSourceBatchBytes / bytes, sources)));
}

namespace detail {

using qvx::runtime::split_over_pool;

// run(begin, end) over consecutive blocks of `block` indices covering [0, count), on the pool.
void blocks_over_pool(std::size_t count, std::size_t block, const std::function<void(std::size_t, std::size_t)>& run);

}  // namespace detail

// out[i] = run(worker, i) for i in [0, count), each range of indices with its own worker = make():
// on the calling thread unless `use_pool`, else split over the pool with every slot checked to be
// written exactly once (internal failure otherwise).
template <class T, class Make, class Run>
std::vector<T> collect_indexed(std::size_t count, bool use_pool, Make&& make, Run&& run) {
  std::vector<T> out(count);
  auto range = [&](std::size_t begin, std::size_t end, std::vector<std::uint8_t>* written) {
    auto worker = make();
    for (std::size_t i = begin; i != end; ++i) {
      out[i] = run(worker, i);
      if (written != nullptr) ++(*written)[i];
    }
  };
  if (!use_pool) {
    range(0, count, nullptr);
    return out;
  }
  std::vector<std::uint8_t> written(count, 0);
  detail::split_over_pool(count, [&](std::size_t b, std::size_t e) { range(b, e, &written); });
  for (const std::uint8_t w : written)
    if (w != 1) qvx::internal_failure("a source's slot was not written once");
  return out;
}

// scores[i] = scores[i] + values(r)[i] for every result r in order, i over the whole array: on the
// calling thread, or (`blocks`) in blocks of kMergeBlock entries spread over the pool, each block
// taking the results in order, so both give the same sums. A result shorter than the scores is
// an internal failure.
template <class Result, class Values>
void merge_in_source_order(std::span<double> scores, std::span<const Result> results, bool blocks, Values&& values) {
  for (const Result& r : results)
    if (values(r).size() < scores.size()) qvx::internal_failure("a contribution array is shorter than the scores");
  auto merge = [&](std::size_t begin, std::size_t end) {
    for (const Result& r : results) {
      const std::span<const double> v = values(r);
      for (std::size_t i = begin; i != end; ++i) scores[i] = scores[i] + v[i];
    }
  };
  if (!blocks) {
    merge(0, scores.size());
    return;
  }
  detail::blocks_over_pool(scores.size(), kMergeBlock, merge);
}

// The per-source sweep summed in source order: the sources 0..count-1 (positions in the caller's
// source sequence) in consecutive batches of `batch`, each batch's results collected on the pool
// (one worker = make() per range) and merged into `scores` in source order before the next batch
// starts; after(r) sees every result on the calling thread in source order, after the merge of
// its batch. Complexity: the runs plus O(count x scores) additions.
template <class Result, class Make, class Run, class Values, class After>
void batched_source_order_sum(std::span<double> scores, std::size_t count, std::size_t batch, bool block_merge,
                              Make&& make, Run&& run, Values&& values, After&& after) {
  if (batch == 0) qvx::internal_failure("a batch holds at least one source");
  for (std::size_t first = 0; first < count; first += batch) {
    const std::size_t size = std::min(batch, count - first);
    std::vector<Result> results = collect_indexed<Result>(
        size, true, make, [&](auto& worker, std::size_t i) { return run(worker, first + i); });
    if (results.size() != size) qvx::internal_failure("a batch's result count differs from its size");
    merge_in_source_order<Result>(scores, results, block_merge, values);
    for (const Result& r : results) after(r);
  }
}

}  // namespace qvx::algo
