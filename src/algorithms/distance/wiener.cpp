/*
 * Sums a term over the distances of node pairs, with the pair loops kept apart from the terms.
 * Most kernels hand a small term function to hop_pairs or weighted_pairs, which run one search per
 * source and record in IndexValue why they stopped early. The Wiener kernels then turn a missing
 * pair into +inf, while the other indices report it through the connected flag. The harmonic
 * diameter has its own loop because it skips missing pairs instead of stopping.
 */
#include "algorithms/distance/wiener.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "algorithms/distance/bitpar.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Hop distances from one source at a time, the arrays reused.
class HopSearch {
 public:
  // Only a reference to the rows is kept, so they must outlive the search object.
  explicit HopSearch(const CompactRows& rows) : rows_(rows), dist_(rows.node_count()) {
    queue_.reserve(rows.node_count());
  }
  // The returned reference is to the object's own array, which the next call overwrites; finish
  // with one source before starting another.
  const std::vector<std::uint64_t>& from(std::uint64_t s) {
    std::fill(dist_.begin(), dist_.end(), kUnreached);
    queue_.clear();
    dist_[s] = 0;
    queue_.push_back(static_cast<std::uint32_t>(s));
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      const std::uint32_t u = queue_[head];
      for (const std::uint32_t v : rows_.row(u)) {
        if (dist_[v] != kUnreached) continue;
        dist_[v] = dist_[u] + 1;
        queue_.push_back(v);
      }
    }
    return dist_;
  }
  std::uint64_t reached() const noexcept { return queue_.size(); }

 private:
  const CompactRows& rows_;
  std::vector<std::uint64_t> dist_;
  std::vector<std::uint32_t> queue_;
};

// Distances by node from one Dijkstra search, +inf where not reached.
class WeightedSearch {
 public:
  explicit WeightedSearch(const WeightedCsr& csr) : csr_(csr), scratch_(csr.node_count()), dist_(csr.node_count()) {}
  const std::vector<double>& from(std::uint64_t s) {
    std::fill(dist_.begin(), dist_.end(), kInf);
    // The search lists only the nodes it reached, so the others keep the +inf from the fill.
    for (const DistanceEntry& e : dijkstra_lengths_from_csr(scratch_, csr_, s).entries) dist_.at(e.node) = e.distance;
    return dist_;
  }

 private:
  const WeightedCsr& csr_;
  CsrLengthsScratch scratch_;
  std::vector<double> dist_;
};

// The pair loop over unordered (i < j) or ordered (i != j) pairs of hop distances; term(i, j, d)
// adds to the sum and answers false to stop. An unreached partner ends it as not connected.
template <class Term>
IndexValue hop_pairs(const CompactRows& rows, bool ordered, Term&& term) {
  IndexValue out;
  const std::uint64_t n = rows.node_count();
  if (n < 2) return out;
  HopSearch search(rows);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<std::uint64_t>& dist = search.from(i);
    // Undirected distances are symmetric, so partners after i are enough. Directed ones are not:
    // with the single arc 0 -> 1, source 0 reaches 1 but source 1 misses 0, and both orders have
    // to be looked at.
    for (std::uint64_t j = ordered ? 0 : i + 1; j < n; ++j) {
      if (j == i) continue;
      if (dist[j] == kUnreached) {
        out.connected = false;
        return out;
      }
      // The term has already set its flag when it answers false. The remaining pairs are not
      // examined, so connected may still be true beside overflow without proving that the graph is
      // connected.
      if (!term(out, i, j, dist[j])) return out;
    }
  }
  return out;
}

template <class Term>
IndexValue weighted_pairs(WeightedCsrResult picture, bool ordered, Term&& term) {
  IndexValue out;
  // A refused edge returns before any search, with value 0 and connected still true, so callers
  // have to look at unusable first.
  if (picture.unusable) {
    out.unusable = picture.unusable;
    return out;
  }
  const std::uint64_t n = picture.csr.node_count();
  if (n < 2) return out;
  WeightedSearch search(picture.csr);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<double>& dist = search.from(i);
    for (std::uint64_t j = ordered ? 0 : i + 1; j < n; ++j) {
      if (j == i) continue;
      // A distance that is not finite counts as a missing pair, whatever made it so.
      if (!std::isfinite(dist[j])) {
        out.connected = false;
        return out;
      }
      term(out, dist[j]);
    }
  }
  return out;
}

IndexValue as_wiener(IndexValue v) {
  // Replaces the partial sum. A refused edge leaves connected true, so its value stays 0.
  if (!v.connected) v.value = kInf;
  return v;
}

std::vector<std::uint64_t> degrees(const CompactRows& rows) {
  std::vector<std::uint64_t> deg(rows.node_count());
  for (std::uint64_t i = 0; i < deg.size(); ++i) deg[i] = rows.row(i).size();
  return deg;
}

bool add_integer_term(IndexValue& out, std::uint64_t a, std::uint64_t b) {
  std::uint64_t t = 0;
  // The product is tested as an integer, before the conversion to double could hide the overflow:
  // 2^32 * 2^32 already fails. On failure the sum keeps its earlier terms.
  if (__builtin_mul_overflow(a, b, &t)) {
    out.overflow = true;
    return false;
  }
  out.value = out.value + static_cast<double>(t);
  return true;
}

}  // namespace

IndexValue wiener_index_bfs(const qvx_classes::Graph& g) {
  return as_wiener(hop_pairs(compact_rows(g), false, [](IndexValue& o, std::uint64_t, std::uint64_t, std::uint64_t d) {
    o.value = o.value + static_cast<double>(d);
    return true;
  }));
}

// Both directions of a pair count. A directed 3-cycle gives 1 + 2 from each source, 9 in all.
IndexValue wiener_index_bfs_directed(const qvx_classes::DiGraph& g) {
  return as_wiener(
      hop_pairs(compact_rows(g, false), true, [](IndexValue& o, std::uint64_t, std::uint64_t, std::uint64_t d) {
        o.value = o.value + static_cast<double>(d);
        return true;
      }));
}

IndexValue wiener_index_dijkstra(const qvx_classes::Graph& g, std::string_view weight) {
  return as_wiener(weighted_pairs(weighted_csr(g, weight), false, [](IndexValue& o, double d) { o.value += d; }));
}

IndexValue wiener_index_dijkstra_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return as_wiener(
      weighted_pairs(weighted_csr_directed(g, weight), true, [](IndexValue& o, double d) { o.value += d; }));
}

IndexValue gutman_index_kernel(const qvx_classes::Graph& g, const std::vector<std::uint64_t>* given) {
  const CompactRows rows = compact_rows(g);
  // Given degrees are indexed by dense node index without a check, so the vector needs an entry
  // for every node.
  const std::vector<std::uint64_t> deg = given != nullptr ? *given : degrees(rows);
  return hop_pairs(rows, false, [&](IndexValue& o, std::uint64_t i, std::uint64_t j, std::uint64_t d) {
    std::uint64_t dd = 0;
    // Two checks are needed, one for the degree product and one for its product with d. On a path
    // of three nodes with degrees 1, 2, 1 the terms are 2, 2 and 2, so the index is 6.
    if (__builtin_mul_overflow(deg[i], deg[j], &dd)) {
      o.overflow = true;
      return false;
    }
    return add_integer_term(o, dd, d);
  });
}

IndexValue schultz_index_kernel(const qvx_classes::Graph& g, const std::vector<std::uint64_t>* given) {
  const CompactRows rows = compact_rows(g);
  const std::vector<std::uint64_t> deg = given != nullptr ? *given : degrees(rows);
  return hop_pairs(rows, false, [&](IndexValue& o, std::uint64_t i, std::uint64_t j, std::uint64_t d) {
    std::uint64_t s = 0;
    // The same path gives 3 * 1 + 2 * 2 + 3 * 1 = 10.
    if (__builtin_add_overflow(deg[i], deg[j], &s)) {
      o.overflow = true;
      return false;
    }
    return add_integer_term(o, s, d);
  });
}

IndexValue hyper_wiener_index_kernel(const qvx_classes::Graph& g) {
  return hop_pairs(compact_rows(g), false, [](IndexValue& o, std::uint64_t, std::uint64_t, std::uint64_t d) {
    const double h = static_cast<double>(d);
    // Worked out in double, so there is no integer overflow to report. Distances 1, 1, 2 give 2 +
    // 2 + 6 = 10.
    o.value = o.value + (h * h + h);
    return true;
  });
}

IndexValue hyper_wiener_index_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  IndexValue v = weighted_pairs(weighted_csr(g, weight), false, [](IndexValue& o, double d) { o.value += d * d + d; });
  // Drops the partial sum, which the unweighted kernel above keeps; in both, connected tells the
  // caller.
  if (!v.connected) v.value = 0.0;
  return v;
}

double harmonic_diameter_kernel(const qvx_classes::Graph& g) {
  const CompactRows rows = compact_rows(g);
  const std::uint64_t n = rows.node_count();
  if (n < 2) return 0.0;
  HopSearch search(rows);
  double sum = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<std::uint64_t>& dist = search.from(i);
    for (std::uint64_t j = i + 1; j < n; ++j)
      if (dist[j] != kUnreached) sum = sum + 1.0 / static_cast<double>(dist[j]);
  }
  // No joined pair means a zero sum, which must not become the divisor.
  if (!(sum > 0.0)) return kInf;
  // The path of three nodes gives 3 / (1 + 1 + 0.5) = 1.2.
  return static_cast<double>(n * (n - 1)) * 0.5 / sum;
}

}  // namespace qvx::algo
