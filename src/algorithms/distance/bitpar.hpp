#pragma once
// The bit-parallel multi-source breadth-first engine: 64·W searches advance together, every node
// carrying for each search state a lane mask of W words, one bit per source of the chunk. One pass
// over a row advances every search whose front holds the row's node. The engine is generic over
// the lane width and over a sink, the consumer's accumulator, which is told level by level every
// node some sources reach for the first time together with the mask of those sources. Pure native
// code over dense indices; run with the interpreter lock released.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "algorithms/common/parallel_arm.hpp"
#include "classes/store_fwd.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// ---- the 32-bit rows the engine walks ----

// Row u is targets[offsets[u] .. offsets[u + 1]). Checked once when made (offsets from 0,
// non-decreasing, ending at the target count, every target below n), so the kernels trust it.
class CompactRows {
 public:
  CompactRows() : offsets_{0} {}
  // Internal failure when the arrays break the invariant above.
  CompactRows(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> targets);

  std::uint64_t node_count() const noexcept { return offsets_.size() - 1; }
  std::uint64_t entry_count() const noexcept { return targets_.size(); }
  std::span<const std::uint32_t> row(std::uint64_t u) const noexcept {
    return {targets_.data() + offsets_[u], targets_.data() + offsets_[u + 1]};
  }
  const std::vector<std::uint32_t>& offsets() const noexcept { return offsets_; }
  const std::vector<std::uint32_t>& targets() const noexcept { return targets_; }

 private:
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> targets_;
};

// A store's rows in dense order, narrowed once to 32-bit offsets: the adjacency rows of an
// undirected store; the predecessor rows (or successor rows) of a directed one. Counts and sums
// the per-source sinks keep stay below 2^63 for any graph these rows can hold, which is asserted
// here. Complexity: O(n + m).
CompactRows compact_rows(const qvx_classes::Graph& g);
CompactRows compact_rows(const qvx_classes::DiGraph& g, bool predecessors);

// ---- lane masks and the scratch ----

template <unsigned W>
struct LaneMask {
  static_assert(W >= 1 && W <= 8);
  std::uint64_t w[W];
};

// Bit p (0 <= p < 64·W) of a mask: bit p mod 64 of word p / 64.
constexpr std::pair<unsigned, std::uint64_t> lane_bit(unsigned p) noexcept {
  return {p / 64, std::uint64_t{1} << (p % 64)};
}

// The engine's working memory for n nodes at width W: seen, frontier and next masks (W words per
// node each) and the two node lists with room for n. Made zero-filled, reset per chunk, reused by
// every chunk of its owner.
template <unsigned W>
class BitparScratch {
 public:
  static_assert(W >= 1 && W <= 8);
  explicit BitparScratch(std::uint64_t n) : n_(n) {
    if (n > (std::uint64_t{1} << 40)) qvx::internal_failure("bit-parallel scratch too large");
    seen_.assign(n * W, 0);
    frontier_.assign(n * W, 0);
    next_.assign(n * W, 0);
    frontier_list_.reserve(n);
    next_list_.reserve(n);
  }
  std::uint64_t size() const noexcept { return n_; }

  // The words of node v's masks.
  std::uint64_t* seen(std::uint64_t v) noexcept { return seen_.data() + v * W; }
  std::uint64_t* frontier(std::uint64_t v) noexcept { return frontier_.data() + v * W; }
  std::uint64_t* next(std::uint64_t v) noexcept { return next_.data() + v * W; }
  std::vector<std::uint32_t>& frontier_list() noexcept { return frontier_list_; }
  std::vector<std::uint32_t>& next_list() noexcept { return next_list_; }

  // Seen and frontier cleared, the frontier list emptied; the next masks are empty already.
  void reset() noexcept {
    std::fill(seen_.begin(), seen_.end(), 0);
    std::fill(frontier_.begin(), frontier_.end(), 0);
    frontier_list_.clear();
  }

 private:
  std::uint64_t n_;
  std::vector<std::uint64_t> seen_;
  std::vector<std::uint64_t> frontier_;
  std::vector<std::uint64_t> next_;
  std::vector<std::uint32_t> frontier_list_;
  std::vector<std::uint32_t> next_list_;
};

// ---- one chunk ----

struct BitparChunkStats {
  std::uint64_t edges_scanned = 0;    // row entries read over all levels
  std::uint64_t widest_frontier = 0;  // the longest node list, the c sources included

  void add(const BitparChunkStats& o) noexcept {
    edges_scanned += o.edges_scanned;
    widest_frontier = std::max(widest_frontier, o.widest_frontier);
  }
};

namespace detail {

template <unsigned W>
inline bool mask_empty(const std::uint64_t* m) noexcept {
  std::uint64_t any = 0;
  for (unsigned k = 0; k < W; ++k) any |= m[k];
  return any == 0;
}

// visit(p) for every set bit p of the mask, word 0 first, lowest bit first.
template <unsigned W, class Visit>
inline void for_each_lane(const std::uint64_t* m, Visit&& visit) {
  for (unsigned k = 0; k < W; ++k) {
    std::uint64_t x = m[k];
    while (x != 0) {
      visit(k * 64 + static_cast<unsigned>(std::countr_zero(x)));
      x &= x - 1;
    }
  }
}

}  // namespace detail

// The sources s0 .. s0 + c - 1 (source position p is node s0 + p) searched together on the
// scratch: sink.seed_source(p) for each p ascending, then per level d = 1, 2, ... and per node
// first reached at d by some sources, in order of first discovery, sink.add_reached(d, mask)
// with the words of those sources' mask. A chunk past the rows or the scratch, or holding more
// than 64·W sources, is an internal failure. Complexity: O(c + levels x entries of the front rows).
template <unsigned W, class Sink>
BitparChunkStats bitpar_bfs_chunk(BitparScratch<W>& s, const CompactRows& rows, std::uint64_t s0, std::uint64_t c,
                                  Sink& sink) {
  const std::uint64_t n = s.size();
  if (rows.node_count() != n) qvx::internal_failure("rows and scratch differ in node count");
  if (c > 64 * W || s0 > n || c > n - s0) qvx::internal_failure("a chunk's sources lie past the nodes");
  s.reset();
  if (c == 0) return {};
  std::vector<std::uint32_t>& front = s.frontier_list();
  for (unsigned p = 0; p < c; ++p) {
    const std::uint64_t v = s0 + p;
    const auto [word, bit] = lane_bit(p);
    s.seen(v)[word] = bit;
    s.frontier(v)[word] = bit;
    front.push_back(static_cast<std::uint32_t>(v));
    sink.seed_source(p);
  }
  BitparChunkStats st{0, c};
  const std::uint32_t* offsets = rows.offsets().data();
  const std::uint32_t* targets = rows.targets().data();
  for (std::uint64_t d = 1;; ++d) {
    std::vector<std::uint32_t>& front_now = s.frontier_list();
    std::vector<std::uint32_t>& next = s.next_list();
    next.clear();
    for (const std::uint32_t u : front_now) {
      std::uint64_t* fu = s.frontier(u);
      std::uint64_t f[W];
      for (unsigned k = 0; k < W; ++k) {
        f[k] = fu[k];
        fu[k] = 0;
      }
      if (detail::mask_empty<W>(f)) continue;
      const std::uint32_t b = offsets[u], e = offsets[u + 1];
      for (std::uint32_t i = b; i != e; ++i) {
        const std::uint32_t v = targets[i];
        std::uint64_t* sv = s.seen(v);
        std::uint64_t m[W];
        std::uint64_t any = 0;
        for (unsigned k = 0; k < W; ++k) {
          m[k] = f[k] & ~sv[k];
          any |= m[k];
        }
        if (any == 0) continue;
        std::uint64_t* nv = s.next(v);
        if (detail::mask_empty<W>(nv)) next.push_back(v);
        for (unsigned k = 0; k < W; ++k) {
          nv[k] |= m[k];
          sv[k] |= m[k];
        }
      }
      st.edges_scanned += e - b;
    }
    for (const std::uint32_t v : next) {
      std::uint64_t* nv = s.next(v);
      std::uint64_t* fv = s.frontier(v);
      for (unsigned k = 0; k < W; ++k) {
        fv[k] = nv[k];
        nv[k] = 0;
      }
      sink.add_reached(d, static_cast<const std::uint64_t*>(fv));
    }
    front_now.swap(next);
    st.widest_frontier = std::max<std::uint64_t>(st.widest_frontier, front_now.size());
    if (front_now.empty()) return st;
  }
}

// ---- the sinks ----

// Two totals for the whole chunk: the distances summed over the (source, reached node) pairs and
// the number of those pairs, each source counting itself once.
template <unsigned W>
struct AsplSink {
  std::uint64_t distance_sum = 0;
  std::uint64_t reached_pairs = 0;
  void seed_source(unsigned) noexcept { ++reached_pairs; }
  void add_reached(std::uint64_t d, const std::uint64_t* mask) noexcept {
    std::uint64_t k = 0;
    for (unsigned i = 0; i < W; ++i) k += static_cast<std::uint64_t>(std::popcount(mask[i]));
    reached_pairs += k;
    distance_sum += d * k;
  }
};

namespace detail {

// The two output slices of a per-source sink; a lane past them is an internal failure.
template <class Value>
struct PerSourceSlices {
  std::span<std::uint64_t> reached;
  std::span<Value> value;
  PerSourceSlices(std::span<std::uint64_t> r, std::span<Value> v) : reached(r), value(v) {
    if (value.size() < reached.size()) qvx::internal_failure("a chunk's value slice is shorter than its counts");
  }
  void check(unsigned p) const {
    if (p >= reached.size()) qvx::internal_failure("a source lane lies past the chunk's slices");
  }
};

}  // namespace detail

// Per source: reached count and the sum of 1/d, one addition per reached node, level by level.
template <unsigned W>
struct HarmonicSink : detail::PerSourceSlices<double> {
  using detail::PerSourceSlices<double>::PerSourceSlices;
  void seed_source(unsigned p) {
    check(p);
    reached[p] = 1;
    value[p] = 0.0;
  }
  void add_reached(std::uint64_t d, const std::uint64_t* mask) {
    const double inv = 1.0 / static_cast<double>(d);
    detail::for_each_lane<W>(mask, [&](unsigned p) {
      check(p);
      reached[p] += 1;
      value[p] = value[p] + inv;
    });
  }
};

// Per source: reached count and the sum of the distances.
template <unsigned W>
struct ClosenessSink : detail::PerSourceSlices<std::uint64_t> {
  using detail::PerSourceSlices<std::uint64_t>::PerSourceSlices;
  void seed_source(unsigned p) {
    check(p);
    reached[p] = 1;
    value[p] = 0;
  }
  void add_reached(std::uint64_t d, const std::uint64_t* mask) {
    detail::for_each_lane<W>(mask, [&](unsigned p) {
      check(p);
      reached[p] += 1;
      value[p] += d;
    });
  }
};

// Per source: reached count and the largest distance at which it reached a node.
template <unsigned W>
struct EccentricitySink : detail::PerSourceSlices<std::uint64_t> {
  using detail::PerSourceSlices<std::uint64_t>::PerSourceSlices;
  void seed_source(unsigned p) {
    check(p);
    reached[p] = 1;
    value[p] = 0;
  }
  void add_reached(std::uint64_t d, const std::uint64_t* mask) {
    detail::for_each_lane<W>(mask, [&](unsigned p) {
      check(p);
      reached[p] += 1;
      value[p] = d;  // levels ascend, so the last write is the largest
    });
  }
};

// ---- width, gate and drivers ----

// Nodes from which the bit-parallel routes go to the pool.
inline constexpr std::uint64_t kBitparPoolNodes = 500;

struct BatchWidth {
  bool enough_chunks;  // at least one chunk for every four workers
  unsigned width;      // 1..8
};

// The widest lane W (8 down to 2, else 1) with ceil(n / 64W) >= workers. Complexity: O(1).
BatchWidth choose_bfs_batch_width(std::uint64_t n, std::uint64_t workers) noexcept;

// The width of the sequential driver: the whole graph below 500 nodes is one chunk.
constexpr unsigned sequential_batch_width(std::uint64_t n) noexcept {
  return n == 0 ? 1 : static_cast<unsigned>(std::min<std::uint64_t>(8, (n + 63) / 64));
}

enum class BitparRoute : std::uint8_t { PerSource, Sequential, Pool };
struct BitparPlan {
  BitparRoute route;
  unsigned width;  // for Sequential and Pool
};

// The route every consumer of the engine takes for n nodes under an arm, with `workers` the
// thread count of the pool the calling thread would use.
BitparPlan bitpar_gate(std::uint64_t n, ParallelArm arm, std::uint64_t workers) noexcept;

// The thread count of the calling thread's pool.
std::uint64_t pool_workers() noexcept;

namespace detail {

// run(first, last) over ranges of chunk numbers covering [0, chunks) on the pool; each call owns
// its scratch.
void chunks_over_pool(std::uint64_t chunks, const std::function<void(std::uint64_t, std::uint64_t)>& run);

template <unsigned W, class Sink, class Value>
BitparChunkStats per_source_chunks(const CompactRows& rows, std::span<std::uint64_t> reached, std::span<Value> value,
                                   std::uint64_t first, std::uint64_t last) {
  constexpr std::uint64_t L = 64 * W;
  BitparScratch<W> s(rows.node_count());
  BitparChunkStats st;
  for (std::uint64_t t = first; t < last; ++t) {
    const std::uint64_t s0 = L * t;
    const std::uint64_t c = std::min<std::uint64_t>(L, reached.size() - s0);
    Sink sink(reached.subspan(s0, c), value.subspan(s0, c));
    st.add(bitpar_bfs_chunk<W>(s, rows, s0, c, sink));
  }
  return st;
}

template <template <unsigned> class Sink, class Value, unsigned W>
BitparChunkStats per_source_sweep_w(const CompactRows& rows, std::span<std::uint64_t> reached,
                                    std::span<Value> value, bool pool) {
  constexpr std::uint64_t L = 64 * W;
  const std::uint64_t m = std::min<std::uint64_t>(reached.size(), value.size());
  const std::uint64_t chunks = (m + L - 1) / L;
  if (chunks == 0) return {};
  reached = reached.first(m);
  value = value.first(m);
  if (!pool) return per_source_chunks<W, Sink<W>>(rows, reached, value, 0, chunks);
  std::vector<BitparChunkStats> per_chunk(chunks);
  chunks_over_pool(chunks, [&](std::uint64_t first, std::uint64_t last) {
    BitparScratch<W> s(rows.node_count());
    for (std::uint64_t t = first; t < last; ++t) {
      const std::uint64_t s0 = L * t;
      const std::uint64_t c = std::min<std::uint64_t>(L, m - s0);
      Sink<W> sink(reached.subspan(s0, c), value.subspan(s0, c));
      per_chunk[t] = bitpar_bfs_chunk<W>(s, rows, s0, c, sink);
    }
  });
  BitparChunkStats st;
  for (const BitparChunkStats& c : per_chunk) st.add(c);
  return st;
}

}  // namespace detail

// Every source of the arrays (entry i is node i) run through the engine with a per-source sink at
// width W (1..8; other values mean 8): chunks in ascending order on the calling thread, or (`pool`)
// spread over the pool with one scratch per piece. Each chunk writes only its own entries, so the
// arrays are the same either way. Returns edges scanned summed and the widest frontier.
// Complexity: O(ceil(n / 64W) x levels x m) row entries at most.
template <template <unsigned> class Sink, class Value>
BitparChunkStats bitpar_per_source_sweep(const CompactRows& rows, unsigned width, std::span<std::uint64_t> reached,
                                         std::span<Value> value, bool pool) {
  switch (width) {
    case 1: return detail::per_source_sweep_w<Sink, Value, 1>(rows, reached, value, pool);
    case 2: return detail::per_source_sweep_w<Sink, Value, 2>(rows, reached, value, pool);
    case 3: return detail::per_source_sweep_w<Sink, Value, 3>(rows, reached, value, pool);
    case 4: return detail::per_source_sweep_w<Sink, Value, 4>(rows, reached, value, pool);
    case 5: return detail::per_source_sweep_w<Sink, Value, 5>(rows, reached, value, pool);
    case 6: return detail::per_source_sweep_w<Sink, Value, 6>(rows, reached, value, pool);
    case 7: return detail::per_source_sweep_w<Sink, Value, 7>(rows, reached, value, pool);
    default: return detail::per_source_sweep_w<Sink, Value, 8>(rows, reached, value, pool);
  }
}

// The engine's two totals with AsplSink over every source, chunks in order on the calling thread
// at the sequential width.
struct BitparAsplTotals {
  std::uint64_t distance_sum = 0;
  std::uint64_t reached_pairs = 0;
  std::uint64_t edges_scanned = 0;
  std::uint64_t widest_frontier = 0;
};
BitparAsplTotals bitpar_aspl_sums(const CompactRows& rows);

}  // namespace qvx::algo
