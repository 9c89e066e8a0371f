// Louvain levels: local moves over one level graph in the interpreter's shuffle order, the
// aggregation into the next level graph, and the resumable run that strings levels together.
// Every float operation is the one the package's Python layer performs, in its order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "algorithms/community/community.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::community {

namespace {

double square(double x) { return std::pow(x, 2.0); }

// True for 0 and NaN, and also for values whose square leaves the double range: 1e-200 squares to
// 0 and 1e200 to infinity.
bool unusable_square(double x) {
  const double s = square(x);
  return s == 0.0 || !std::isfinite(s);
}

// Assignments met at the start of the passes of one level, compared whole.
class SeenAssignments {
 public:
  // Whether `comm` was seen; remembers it otherwise.
  bool check_and_add(const std::vector<std::uint32_t>& comm) {
    // The hash only narrows down the candidates. The full comparison decides, so two assignments
    // with the same hash cannot end a level early.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint32_t c : comm) h = (h ^ c) * 0x100000001b3ULL;
    auto [lo, hi] = index_.equal_range(h);
    for (auto it = lo; it != hi; ++it)
      if (stored_[it->second] == comm) return true;
    index_.emplace(h, stored_.size());
    stored_.push_back(comm);
    return false;
  }

 private:
  std::unordered_multimap<std::uint64_t, std::size_t> index_;
  std::vector<std::vector<std::uint32_t>> stored_;
};

// Used in two roles: in the neighbour table `comm` holds a neighbour's position, in the per-node
// list it holds a community id.
struct CommunityWeight {
  std::uint32_t comm;
  double weight;
};

}  // namespace

// Every position starts as its own community, then passes move nodes to the neighbouring community
// with the best gain until a pass moves nothing or an assignment repeats. The outcome is left in
// moves_, in the order made, and in inner_, both in positions of the current graph_. m_ and
// resolution_ must be set before the call. Without an rng the nodes are visited in index order.
void LouvainLevels::one_level(qvx::runtime::PythonRandom* rng) {
  const LevelGraph& g = graph_;
  const std::uint64_t n = g.n();
  const bool directed = g.directed();
  const std::span<const LevelWeight> edges = g.edges();

  // `in` stays empty for an undirected graph, where `out` holds the full degrees; each later use
  // of `in` and `tin` is guarded by `directed`.
  std::vector<double> out(n), in;
  {
    auto [o, i] = g.out_in_degrees();
    for (std::uint64_t u = 0; u < n; ++u) out[u] = o[u].value;
    if (directed) {
      in.resize(n);
      for (std::uint64_t u = 0; u < n; ++u) in[u] = i[u].value;
    }
  }
  // These totals change with the moves while `in` stays fixed. They start as a copy because each
  // community starts with a single node.
  std::vector<double> tin = in;

  // Neighbour weights per position, flat; a directed neighbour met in both rows is merged in order
  // of first appearance.
  std::vector<std::uint64_t> nb_off(n + 1, 0);
  std::vector<CommunityWeight> nb;
  std::vector<std::int32_t> slot(n, -1);  // community id -> place in the weight list
  nb.reserve(directed ? edges.size() * 2 : edges.size() * 2);
  for (std::uint64_t u = 0; u < n; ++u) {
    const std::size_t start = nb.size();
    if (!directed) {
      // Loops are left out because their weight moves along with u and does not influence which
      // community is best.
      for (const LevelEntry& x : g.row(u))
        if (x.nbr != u) nb.push_back(CommunityWeight{x.nbr, edges[x.edge].value});
    } else {
      auto take = [&](std::span<const LevelEntry> r) {
        for (const LevelEntry& x : r) {
          if (x.nbr == u) continue;
          const double w = edges[x.edge].value;
          if (slot[x.nbr] < 0) {
            // Slots count from the start of u's own stretch of nb, and -1 means not met yet.
            slot[x.nbr] = static_cast<std::int32_t>(nb.size() - start);
            // Adding 0.0 turns a weight of -0.0 into +0.0, as in a sum that starts from zero.
            nb.push_back(CommunityWeight{x.nbr, w + 0.0});
          } else {
            double& s = nb[start + static_cast<std::size_t>(slot[x.nbr])].weight;
            s = w + s;
          }
        }
      };
      take(g.row(u));
      take(g.in_row(u));
      // Resets just the slots this node used, so the next node finds every slot at -1 without an
      // O(n) clear.
      for (std::size_t k = start; k < nb.size(); ++k) slot[nb[k].comm] = -1;
    }
    nb_off[u + 1] = nb.size();
  }

  const double m = m_;
  // The cost divisor is m^2 for directed and 2m^2 for undirected graphs, the latter because
  // degrees there count each edge from both ends.
  const double dd = directed ? square(m) : square(m) + square(m);
  const double resolution = resolution_;

  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0U);
  // One shuffle per level: all passes reuse this order, and the generator's state carries over to
  // the next level.
  if (rng != nullptr) rng->shuffle(std::span<std::uint32_t>(order));

  std::vector<std::uint32_t> comm(n);
  std::iota(comm.begin(), comm.end(), 0U);
  moves_.clear();
  SeenAssignments seen;
  // What the moves read per community id side by side: its total and its place in the weight list.
  struct CommunityState {
    double tout;
    std::int32_t slot;
  };
  std::vector<CommunityState> cs(n);
  for (std::uint64_t c = 0; c < n; ++c) cs[c] = CommunityState{out[c], -1};
  std::vector<CommunityWeight> list;
  list.reserve(64);
  for (;;) {
    // Passes that only swap nodes back and forth through rounding would never reach moved == 0;
    // meeting an earlier assignment again ends the level instead.
    if (seen.check_and_add(comm)) break;
    std::uint64_t moved = 0;
    for (std::uint64_t at = 0; at < n; ++at) {
      const std::uint32_t u = order[at];
      // The visiting order is random: fetch the rows of the nodes just ahead before they are needed.
      if (at + 8 < n) __builtin_prefetch(&nb_off[order[at + 8]]);
      if (at + 4 < n) {
        const CommunityWeight* ahead = nb.data() + nb_off[order[at + 4]];
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 4);
      }
      if (at + 2 < n) {
        const std::uint32_t ahead = order[at + 2];
        for (std::uint64_t k = nb_off[ahead], e = std::min(nb_off[ahead + 1], k + 8); k < e; ++k)
          __builtin_prefetch(&comm[nb[k].comm]);
      }
      if (at + 1 < n) {
        const std::uint32_t ahead = order[at + 1];
        // comm may still change before that node is visited. A prefetch is just a hint, so a stale
        // address costs time and does not affect the result.
        for (std::uint64_t k = nb_off[ahead], e = std::min(nb_off[ahead + 1], k + 8); k < e; ++k)
          __builtin_prefetch(&cs[comm[nb[k].comm]]);
      }
      const std::uint32_t old = comm[u];
      list.clear();
      // Collects the weight from u to each neighbouring community, in order of first appearance.
      // That order later decides between equal gains.
      for (std::uint64_t k = nb_off[u]; k < nb_off[u + 1]; ++k) {
        const std::uint32_t c = comm[nb[k].comm];
        const double w = nb[k].weight;
        if (cs[c].slot < 0) {
          cs[c].slot = static_cast<std::int32_t>(list.size());
          list.push_back(CommunityWeight{c, w + 0.0});
        } else {
          double& s = list[static_cast<std::size_t>(cs[c].slot)].weight;
          s = w + s;
        }
      }
      // u leaves its community before any cost is computed, so the total of `old` is compared on
      // the same terms as the others, without u's own degree.
      cs[old].tout = cs[old].tout - out[u];
      if (directed) tin[old] = tin[old] - in[u];
      double w_old = 0.0;
      if (cs[old].slot >= 0) {
        w_old = list[static_cast<std::size_t>(cs[old].slot)].weight;
      } else {
        // With no neighbour in its own community, u still gets an entry of weight 0 for it, so
        // staying is among the candidates and the slot is reset with the rest.
        cs[old].slot = static_cast<std::int32_t>(list.size());
        list.push_back(CommunityWeight{old, 0.0});
      }
      // The change in modularity from taking u out of `old`. For one undirected edge of weight 1,
      // m = 1, dd = 2 and resolution 1, node 0 starts alone: its removal is 0, and joining node 1
      // costs 0.5, so the gain is 1 + 0 - 0.5 = 0.5 and it moves.
      const double removal = directed
                                 ? ((cs[old].tout * in[u] + tin[old] * out[u]) * resolution) / dd - w_old / m
                                 : ((cs[old].tout * out[u]) * resolution) / dd - w_old / m;
      double best_gain = 0.0;
      std::uint32_t best = old;
      for (const CommunityWeight& cw : list) {
        const std::uint32_t c = cw.comm;
        const double cost = directed ? ((cs[c].tout * in[u] + tin[c] * out[u]) * resolution) / dd
                                     : ((cs[c].tout * out[u]) * resolution) / dd;
        const double gain = (cw.weight / m + removal) - cost;
        // The strict comparison keeps u where it is unless something gains more than 0, and lets
        // the first of several equal gains win.
        if (gain > best_gain) {
          best_gain = gain;
          best = c;
        }
      }
      // Runs even when u stays, since its degree was subtracted above.
      cs[best].tout = out[u] + cs[best].tout;
      if (directed) tin[best] = in[u] + tin[best];
      for (const CommunityWeight& cw : list) cs[cw.comm].slot = -1;
      if (best != old) {
        comm[u] = best;
        moves_.push_back(LouvainMove{u, old, best});
        ++moved;
      }
    }
    if (moved == 0) break;
  }

  // Communities in ascending id, members ascending, empty ones dropped.
  std::vector<std::uint64_t> count(n, 0);
  // With comm = [2, 2, 0], ids 0 and 2 are in use and become groups 0 and 1, so inner_ is {{2},
  // {0, 1}}. The index in inner_ becomes the position in the next level graph.
  for (std::uint64_t u = 0; u < n; ++u) ++count[comm[u]];
  std::vector<std::int64_t> group(n, -1);
  inner_.clear();
  for (std::uint64_t c = 0; c < n; ++c) {
    if (count[c] == 0) continue;
    group[c] = static_cast<std::int64_t>(inner_.size());
    inner_.emplace_back().reserve(count[c]);
  }
  for (std::uint64_t u = 0; u < n; ++u) inner_[static_cast<std::size_t>(group[comm[u]])].push_back(u);
}

namespace {

// The next level graph: one position per community of `inner`, edges merged per community pair.
LevelGraph aggregate(const LevelGraph& g, const std::vector<std::vector<std::uint64_t>>& inner) {
  const std::uint64_t n = g.n();
  std::vector<std::uint64_t> pos(n, 0);
  for (std::uint64_t c = 0; c < inner.size(); ++c)
    for (std::uint64_t u : inner[c]) pos.at(u) = c;
  LevelGraph next(inner.size(), g.directed(), g.flavour());
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  seen.reserve(g.edges().size());
  const std::span<const LevelWeight> edges = g.edges();
  for (std::uint64_t u = 0; u < n; ++u) {
    for (const LevelEntry& x : g.row(u)) {
      // An undirected edge is in both rows, so it is taken from its lower end. A loop has
      // neighbour u and passes once.
      if (!g.directed() && x.nbr < u) continue;
      const std::uint64_t c1 = pos[u], c2 = pos[x.nbr];
      const std::uint64_t key = g.directed() ? (c1 << 32) | c2 : (std::min(c1, c2) << 32) | std::max(c1, c2);
      const LevelWeight& w = edges[x.edge];
      auto [it, fresh] = seen.try_emplace(key, 0);
      if (fresh) {
        // Edges inside a community get c1 == c2 and become a loop. An inner edge of weight 1 gives
        // a loop of 1, which degrees() counts as 2, so the total degree, and with it m_, carries
        // over to the next level.
        it->second = next.add_edge(c1, c2, w.integral, w.value + 0.0);
      } else {
        LevelWeight& old = next.edge(it->second);
        old = LevelWeight{w.value + old.value, w.integral && old.integral};
      }
    }
  }
  next.finish();
  return next;
}

}  // namespace

// No value means this code declines the graph; a graph without edges is accepted and has its own
// state. Otherwise the run starts with the modularity of the singletons as the baseline for the
// first comparison in resume().
std::optional<LouvainLevels> LouvainLevels::create(LevelGraph graph, double resolution, double threshold) {
  if (graph.flavour() == SumFlavour::Unknown) return std::nullopt;
  LouvainLevels run(std::move(graph));
  run.resolution_ = resolution;
  run.threshold_ = threshold;
  const LevelGraph& g = run.graph_;
  if (g.edges().empty()) {
    run.state_ = LouvainState::NoEdges;
    return run;
  }
  // Below 2^25 every integral degree, community total and product of two stays below 2^53, where
  // doubles equal the interpreter's exact ints.
  double integral_total = -0.0;
  for (const LevelWeight& w : g.edges())
    if (w.integral) integral_total += std::fabs(w.value);
  if (integral_total >= 33554432.0) return std::nullopt;
  const std::vector<LevelWeight> degrees = g.degrees();
  // Directed degrees add out and in sums, so half of their total is the total weight there as
  // well.
  run.m_ = interpreter_sum(degrees, g.flavour()).value * 0.5;
  const double d = g.directed() ? interpreter_sum(g.out_in_degrees().first, g.flavour()).value : run.m_ + run.m_;
  // The interpreter would divide by zero (or lose the value) here: its own code runs and raises.
  if (unusable_square(d) || unusable_square(run.m_)) return std::nullopt;
  std::vector<std::vector<std::uint64_t>> singletons(g.n());
  for (std::uint64_t u = 0; u < g.n(); ++u) singletons[u].push_back(u);
  run.modularity_ = g.modularity(singletons, resolution);
  run.state_ = LouvainState::FirstLevel;
  return run;
}

// True means moves_ holds a new level, false that the run is over, and further calls keep
// returning false. A graph without edges reports one level with no moves, and the first level is
// reported even if nothing moved.
bool LouvainLevels::resume(qvx::runtime::PythonRandom* rng) {
  switch (state_) {
    case LouvainState::NoEdges:
      moves_.clear();
      state_ = LouvainState::Exhausted;
      return true;
    case LouvainState::FirstLevel:
      one_level(rng);
      state_ = LouvainState::NextLevel;
      return true;
    case LouvainState::NextLevel: {
      // inner_ still refers to positions of graph_ here, so the modularity has to be taken before
      // aggregate() replaces the graph. A gain equal to the threshold already stops the run.
      const double now = graph_.modularity(inner_, resolution_);
      if (threshold_ >= now - modularity_) {
        state_ = LouvainState::Exhausted;
        return false;
      }
      modularity_ = now;
      graph_ = aggregate(graph_, inner_);
      one_level(rng);
      // A later level without moves is not reported, unlike an empty first one.
      if (moves_.empty()) {
        state_ = LouvainState::Exhausted;
        return false;
      }
      return true;
    }
    case LouvainState::Exhausted:
      break;
  }
  return false;
}

// No value means the graph was declined. Each inner list uses the positions of its own level's
// graph, so from the second level on they are community indices of the level before.
std::optional<std::vector<std::vector<LouvainMove>>> louvain_level_moves(LevelGraph graph,
                                                                        std::optional<std::uint64_t> max_level,
                                                                        double resolution, double threshold,
                                                                        qvx::runtime::PythonRandom* rng) {
  std::optional<LouvainLevels> run = LouvainLevels::create(std::move(graph), resolution, threshold);
  if (!run) return std::nullopt;
  // 0 stands for no limit, so a requested maximum of 0 is raised to 1. The limit is tested before
  // resume(), so the rng is not shuffled for a level that would be dropped.
  const std::uint64_t limit = max_level ? std::max<std::uint64_t>(*max_level, 1) : 0;
  std::vector<std::vector<LouvainMove>> levels;
  while ((limit == 0 || levels.size() < limit) && run->resume(rng)) levels.push_back(run->moves());
  return levels;
}

}  // namespace qvx::algo::community
