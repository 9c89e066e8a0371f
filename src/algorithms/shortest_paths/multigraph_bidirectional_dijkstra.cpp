// The bidirectional Dijkstra search of a MultiGraph on thread-local scratch.

#include "algorithms/shortest_paths/multigraph_bidirectional_dijkstra.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/shortest_paths/path_length.hpp"
#include "classes/projections.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Finds a lightest path between two nodes by growing a settled set from each end in turn, then
// rebuilds the node list from the two predecessor chains. Side holds one direction's state, and
// both sides live in thread-local scratch that ScratchHold claims for the length of a call. The
// loop keeps the best joining node seen so far and stops once some node is settled from both ends.
// Edge weights are then read again along the finished path to learn whether the total is an exact
// integer.
constexpr double kEmpty = std::numeric_limits<double>::infinity();  // no distance (steps are finite)
constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// One direction's arrays and fringe. Entries are empty at +inf / kNoNode.
struct Side {
  std::vector<double> settled;
  std::vector<double> tentative;
  std::vector<std::uint32_t> pred;
  WeightedHeap fringe;

  void reset(std::uint64_t n) {
    // Refills all n slots, so setup costs O(n) per side even when the search touches few nodes.
    settled.assign(n, kEmpty);
    tentative.assign(n, kEmpty);
    pred.assign(n, kNoNode);
    fringe.clear();
  }
};

struct Scratch {
  std::array<Side, 2> sides;  // forward, backward
  bool held = false;
};

thread_local Scratch tl_scratch;

// Holds the thread's scratch for one call.
class ScratchHold {
 public:
  ScratchHold() : s_(tl_scratch) {
    // A nested call on the same thread would wipe the arrays of the search still running, so a
    // second hold fails here before it touches the flag.
    if (s_.held) qvx::internal_failure("bidirectional Dijkstra scratch already in use");
    s_.held = true;
  }
  ~ScratchHold() { s_.held = false; }
  // A copy's destructor would clear the flag while the first hold is still in use.
  ScratchHold(const ScratchHold&) = delete;
  ScratchHold& operator=(const ScratchHold&) = delete;
  Scratch& operator*() const noexcept { return s_; }

 private:
  Scratch& s_;
};

}  // namespace

BidirectionalOutcome multigraph_bidirectional_dijkstra(const qvx_classes::MultiGraph& g,
                                                       const qvx_classes::IntAdjRows& rows, std::uint64_t source,
                                                       std::uint64_t target, std::string_view weight) {
  using Kind = BidirectionalOutcome::Kind;
  const std::uint64_t n = g.node_count();
  // With n below kNoNode, each position fits in 32 bits and no real node equals the sentinel.
  if (source >= n || target >= n || rows.size() < n || n >= kNoNode)
    qvx::internal_failure("search positions within the rows");
  ScratchHold hold;
  Scratch& sc = *hold;
  for (Side& side : sc.sides) side.reset(n);
  BidirectionalOutcome out;

  const auto s = static_cast<std::uint32_t>(source);
  const auto t = static_cast<std::uint32_t>(target);
  sc.sides[0].tentative[s] = 0.0;
  sc.sides[1].tentative[t] = 0.0;
  sc.sides[0].fringe.push({0.0, 0, s});
  sc.sides[1].fringe.push({0.0, 1, t});
  // The two seeds took counters 0 and 1, so numbering from 2 keeps entries unique across both
  // fringes.
  std::uint64_t counter = 2;
  int dir = 1;  // the last expanded direction: backward, so forward goes first
  std::uint32_t meet = kNoNode;
  double best = kEmpty;
  bool met = false;

  while (!met) {
    if (sc.sides[0].fringe.empty() || sc.sides[1].fringe.empty()) return out;  // no path
    dir = 1 - dir;
    Side& mine = sc.sides[dir];
    const Side& other = sc.sides[1 - dir];
    const auto top = mine.fringe.pop();
    if (!top) qvx::internal_failure("fringe checked non-empty");
    const double d = top->distance;
    const std::uint32_t v = top->node;
    // A node is pushed again whenever its distance improves, so later pops of it are stale. A
    // stale pop still uses up this direction's turn.
    if (mine.settled[v] != kEmpty) continue;
    mine.settled[v] = d;
    // The node settled twice need not lie on the best path. With s-m 5, m-t 5, s-a 3, a-b 3 and
    // b-t 3, m is settled by both at total 10, but meet is already b with best 9.
    if (other.settled[v] != kEmpty) {
      if (meet == kNoNode) qvx::internal_failure("meet node set before fringes overlap");
      met = true;
      break;
    }
    for (const std::uint64_t w64 : rows[v]) {
      if (w64 >= n) qvx::internal_failure("row entries within the node count");
      const auto w = static_cast<std::uint32_t>(w64);
      const auto step = qvx_classes::multigraph_min_edge_weight_dense(g, v, w, weight);
      if (!step || step->use == qvx::runtime::WeightUse::Blocked) continue;
      if (step->use == qvx::runtime::WeightUse::Unusable) {
        out.kind = Kind::Unusable;
        out.unusable = UnusableEdge{v, w};
        return out;
      }
      const double cand = step->value + d;
      if (mine.settled[w] != kEmpty) {
        // With non-negative steps a settled distance is at most d, so a smaller candidate reveals
        // a negative weight: w settled at 0, d = 2 and step -3 give -1.
        if (cand < mine.settled[w]) {
          out.kind = Kind::Contradictory;
          return out;
        }
        continue;
      }
      if (mine.tentative[w] != kEmpty && mine.tentative[w] <= cand) continue;
      mine.tentative[w] = cand;
      mine.pred[w] = v;
      mine.fringe.push({cand, counter++, w});
      // Tentative values stay in place after settling, so this catches nodes the other side has
      // merely reached as well as those it has settled.
      if (other.tentative[w] != kEmpty) {
        const double total = cand + other.tentative[w];
        if (meet == kNoNode || total < best) {
          meet = w;
          best = total;
        }
      }
    }
  }
  if (meet == kNoNode || best == kEmpty) qvx::internal_failure("final distance set with meet node");

  // Forward predecessors back to the source, reversed; then backward ones on to the target.
  for (std::uint32_t x = meet; x != kNoNode; x = sc.sides[0].pred[x]) out.nodes.push_back(x);
  std::reverse(out.nodes.begin(), out.nodes.end());
  // Starts one past meet, which the forward chain already added. With chains 4, 0 and 4, 9 the
  // result is 0, 4, 9.
  for (std::uint32_t x = sc.sides[1].pred[meet]; x != kNoNode; x = sc.sides[1].pred[x]) out.nodes.push_back(x);
  PathLength length;
  length.value = best;
  // The search kept float distances only, so the exact integer sum has to be gathered from the
  // weights again.
  for (std::size_t i = 1; i < out.nodes.size(); ++i) {
    const auto w = qvx_classes::multigraph_min_edge_weight_dense(g, out.nodes[i - 1], out.nodes[i], weight);
    if (!w) {
      length.integral = false;
      break;
    }
    length.add_exact(*w);
  }
  out.kind = Kind::Path;
  out.distance = best;
  out.integral = length.float_is_exact();
  return out;
}

}  // namespace qvx::algo
