// The weighted all-pairs Dijkstra sweeps over one compressed picture of the rows.

#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/exact_lengths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Used by the length search only, both to pass over outdated heap entries and to refuse tiny
// improvements; StrictSweeper compares exactly.
constexpr double kTolerance = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class Rows>
WeightedCsrResult picture_of(const Rows& rows) {
  const std::uint64_t n = rows.node_count();
  // Node indexes are narrowed to 32 bits below and kNoSettledParent stands for a missing parent,
  // so no node may carry that index or a larger one.
  if (n >= kNoSettledParent) qvx::internal_failure("node index must be valid");
  rows.read_in_place();  // every row is read: the positions pay at once
  WeightedCsrResult out;
  WeightedCsr& c = out.csr;
  c.offsets.reserve(n + 1);
  c.offsets.push_back(0);
  const std::uint64_t m = rows.edge_count();
  c.targets.reserve(m);
  c.weights.reserve(m);
  c.marks.reserve(m);
  for (std::uint64_t u = 0; u < n; ++u) {
    // Returning false from the callback stops the row and comes back as `read`, which is how an
    // unusable weight ends the outer loop too.
    const bool read = rows.row(u, [&](std::uint64_t v, const DijkstraWeight& w) {
      if (w.use == qvx::runtime::WeightUse::Unusable) {
        out.unusable = UnusableEdge{u, v};
        return false;
      }
      // A blocked edge leaves no entry at all, so positions in targets, weights and marks count
      // kept edges and can differ from positions in the stored row.
      if (w.use == qvx::runtime::WeightUse::Blocked) return true;
      if (v >= n) qvx::internal_failure("index out of bounds");
      std::uint8_t mark = kWeightFloat;
      if (w.integral) {
        // Both directions of the conversion have to agree. For 9007199254740993 (2^53 + 1) the
        // float is 9007199254740992: the first test holds, but converting back gives
        // 9007199254740992, so the entry is marked kWeightWholeNoted.
        mark = static_cast<double>(w.exact) == w.value && static_cast<std::uint64_t>(w.value) == w.exact
                   ? kWeightWhole
                   : kWeightWholeNoted;
        // This must run before the target is pushed, while targets.size() is still this entry's
        // own index. Appending in entry order also keeps `big` sorted, as the binary search in
        // exact_weight requires.
        if (mark == kWeightWholeNoted) c.big.emplace_back(c.targets.size(), w.exact);
      }
      c.targets.push_back(static_cast<std::uint32_t>(v));
      c.weights.push_back(w.value);
      c.marks.push_back(mark);
      return true;
    });
    if (!read) {
      // The rows copied so far are dropped, so a result with `unusable` set never carries a
      // partial picture.
      out.csr = WeightedCsr{};
      return out;
    }
    // Closes row u even when it kept nothing: a first row of three edges with one blocked gives
    // offsets 0, 2, and an empty row repeats the previous offset.
    c.offsets.push_back(c.targets.size());
  }
  return out;
}

// The row bounds of node u, checked against the picture.
std::pair<std::uint64_t, std::uint64_t> row_bounds(const WeightedCsr& c, std::uint64_t u) {
  const std::uint64_t b = c.offsets[u], e = c.offsets[u + 1];
  if (b > e || e > c.targets.size()) qvx::internal_failure("row offsets out of order");
  return {b, e};
}

// Whether the length lowered through entry p from a node (integral flag `from`, exact sum `base`)
// stays integral; its exact sum then goes to `sum`.
std::uint8_t integral_through(const WeightedCsr& c, std::uint8_t from, WeightTotal base, std::uint64_t p,
                              WeightTotal& sum) {
  const bool edge = c.marks[p] != kWeightFloat;
  // A float entry has no integer to look up and exact_weight would fail on it, so 0 is passed in
  // its place along with a false edge flag.
  return carry_exact(from != 0, base, edge, edge ? c.exact_weight(p) : 0, sum) ? 1 : 0;
}

}  // namespace

// A kWeightWhole entry converts straight back, because picture_of checked that round trip. Other
// marks are searched in `big`, so asking for a kWeightFloat entry ends in the internal failure.
std::uint64_t WeightedCsr::exact_weight(std::uint64_t entry) const {
  if (marks[entry] == kWeightWhole) return static_cast<std::uint64_t>(weights[entry]);
  const auto it = std::lower_bound(big.begin(), big.end(), entry,
                                   [](const std::pair<std::uint64_t, std::uint64_t>& x, std::uint64_t e) {
                                     return x.first < e;
                                   });
  if (it == big.end() || it->first != entry) qvx::internal_failure("integral entry without its integer");
  return it->second;
}

WeightedCsrResult weighted_csr(const qvx_classes::Graph& g, std::string_view weight) {
  return picture_of(GraphWeightRows(g, weight));
}

WeightedCsrResult weighted_csr_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return picture_of(DiGraphWeightRows(g, weight));
}

// The position counts settle order, not node indexes, and at() throws when it is past the end of
// the list.
PathLength SourceLengths::length(std::size_t position) const {
  const DistanceEntry& e = entries.at(position);
  return exact_length_at(exact, position, e.distance, e.integral != 0);
}

CsrLengthsScratch::CsrLengthsScratch(std::uint64_t n)
    : dist_(n, kInf), parent_(n, kNoSettledParent), integral_(n, 0), settled_(n, 0), exact_(n, 0) {
  // Room for n is enough: a node is added only while its distance is still infinite, hence at most
  // once per search.
  touched_.reserve(n);
}

SourceLengths dijkstra_lengths_from_csr(CsrLengthsScratch& sc, const WeightedCsr& c, std::uint64_t source) {
  const std::uint64_t n = c.node_count();
  // The scratch must have been made for a picture with the same number of nodes; with an empty
  // picture every source is refused.
  if (source >= n || sc.dist_.size() != n) qvx::internal_failure("index out of bounds");
  // The previous search is undone here, at the start, so a search costs what its predecessor
  // touched rather than n.
  for (const std::uint32_t v : sc.touched_) {
    sc.dist_[v] = kInf;
    sc.parent_[v] = kNoSettledParent;
    sc.integral_[v] = 0;
    sc.settled_[v] = 0;
    sc.exact_[v] = 0;
  }
  sc.touched_.clear();
  std::vector<std::uint32_t> order;
  WeightedHeap heap;
  std::uint64_t counter = 0;
  const auto s = static_cast<std::uint32_t>(source);
  sc.touched_.push_back(s);
  sc.dist_[s] = 0.0;
  sc.integral_[s] = 1;
  heap.push({0.0, ++counter, s});
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint32_t t = top->node;
    // Staleness is judged by distance, not by settled_, so a settled node that is lowered again is
    // scanned again with its new distance; settled_ only keeps it from being listed twice.
    if (d > sc.dist_[t] + kTolerance) continue;
    if (sc.settled_[t] == 0) {
      sc.settled_[t] = 1;
      order.push_back(t);
    }
    const auto [b, e] = row_bounds(c, t);
    for (std::uint64_t p = b; p < e; ++p) {
      const std::uint32_t v = c.targets[p];
      if (v >= n) qvx::internal_failure("index out of bounds");
      const double cand = c.weights[p] + d;
      // Infinity minus the tolerance is still infinity, so the first finite offer is accepted,
      // while a sum that overflows to infinity is refused and leaves the node unreached.
      if (!(sc.dist_[v] - kTolerance > cand)) continue;
      // Must come before dist_[v] is overwritten, since the infinite distance is what tells a
      // first touch.
      if (sc.dist_[v] == kInf) sc.touched_.push_back(v);
      sc.dist_[v] = cand;
      sc.parent_[v] = t;
      // Recomputed at each lowering, because the flag and exact sum describe the chain through the
      // latest parent, not the one it replaced.
      sc.integral_[v] = integral_through(c, sc.integral_[t], sc.exact_[t], p, sc.exact_[v]);
      heap.push({cand, ++counter, v});
    }
  }
  SourceLengths out;
  out.entries.reserve(order.size());
  // Entries are filled after the search, so they hold final distances and parents even for nodes
  // lowered after they were listed. The exact sum is noted before the push, while entries.size()
  // is still this entry's position.
  for (const std::uint32_t t : order) {
    if (sc.integral_[t] != 0) note_exact_length(out.exact, out.entries.size(), sc.dist_[t], sc.exact_[t]);
    out.entries.push_back(DistanceEntry{sc.dist_[t], t, sc.parent_[t], sc.integral_[t]});
  }
  return out;
}

bool all_pairs_dijkstra_lengths_use_pool(std::uint64_t n) noexcept { return n >= 128; }

namespace {

// The lists of the sources 0..n-1 by run(worker, s), each range of sources with its own
// worker = make(), on the pool from 128 nodes on.
template <class Make, class Run>
std::vector<SourceLengths> per_source(std::uint64_t n, Make&& make, Run&& run) {
  return collect_indexed<SourceLengths>(static_cast<std::size_t>(n), all_pairs_dijkstra_lengths_use_pool(n), make,
                                        run);
}

}  // namespace

// The picture is shared read-only by the ranges; everything a search writes is in its range's
// scratch or in the list it returns.
std::vector<SourceLengths> all_pairs_lengths_over_csr(const WeightedCsr& c) {
  const std::uint64_t n = c.node_count();
  return per_source(
      n, [n] { return CsrLengthsScratch(n); },
      [&](CsrLengthsScratch& sc, std::uint64_t s) { return dijkstra_lengths_from_csr(sc, c, s); });
}

StrictAllPairs all_pairs_strict_over_csr(const WeightedCsr& c) {
  // Sweeps on several threads may set this. Relaxed order is enough because the flag publishes no
  // other data, and it is read only after per_source has returned.
  std::atomic<bool> contradiction{false};
  StrictAllPairs out;
  out.sources = per_source(
      c.node_count(), [&c] { return std::make_unique<StrictSweeper>(c); },
      [&](std::unique_ptr<StrictSweeper>& sw, std::uint64_t s) {
        const StrictSweep& r = sw->run(s);
        SourceLengths lengths;
        // The source still yields a list, an empty one, and the sweeps of the other sources carry
        // on.
        if (r.contradiction) {
          contradiction.store(true, std::memory_order_relaxed);
          return lengths;
        }
        // The lists are copied out because `r` refers to the sweeper's own arrays, which its next
        // run overwrites.
        lengths.entries.reserve(r.settled.size());
        for (const std::uint32_t v : r.settled) {
          if (r.integral[v] != 0) note_exact_length(lengths.exact, lengths.entries.size(), r.dist[v], r.exact[v]);
          lengths.entries.push_back(DistanceEntry{r.dist[v], v, r.parent[v], r.integral[v]});
        }
        return lengths;
      });
  out.contradiction = contradiction.load();
  return out;
}

AllPairsLengths all_pairs_dijkstra_lengths(const qvx_classes::Graph& g, std::string_view weight) {
  WeightedCsrResult p = weighted_csr(g, weight);
  if (p.unusable) return AllPairsLengths{{}, p.unusable};
  return AllPairsLengths{all_pairs_lengths_over_csr(p.csr), std::nullopt};
}

AllPairsLengths all_pairs_dijkstra_lengths_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  WeightedCsrResult p = weighted_csr_directed(g, weight);
  if (p.unusable) return AllPairsLengths{{}, p.unusable};
  return AllPairsLengths{all_pairs_lengths_over_csr(p.csr), std::nullopt};
}

// Only a reference to the picture is kept, and the arrays are sized here once, so the picture must
// outlive the sweeper and keep its node count.
StrictSweeper::StrictSweeper(const WeightedCsr& csr) : csr_(csr) {
  const std::uint64_t n = csr.node_count();
  sweep_.dist.assign(n, kInf);
  sweep_.parent.assign(n, kNoSettledParent);
  sweep_.exact.assign(n, 0);
  sweep_.integral.assign(n, 0);
  done_.assign(n, 0);
  sweep_.settled.reserve(n);
}

// The returned reference is to the sweeper's own state and holds one result at a time. Resetting
// on entry also clears what a run cut short by a contradiction left behind, since touched_ lists
// each node it changed.
const StrictSweep& StrictSweeper::run(std::uint64_t source) {
  const std::uint64_t n = csr_.node_count();
  if (source >= n) qvx::internal_failure("index out of bounds");
  for (const std::uint32_t v : touched_) {
    sweep_.dist[v] = kInf;
    sweep_.parent[v] = kNoSettledParent;
    sweep_.exact[v] = 0;
    sweep_.integral[v] = 0;
    done_[v] = 0;
  }
  touched_.clear();
  sweep_.settled.clear();
  sweep_.contradiction = false;
  WeightedHeap heap;
  const auto s = static_cast<std::uint32_t>(source);
  touched_.push_back(s);
  sweep_.dist[s] = 0.0;
  sweep_.integral[s] = 1;
  std::uint64_t counter = 0;
  heap.push({0.0, counter++, s});
  while (auto top = heap.pop()) {
    const std::uint32_t u = top->node;
    // Lowered nodes are pushed again rather than updated in the heap, so leftover entries surface
    // here and are dropped.
    if (done_[u] != 0) continue;
    const double d = top->distance;
    done_[u] = 1;
    sweep_.settled.push_back(u);
    const auto [b, e] = row_bounds(csr_, u);
    for (std::uint64_t p = b; p < e; ++p) {
      const std::uint32_t v = csr_.targets[p];
      if (v >= n) qvx::internal_failure("index out of bounds");
      const double cand = csr_.weights[p] + d;
      if (done_[v] != 0) {
        // With node v final at 4, popping u at 5 and offering 5 - 2 = 3 would trip this. An equal
        // offer does not. The early return leaves the sweep incomplete.
        if (sweep_.dist[v] > cand) {
          sweep_.contradiction = true;
          return sweep_;
        }
        continue;
      }
      // Strictness keeps the first parent on a tie: after 2 + 3 = 5, a later 4 + 1 = 5 changes
      // nothing.
      if (!(cand < sweep_.dist[v])) continue;
      if (sweep_.dist[v] == kInf) touched_.push_back(v);
      sweep_.dist[v] = cand;
      sweep_.parent[v] = u;
      sweep_.integral[v] = integral_through(csr_, sweep_.integral[u], sweep_.exact[u], p, sweep_.exact[v]);
      heap.push({cand, counter++, v});
    }
  }
  return sweep_;
}

}  // namespace qvx::algo
