// The per-source phases of Brandes betweenness and its two rescale rules.

#include <algorithm>
#include <limits>

#include "algorithms/centrality/betweenness.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

void check_source(std::uint64_t source, std::uint64_t n, std::uint64_t scratch, std::size_t sink) {
  if (source >= n || scratch != n || sink < n) qvx::internal_failure("index out of bounds");
}

}  // namespace

// ---- breadth-first phase ----

BrandesScratch::BrandesScratch(std::uint64_t n) : state_(n), queue_(n, 0) {}

// Clears only the nodes the last search queued, so the cost follows that source's reach and not n;
// the rest still hold their initial state.
void BrandesScratch::reset() noexcept {
  for (std::size_t i = 0; i < queued_; ++i) state_[queue_[i]] = NodeState{};
  queued_ = 0;
}

SweepTotals BrandesScratch::search(const NodeOrderCsr& c, std::uint64_t source) {
  const std::uint64_t n = c.node_count();
  check_source(source, n, size(), n);
  // A leftover level would make a node look visited.
  if (queued_ != 0) qvx::internal_failure("a search starts on a reset scratch");
  const std::size_t entries = c.columns.size();
  const std::uint32_t* offsets = c.offsets.data();
  const std::uint32_t* columns = c.columns.data();
  NodeState* st = state_.data();
  std::uint32_t* queue = queue_.data();
  const auto s = static_cast<std::uint32_t>(source);
  st[s].sigma = 1.0;
  st[s].dist = 0;
  std::size_t tail = 0;
  queue[tail++] = s;
  SweepTotals t;
  t.peak_queue = 1;
  std::uint64_t scanned = 0;
  // Expanded nodes stay in the array and head just moves past them, so queue[0 .. tail) ends up as
  // the expansion order. A node is queued when its level leaves -1, which happens once, so n slots
  // are enough.
  for (std::size_t head = 0; head < tail;) {
    const std::uint32_t v = queue[head++];
    const std::uint32_t b = offsets[v], e = offsets[v + 1];
    if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
    scanned += e - b;
    const std::int64_t next = st[v].dist + 1;
    const double paths = st[v].sigma;
    for (std::uint32_t k = b; k < e; ++k) {
      const std::uint32_t w = columns[k];
      if (w >= n) qvx::internal_failure("index out of bounds");
      NodeState& x = st[w];
      if (x.dist == -1) {
        x.dist = next;
        queue[tail++] = w;
        if (tail - head > t.peak_queue) t.peak_queue = tail - head;
        x.sigma = x.sigma + paths;
      } else if (x.dist == next) {
        // Another shortest path into w from the level above. In a diamond 0 -> 1, 0 -> 2, 1 -> 3,
        // 2 -> 3, node 3 gets 1 from node 1 and reaches 2 here.
        x.sigma = x.sigma + paths;
      }
    }
  }
  queued_ = tail;
  t.edges_scanned = scanned;
  t.nodes_reached = tail;
  return t;
}

// Turns the counts of the last search into dependencies, reading each node after all deeper ones.
// In a diamond from 0 through 1 and 2 to 3, node 3 has share 1 / 2 and gives 0.5 to nodes 1 and 2,
// so sink gains 0.5, 0.5 and 0 for nodes 1, 2 and 3, or 1.5, 1.5 and 1 with endpoints. A second
// run on the same search would add to deltas already filled.
void BrandesScratch::accumulate(const NodeOrderCsr& c, std::uint64_t source, bool endpoints, std::span<double> sink) {
  const std::uint64_t n = c.node_count();
  check_source(source, n, size(), sink.size());
  if (c.in_offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  const std::size_t entries = c.in_sources.size();
  const std::uint32_t* offsets = c.in_offsets.data();
  const std::uint32_t* sources = c.in_sources.data();
  NodeState* st = state_.data();
  const std::uint32_t* queue = queue_.data();
  double* out = sink.data();
  // Needs a finished search: with queued_ at 0 the unsigned subtraction would wrap.
  if (endpoints) out[source] = static_cast<double>(queued_ - 1) + out[source];
  for (std::size_t i = queued_; i-- > 0;) {
    const std::uint32_t w = queue[i];
    const double d = st[w].delta;
    const double sw = st[w].sigma;
    const std::int64_t level = st[w].dist;
    if (sw > 0.0 && level > 0) {
      const std::uint32_t b = offsets[w], e = offsets[w + 1];
      if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
      const double share = (d + 1.0) / sw;
      for (std::uint32_t k = b; k < e; ++k) {
        const std::uint32_t v = sources[k];
        if (v >= n) qvx::internal_failure("index out of bounds");
        NodeState& x = st[v];
        // Unreached in-neighbours have level -1 and give 0 here, which no level above 0 matches.
        if (x.dist + 1 == level) x.delta = share * x.sigma + x.delta;
      }
    }
    if (w != source) out[w] = (endpoints ? d + 1.0 : d) + out[w];
  }
}

SweepTotals brandes_bfs_accumulate(BrandesScratch& sc, const NodeOrderCsr& c, std::uint64_t source, bool endpoints,
                                   std::span<double> sink) {
  sc.reset();
  const SweepTotals t = sc.search(c, source);
  sc.accumulate(c, source, endpoints, sink);
  return t;
}

SourceContribution brandes_bfs_source(BrandesScratch& sc, const NodeOrderCsr& c, std::uint64_t source,
                                      bool endpoints) {
  SourceContribution out;
  out.contribution.assign(c.node_count(), 0.0);
  out.totals = brandes_bfs_accumulate(sc, c, source, endpoints, out.contribution);
  return out;
}

// ---- Dijkstra phase ----

void BrandesHeap::push(const BrandesHeapEntry& e) {
  std::size_t p = items_.size();
  items_.push_back(e);
  BrandesHeapEntry* a = items_.data();
  while (p > 0) {
    // Position p has children 4p + 1 to 4p + 4, so position 6 goes up to (6 - 1) / 4 = 1. Parents
    // slide down into the gap and e is written once at its final place.
    const std::size_t parent = (p - 1) / 4;
    if (!before(e, a[parent])) break;
    a[p] = a[parent];
    p = parent;
  }
  a[p] = e;
}

// Takes the root and sifts the last entry down from there: the smallest child moves up into the
// gap until none comes before that entry.
BrandesHeapEntry BrandesHeap::pop() {
  BrandesHeapEntry* a = items_.data();
  const BrandesHeapEntry top = a[0];
  const BrandesHeapEntry last = items_.back();
  items_.pop_back();
  const std::size_t n = items_.size();
  if (n == 0) return top;
  std::size_t p = 0;
  for (;;) {
    const std::size_t first = 4 * p + 1;
    if (first >= n) break;
    std::size_t best = first;
    const std::size_t end = std::min(first + 4, n);
    for (std::size_t c = first + 1; c < end; ++c)
      if (before(a[c], a[best])) best = c;
    if (!before(a[best], last)) break;
    a[p] = a[best];
    p = best;
  }
  a[p] = last;
  return top;
}

BrandesDijkstraScratch::BrandesDijkstraScratch(std::uint64_t n)
    : dist_(n, kInf), sigma_(n, 0.0), delta_(n, 0.0), settled_(n, 0), preds_(n) {
  order_.reserve(n);
  touched_.reserve(n);
}

// Dijkstra with outdated heap entries left in place. A strictly shorter offer replaces distance
// and predecessors and pushes a new entry, an equal one adds a predecessor, and the first pop of a
// node settles it. The settle order and the predecessor lists are what the accumulation reads.
void BrandesDijkstraScratch::search(const WeightedCsr& c, std::uint64_t source) {
  BrandesDijkstraScratch& sc = *this;
  const std::uint64_t n = c.node_count();
  if (source >= n || sc.size() != n) qvx::internal_failure("index out of bounds");
  for (const std::uint32_t v : sc.touched_) {
    sc.dist_[v] = kInf;
    sc.sigma_[v] = 0.0;
    sc.delta_[v] = 0.0;
    sc.settled_[v] = 0;
    sc.preds_[v].clear();
  }
  sc.touched_.clear();
  sc.order_.clear();
  sc.heap_.clear();
  const std::size_t entries = c.targets.size();
  const auto s = static_cast<std::uint32_t>(source);
  sc.touched_.push_back(s);
  sc.sigma_[s] = 1.0;
  sc.dist_[s] = 0.0;
  std::uint64_t counter = 0;
  // Popping this entry adds the source's count to itself, giving 2. The other counts grow from it
  // and carry the same factor, which drops out of sigma_[v] / sigma_[w].
  sc.heap_.push({0.0, counter++, s, s});
  while (!sc.heap_.empty()) {
    const BrandesHeapEntry top = sc.heap_.pop();
    const std::uint32_t v = top.node;
    if (sc.settled_[v] != 0) continue;
    // Adds the paths of the predecessor that set the distance; its offer left sigma_ at 0. Ties
    // seen earlier are already in the sum.
    sc.sigma_[v] = sc.sigma_[top.predecessor] + sc.sigma_[v];
    sc.order_.push_back(v);
    sc.settled_[v] = 1;
    const double d = top.distance;
    const double paths = sc.sigma_[v];
    const std::uint64_t b = c.offsets[v], e = c.offsets[v + 1];
    if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
    for (std::uint64_t k = b; k < e; ++k) {
      const std::uint32_t w = c.targets[k];
      if (w >= n) qvx::internal_failure("index out of bounds");
      // Back into the source or around a loop: no shortest path runs there, whatever its length.
      if (w == s || w == v) continue;
      const double alt = c.weights[k] + d;
      // A sum past the largest float is no length to compare: the node stays unreached this way.
      if (!(alt < kInf)) continue;
      if (sc.settled_[w] == 0 && sc.dist_[w] > alt) {
        if (sc.dist_[w] == kInf) sc.touched_.push_back(w);
        sc.dist_[w] = alt;
        sc.heap_.push({alt, counter++, v, w});
        sc.sigma_[w] = 0.0;
        sc.preds_[w].assign(1, v);
      } else if (sc.dist_[w] == alt) {
        sc.sigma_[w] = sc.sigma_[w] + paths;
        sc.preds_[w].push_back(v);
      }
    }
  }
}

void brandes_dijkstra_accumulate(BrandesDijkstraScratch& sc, const WeightedCsr& c, std::uint64_t source,
                                 bool endpoints, std::span<double> sink) {
  check_source(source, c.node_count(), sc.size(), sink.size());
  sc.search(c, source);
  const auto s = static_cast<std::uint32_t>(source);
  if (endpoints) sink[source] = static_cast<double>(sc.order_.size() - 1) + sink[source];
  for (std::size_t i = sc.order_.size(); i-- > 0;) {
    const std::uint32_t w = sc.order_[i];
    const double dw = sc.delta_[w];
    const double share = (dw + 1.0) / sc.sigma_[w];
    for (const std::uint32_t v : sc.preds_[w]) sc.delta_[v] = share * sc.sigma_[v] + sc.delta_[v];
    if (w != s) sink[w] = (endpoints ? dw + 1.0 : dw) + sink[w];
  }
}

std::vector<double> brandes_dijkstra_source(BrandesDijkstraScratch& sc, const WeightedCsr& c, std::uint64_t source,
                                            bool endpoints) {
  std::vector<double> out(c.node_count(), 0.0);
  brandes_dijkstra_accumulate(sc, c, source, endpoints, out);
  return out;
}

// ---- rescaling ----

void rescale_all_sources_betweenness(std::span<double> scores, bool normalized, bool endpoints, bool directed) {
  const std::uint64_t n = scores.size();
  // Without endpoints a node can lie between pairs of the other n - 1; the test for 0 keeps the
  // subtraction from wrapping.
  const std::uint64_t r = endpoints ? n : (n == 0 ? 0 : n - 1);
  double scale = 1.0;
  if (normalized && r >= 2) {
    // Five nodes without endpoints give r = 4 and a scale of 1 / (4 * 3).
    scale = 1.0 / static_cast<double>(r * (r - 1));
  } else if (!directed && r >= 2) {
    // An undirected pair is counted from both of its ends.
    scale = 0.5;
  }
  for (double& x : scores) x *= scale;
}

void rescale_sampled_betweenness(std::span<double> scores, std::span<const std::uint64_t> sources, bool normalized,
                                 bool endpoints, bool directed) {
  const std::uint64_t n = scores.size();
  for (const std::uint64_t s : sources)
    if (s >= n) qvx::internal_failure("index out of bounds");
  const double k = static_cast<double>(sources.size());
  const double nf = static_cast<double>(n);
  if (endpoints) {
    if (n < 2) return;
    // Not normalized, this scales k sources up to n: directed with n = 10 and k = 2 gives 5,
    // undirected 2.5, as a pair is met from both ends.
    const double scale = normalized ? 1.0 / ((nf - 1.0) * k) : (directed ? nf / k : nf / (k + k));
    if (scale == 1.0) return;
    for (double& x : scores) x *= scale;
    return;
  }
  const std::uint64_t big_n = n == 0 ? 0 : n - 1;
  if (big_n < 2) return;
  const double nn = static_cast<double>(big_n);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double source_scale, other_scale;
  if (normalized) {
    // A source adds nothing to its own score, so in a list without repeats a listed node has k - 1
    // contributing sources and the others have k. With n = 5 and k = 2 the scales are 1 / (1 * 3)
    // and 1 / (3 * 2).
    source_scale = sources.size() >= 2 ? 1.0 / ((k - 1.0) * (nn - 1.0)) : nan;
    other_scale = 1.0 / ((nn - 1.0) * k);
  } else {
    const double c = directed ? 1.0 : 2.0;
    // With the same n = 5 and k = 2, directed gives 4 / 1 = 4 here and 4 / 2 = 2 below; undirected
    // halves both.
    source_scale = sources.size() >= 2 ? nn / ((k - 1.0) * c) : nan;
    other_scale = nn / (c * k);
  }
  std::vector<std::uint8_t> is_source(n, 0);
  for (const std::uint64_t s : sources) is_source[s] = 1;
  for (std::uint64_t i = 0; i < n; ++i) scores[i] *= is_source[i] != 0 ? source_scale : other_scale;
}

}  // namespace qvx::algo
