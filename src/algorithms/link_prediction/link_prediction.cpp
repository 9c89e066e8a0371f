// Link-prediction kernels over the dense rows of a simple undirected store.

#include "algorithms/link_prediction/link_prediction.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "algorithms/traversal/detail.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::link_prediction {

// A key the table does not know is cached as an empty optional, so repeated misses also skip
// index_of. The map holds views of the keys, so the strings passed in must outlive the cache.
std::optional<std::uint64_t> PairPositionCache::position_of(std::string_view key) {
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  const std::optional<std::uint64_t> p = nodes_->index_of(key);
  cache_.emplace(key, p);
  return p;
}

std::vector<PairPosition> resolve_pairs(const qvx_classes::Graph& g, const std::vector<KeyPair>& pairs) {
  PairPositionCache cache(g.node_table());
  std::vector<PairPosition> out;
  out.reserve(pairs.size());
  for (const KeyPair& p : pairs) {
    const auto u = cache.position_of(p.first);
    const auto v = cache.position_of(p.second);
    // If either node is missing, found is false and the missing position reads 0, which is also a
    // real position. Callers must test found before using u or v.
    out.push_back(PairPosition{u.has_value() && v.has_value(), u.value_or(0), v.value_or(0)});
  }
  return out;
}

std::vector<PairPosition> non_adjacent_pairs(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<PairPosition> out;
  std::uint64_t total = 0;
  for (std::uint64_t p = 0; p < n; ++p) {
    std::uint64_t later = 0;
    for (const auto x : rows.row(p)) later += x > p ? 1 : 0;
    // Of the n - 1 - p nodes after p, those in its row drop out. With n = 4, p = 1 and row {0, 3},
    // later is 1 and (4 - 1 - 1) - 1 = 1 pair remains, (1, 2). A self-loop has x == p and is not
    // counted.
    total += (n - 1 - p) - later;
  }
  out.reserve(total);
  std::vector<std::uint8_t> marks(n, 0);
  for (std::uint64_t p = 0; p < n; ++p) {
    const auto row = rows.row(p);
    for (const auto x : row)
      if (x < n) marks[x] = 1;
    for (std::uint64_t q = p + 1; q < n; ++q)
      if (marks[q] == 0) out.push_back(PairPosition{true, p, q});
    // Unmarking by walking the row again costs the row's length, not n, and leaves marks all zero
    // for the next p.
    for (const auto x : row)
      if (x < n) marks[x] = 0;
  }
  return out;
}

// The returned reference is to common_, which the next call overwrites.
const std::vector<std::uint64_t>& CommonNeighborScratch::intersect(qvx_classes::RowSpan ru, qvx_classes::RowSpan rv) {
  // Stamp 0 is reserved for "not marked", so on wrap-around the old stamps are wiped and counting
  // restarts at 1. Without the wipe, a stale stamp could equal a new one and report a false common
  // neighbour.
  if (stamp_ == std::numeric_limits<std::uint32_t>::max()) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    stamp_ = 1;
  } else {
    ++stamp_;
  }
  common_.clear();
  const bool u_longer = ru.size() > rv.size();
  const qvx_classes::RowSpan marked = u_longer ? rv : ru;
  const qvx_classes::RowSpan walked = u_longer ? ru : rv;
  for (const auto x : marked) stamps_[x] = stamp_;
  for (const auto x : walked) {
    if (stamps_[x] == stamp_) {
      // Clearing the stamp on the first hit keeps a position that occurs twice in the walked row
      // from being reported twice.
      stamps_[x] = 0;
      common_.push_back(x);
    }
  }
  return common_;
}

// With seven pairs or fewer slot_ stays empty, which makes repeated() false for any k, so lookup()
// and store() do nothing.
RepeatedPairMemo::RepeatedPairMemo(const std::vector<PairPosition>& pairs, std::uint64_t n) {
  if (pairs.size() <= 7) return;
  in_use_ = true;
  // Repeats found in linear time: the pair indices bucketed by smaller position, each bucket's
  // larger positions stamped; every repeated unordered pair gets one slot, read by pair index.
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (const PairPosition& p : pairs)
    if (p.found) ++offsets[std::min(p.u, p.v) + 1];
  // Counts were stored one place to the right, so after this running sum bucket i occupies
  // order[offsets[i]] up to order[offsets[i + 1]].
  for (std::uint64_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
  std::vector<std::uint64_t> order(offsets[n]);
  // A separate copy of the bucket starts is advanced while filling, because offsets is still
  // needed to bound the buckets below. Filling by rising k keeps the pair indices ascending within
  // a bucket.
  std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
  for (std::size_t k = 0; k < pairs.size(); ++k)
    if (pairs[k].found) order[fill[std::min(pairs[k].u, pairs[k].v)]++] = k;
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::vector<std::uint64_t> seen(n, kNone), first(n, 0);
  for (std::uint64_t lo = 0; lo < n; ++lo)
    for (std::uint64_t at = offsets[lo]; at < offsets[lo + 1]; ++at) {
      const std::uint64_t k = order[at];
      const std::uint64_t hi = std::max(pairs[k].u, pairs[k].v);
      // seen need not be reset between buckets, since an entry left by an earlier lo differs from
      // the current one. For (1, 2) at index 0 and (2, 1) at index 5, both fall in bucket 1 with
      // hi = 2: index 0 is recorded as first, and index 5 then matches it.
      if (seen[hi] != lo) {
        seen[hi] = lo;
        first[hi] = k;
        continue;
      }
      if (slot_.empty()) slot_.assign(pairs.size(), kNoSlot);
      std::uint32_t& head = slot_[first[hi]];
      // The second occurrence opens the slot and, through the reference, also assigns it to the
      // first occurrence. Later occurrences reuse it.
      if (head == kNoSlot) {
        head = static_cast<std::uint32_t>(scores_.size());
        scores_.push_back(Entry{});
      }
      slot_[k] = head;
    }
}

// Empty means either that the pair is not repeated or that its score has not been stored yet.
std::optional<double> RepeatedPairMemo::lookup(std::size_t k) const {
  if (!repeated(k) || !scores_[slot_[k]].scored) return std::nullopt;
  return scores_[slot_[k]].score;
}

void RepeatedPairMemo::store(std::size_t k, double score) {
  if (!repeated(k)) return;
  scores_[slot_[k]] = Entry{true, score};
}

namespace {

// Marks a weight not yet computed. The weight formulas below yield zero or a positive finite
// number, so a computed weight cannot be mistaken for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ascending by the IEEE total order, added from the smallest onto -0.0.
double sorted_sum(std::vector<double>& w) {
  std::sort(w.begin(), w.end(), [](double a, double b) {
    auto key = [](double x) {
      std::int64_t i;
      __builtin_memcpy(&i, &x, sizeof i);
      // For a negative x the shifts give a mask of the low 63 bits, so larger magnitudes sort
      // lower; a non-negative x is unchanged. -0.0 becomes -1, just below the 0 of +0.0.
      return i ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
    };
    return key(a) < key(b);
  });
  // -0.0 leaves whatever is added to it unchanged, sign of zero included. An empty list therefore
  // returns -0.0, which compares equal to 0.0. Sorting first makes the rounded sum independent of
  // the order in which neighbours were found.
  double acc = -0.0;
  for (const double x : w) acc += x;
  return acc;
}

// A node's weight computed on first use in the call.
template <class F>
double cached(std::vector<double>& cache, std::uint64_t w, F&& f) {
  // The cache is keyed by node alone, so f must give the same value for a node throughout the
  // call, whichever pair asks.
  double& slot = cache[w];
  if (std::isnan(slot)) slot = f();
  return slot;
}

// The memo around a per-pair scorer, pairs in order.
template <class Score>
std::vector<double> score_all(const std::vector<PairPosition>& pairs, std::uint64_t n, Score&& score) {
  // (u, v) and (v, u) share one memo slot, so a scorer passed in here must be symmetric in its two
  // ends.
  RepeatedPairMemo memo(pairs, n);
  std::vector<double> out;
  out.reserve(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const PairPosition& p = pairs[k];
    if (!memo.repeated(k)) {
      out.push_back(score(p));
      continue;
    }
    if (auto hit = memo.lookup(k)) {
      out.push_back(*hit);
      continue;
    }
    const double s = score(p);
    memo.store(k, s);
    out.push_back(s);
  }
  return out;
}

qvx_classes::RowSpan row_of(const detail::IndexRows& rows, const PairPosition& p, bool first) {
  // An unfound pair gets empty rows, so its intersection is empty and its score comes out as zero
  // without touching the placeholder positions.
  if (!p.found) return {};
  return rows.row(first ? p.u : p.v);
}

}  // namespace

std::vector<double> score_pairs(const qvx_classes::Graph& g, const std::vector<PairPosition>& pairs, Index index) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  if (index == Index::PreferentialAttachment) {
    const std::vector<std::uint64_t> deg = g.dense_degrees();
    return score_all(pairs, n, [&](const PairPosition& p) {
      if (!p.found) return 0.0;
      // The product is taken in 64-bit integers and rounded once, on conversion to double.
      return static_cast<double>(deg[p.u] * deg[p.v]);
    });
  }
  CommonNeighborScratch scratch(n);
  std::vector<double> weights(index == Index::Jaccard ? 0 : n, kNaN);
  return score_all(pairs, n, [&](const PairPosition& p) {
    const auto ru = row_of(rows, p, true), rv = row_of(rows, p, false);
    const auto& common = scratch.intersect(ru, rv);
    if (index == Index::Jaccard) {
      const std::uint64_t c = common.size();
      // The union size counts shared entries once: rows of 3 and 4 with 2 in common give 5, and a
      // score of 2 / 5 = 0.4. It is zero when both rows are empty, hence the guard on the
      // division.
      const std::uint64_t s = ru.size() + rv.size() - c;
      return s == 0 ? 0.0 : static_cast<double>(c) / static_cast<double>(s);
    }
    std::vector<double>& w = scratch.weights();
    w.clear();
    for (const std::uint64_t x : common) {
      const std::uint64_t r = rows.row(x).size();
      // The weight uses the row length. A length of 1 would divide by log(1) = 0, so it weighs 0.0
      // instead.
      if (index == Index::AdamicAdar)
        w.push_back(cached(weights, x, [&] { return r >= 2 ? 1.0 / std::log(static_cast<double>(r)) : 0.0; }));
      else
        w.push_back(cached(weights, x, [&] { return r == 0 ? 0.0 : 1.0 / static_cast<double>(r); }));
    }
    return sorted_sum(w);
  });
}

std::vector<std::optional<std::string>> community_labels(const qvx_classes::Graph& g, std::string_view attr) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::optional<std::string>> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto name = nodes.name_at(i);
    if (!name) qvx::internal_failure("every position names a live node");
    const auto* attrs = g.node_attrs(*name);
    // Nodes without attributes, or without this one, keep an empty label, which matches no
    // community, not even that of another unlabelled node.
    if (attrs == nullptr) continue;
    const auto at = attrs->get_index_of(attr);
    if (!at) continue;
    const auto& value = attrs->entry(*at).value();
    out[i] = value.is_string() ? std::string(value.as_string()) : value.to_text();
  }
  return out;
}

std::vector<double> score_pairs_by_community(const qvx_classes::Graph& g, const std::vector<PairPosition>& pairs,
                                             std::string_view attr, CommunityIndex index) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  const auto labels = community_labels(g, attr);
  CommonNeighborScratch scratch(n);
  std::vector<double> weights(index == CommunityIndex::ResourceAllocation ? n : 0, kNaN);
  return score_all(pairs, n, [&](const PairPosition& p) {
    // found is tested first because the positions of an unfound pair are placeholders that would
    // read some other node's label.
    const bool same = p.found && labels[p.u] && labels[p.v] && *labels[p.u] == *labels[p.v];
    if (index == CommunityIndex::ResourceAllocation && !same) return 0.0;
    const auto& common = scratch.intersect(row_of(rows, p, true), row_of(rows, p, false));
    if (index == CommunityIndex::CommonNeighbors) {
      std::uint64_t k = 0;
      if (same)
        for (const std::uint64_t w : common) k += (labels[w] && *labels[w] == *labels[p.u]) ? 1 : 0;
      // A common neighbour in the shared community counts twice: 3 common neighbours with 2 of
      // them inside give 2 + 3 = 5. When the ends differ in community, k is 0 and the plain count
      // remains.
      return static_cast<double>(k) + static_cast<double>(common.size());
    }
    std::vector<double>& w = scratch.weights();
    w.clear();
    for (const std::uint64_t x : common) {
      // labels[p.u] holds a value here, because pairs without a shared community have already
      // returned 0.0.
      if (!labels[x] || *labels[x] != *labels[p.u]) continue;
      w.push_back(cached(weights, x, [&] {
        // This divides by degree_at, which counts a self-loop twice, whereas score_pairs divides
        // by the row length.
        const std::uint64_t d = g.degree_at(x);
        return d == 0 ? 0.0 : 1.0 / static_cast<double>(d);
      }));
    }
    return sorted_sum(w);
  });
}

namespace {

// Walks u's row against a mark of v's row: f(x, in_both) per entry of R(u).
template <class F>
void walk_against(const detail::IndexRows& rows, std::vector<std::uint8_t>& marks, const PairPosition& p, F&& f) {
  // marks must be all zero on entry and is restored before returning, so one vector serves all the
  // pairs of a call.
  if (!p.found) qvx::internal_failure("validated in-graph");
  const auto rv = rows.row(p.v);
  for (const auto x : rv) marks[x] = 1;
  for (const auto x : rows.row(p.u)) f(static_cast<std::uint64_t>(x), marks[x] != 0);
  for (const auto x : rv) marks[x] = 0;
}

}  // namespace

std::vector<JaccardCounts> jaccard_counts(const qvx_classes::Graph& g, const std::vector<PairPosition>& pairs) {
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> marks(g.node_table().live_count(), 0);
  std::vector<JaccardCounts> out;
  out.reserve(pairs.size());
  for (const PairPosition& p : pairs) {
    std::uint64_t total = 0, common = 0;
    walk_against(rows, marks, p, [&](std::uint64_t x, bool both) {
      if (!both) return;
      // total includes u and v when they are shared entries, as self-loops can make them, because
      // the union size must subtract the whole overlap; common leaves them out. Rows {v, w} and
      // {u, w} give common 1 and union 2 + 2 - 1 = 3.
      ++total;
      if (x != p.u && x != p.v) ++common;
    });
    out.push_back(JaccardCounts{common, rows.row(p.u).size() + rows.row(p.v).size() - total});
  }
  return out;
}

std::vector<std::vector<std::uint64_t>> common_neighbor_degrees(const qvx_classes::Graph& g,
                                                                const std::vector<PairPosition>& pairs) {
  const detail::IndexRows rows(g.node_table(), g.row_table());
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint8_t> marks(n, 0);
  constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> degrees(n, kUnknown);
  std::vector<std::vector<std::uint64_t>> out;
  out.reserve(pairs.size());
  for (const PairPosition& p : pairs) {
    std::vector<std::uint64_t>& d = out.emplace_back();
    walk_against(rows, marks, p, [&](std::uint64_t x, bool both) {
      if (!both || x == p.u || x == p.v) return;
      // Degrees are kept across pairs, so a node that is a common neighbour of many pairs is asked
      // for its degree once.
      if (degrees[x] == kUnknown) degrees[x] = g.degree_at(x);
      d.push_back(degrees[x]);
    });
  }
  return out;
}

}  // namespace qvx::algo::link_prediction
