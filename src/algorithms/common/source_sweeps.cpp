// The pool splits of the per-source sweeps.

#include "algorithms/common/source_sweeps.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace qvx::algo::detail {

void blocks_over_pool(std::size_t count, std::size_t block, const std::function<void(std::size_t, std::size_t)>& run) {
  if (block == 0) qvx::internal_failure("a merge block holds at least one entry");
  // Rounds up so that a short tail gets its own block: 5000 entries in blocks of 2048 make 3, and
  // a count of 0 makes none.
  const std::size_t blocks = (count + block - 1) / block;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, blocks, 1),
      [&](const tbb::blocked_range<std::size_t>& part) {
        // The minimum clips the last block, here to [4096, 5000).
        for (std::size_t b = part.begin(); b != part.end(); ++b) run(b * block, std::min(count, (b + 1) * block));
      },
      tbb::auto_partitioner());
}

}  // namespace qvx::algo::detail
