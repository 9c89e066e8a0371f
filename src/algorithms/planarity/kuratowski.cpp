// Kuratowski subgraphs by edge deletion. The deletion visits nodes in node order and each node's row
// as it stands then; removing an edge keeps every other row's order and putting one back appends
// it, so the first visits of the edges come in a fixed order (each edge from its endpoint earlier in
// node order, rows in their initial order) and the answers can all be found before the visits are
// replayed. The kept edges are found one boundary search at a time, on small blocks, and an edge
// on a path of degree-2 nodes with a kept edge is kept without a test, so that a long subdivision
// costs a search per branch path.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

enum class Fate : std::uint8_t { Open, Removed, Kept };

// The greedy deletion over a fixed edge order: edge i is kept exactly when the kept edges and every
// open edge after i form a planar graph. With the edges still open taken in order, that rest only
// shrinks as i grows, so the next kept edge is the last open one whose rest with it is non-planar:
// a monotone boundary, found by probes galloping from both ends of the open edges. Each probe tests
// the blocks of its graph that may be non-planar, with trees pruned and degree-2 paths contracted
// (both keep planarity), and a non-planar probe removes at once every edge outside its non-planar
// blocks, which shrinks the working graph to about the witness after the first few probes.
class DeletionSearch {
 public:
  DeletionSearch(std::uint64_t n, const std::vector<qvx_classes::DensePair>& edges, LrPlanarityState& state)
      : n_(n), edges_(edges), state_(state), fate_(edges.size(), Fate::Open), degree_(n, 0), start_(n + 1, 0),
        local_(n, kLrNone) {
    for (const auto& e : edges_) {
      ++start_[e.u + 1];
      ++start_[e.v + 1];
    }
    for (std::uint64_t v = 0; v < n_; ++v) start_[v + 1] += start_[v];
    incident_.resize(start_[n_]);
    std::vector<std::uint64_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint64_t i = 0; i < edges_.size(); ++i) {
      incident_[fill[edges_[i].u]++] = static_cast<LrId>(i);
      incident_[fill[edges_[i].v]++] = static_cast<LrId>(i);
    }
    for (std::uint64_t v = 0; v < n_; ++v) degree_[v] = start_[v + 1] - start_[v];
  }

  // Requires every edge together non-planar.
  void run() {
    const std::uint64_t m = edges_.size();
    open_.resize(m);
    for (std::uint64_t q = 0; q < m; ++q) open_[q] = static_cast<LrId>(q);
    for (std::uint64_t p = 0; p < m; ++p) {
      if (fate_[p] != Fate::Open) continue;
      chain_through(p);
      bool beside_kept = false;
      for (const LrId c : chain_) beside_kept = beside_kept || fate_[c] == Fate::Kept;
      if (beside_kept) {
        keep_chain();
        continue;
      }
      // The open edges from p on: the last round's list less what was settled since.
      std::uint64_t still = 0;
      for (const LrId q : open_)
        if (q >= p && fate_[q] == Fate::Open) open_[still++] = q;
      open_.resize(still);
      const std::uint64_t cut = boundary();
      // Every open edge before the boundary is removed; the one at it is kept, or, when the kept
      // edges alone are non-planar, there is none and the search is over.
      for (std::uint64_t k = 0; k < cut; ++k)
        if (fate_[open_[k]] == Fate::Open) remove(open_[k]);
      if (cut == open_.size()) return;
      p = open_[cut];
      if (fate_[p] != Fate::Open) qvx::internal_failure("kuratowski_subgraph: boundary edge already settled");
      chain_through(p);
      keep_chain();
    }
  }

  bool kept(std::uint64_t i) const { return fate_[i] == Fate::Kept; }

 private:
  // The last position k of open_ whose rest (the kept edges and the open ones from open_[k] on) is
  // non-planar, or open_.size() when the kept edges alone are. The rest at 0 is the working graph,
  // non-planar. Forward probes step from the last non-planar position, starting at the step that
  // found the last boundary (kept edges tend to come at similar gaps); backward ones step from the
  // first planar position, each side doubling its step while its answers repeat. Backward probes are
  // cheap near the end but rarely needed away from it, so they spend at most a quarter of what the
  // forward ones have spent (in edges tested).
  std::uint64_t boundary() {
    const std::uint64_t len = open_.size();
    std::uint64_t lo = 0, hi = len + 1;  // rest(lo) non-planar; rest(hi) planar when hi <= len
    std::uint64_t ahead = std::max<std::uint64_t>(1, last_gap_ / 4), back = 1, spent_ahead = 0, spent_back = 0;
    while (hi - lo > 1) {
      const bool forward = spent_back * 4 >= spent_ahead;
      const std::uint64_t k = forward ? std::min(lo + ahead, hi - 1) : (hi - lo > back ? hi - back : lo + 1);
      (forward ? spent_ahead : spent_back) += kept_ids_.size() + (len - k) + 1;
      if (!planar_from(k)) {
        lo = k;
        if (forward) ahead *= 2;
        else back = std::max<std::uint64_t>(1, back / 2);
      } else {
        hi = k;
        if (forward) ahead = std::max<std::uint64_t>(1, ahead / 2);
        else back *= 2;
      }
    }
    last_gap_ = lo;
    if (lo < len) rest_planar_ = true;
    return lo;
  }

  // Removing any edge of a path whose inner nodes have degree 2 leaves the rest of the path hanging,
  // which does not change planarity: every edge of the path gets the same answer, and once one is
  // kept the others are kept whenever they come (the graph only shrinks).
  void chain_through(std::uint64_t first) {
    chain_.assign(1, static_cast<LrId>(first));
    const std::uint64_t ends[2] = {edges_[first].v, edges_[first].u};
    for (const std::uint64_t end : ends) {
      std::uint64_t x = end, via = first;
      while (degree_[x] == 2) {
        std::uint64_t next = via;
        for (std::uint64_t k = start_[x]; k < start_[x + 1]; ++k) {
          const LrId e = incident_[k];
          if (e != via && fate_[e] != Fate::Removed) next = e;
        }
        if (next == first) return;  // a cycle: walked all round
        chain_.push_back(static_cast<LrId>(next));
        x = edges_[next].u == x ? edges_[next].v : edges_[next].u;
        via = next;
      }
    }
  }

  void keep_chain() {
    for (const LrId c : chain_)
      if (fate_[c] != Fate::Kept) {
        fate_[c] = Fate::Kept;
        kept_ids_.push_back(c);
      }
  }

  void remove(std::uint64_t i) {
    fate_[i] = Fate::Removed;
    --degree_[edges_[i].u];
    --degree_[edges_[i].v];
  }

  // Whether the kept edges and the open ones from open_[k] on form a planar graph. The probe is
  // planar when each of its blocks is; once a boundary was found, the open edges after it without
  // the kept ones are known planar, so only the blocks holding a kept edge need a test. A non-planar
  // probe settles every edge outside its non-planar blocks as removed: in any later working graph
  // (all inside the probe) such an edge lies in a planar block, so removing it changes no answer.
  bool planar_from(std::uint64_t k) {
    probe_.assign(kept_ids_.begin(), kept_ids_.end());
    for (std::uint64_t j = k; j < open_.size(); ++j)
      if (fate_[open_[j]] == Fate::Open) probe_.push_back(open_[j]);
    load_probe();
    split_blocks();
    // Blocks with a kept edge first: they are small, and they alone when the rest is known planar.
    verdict_.assign(block_count_, Verdict::Unknown);
    bool planar = true;
    for (int pass = 0; pass < 2 && planar; ++pass) {
      if (pass == 1 && rest_planar_) break;
      for (std::uint64_t c = 0; c < block_count_ && planar; ++c) {
        if (holds_kept(c) != (pass == 0)) continue;
        verdict_[c] = block_planar(c) ? Verdict::Planar : Verdict::NonPlanar;
        planar = verdict_[c] == Verdict::Planar;
      }
    }
    if (planar) return true;
    for (const LrId i : pruned_)
      if (fate_[probe_[i]] == Fate::Open) remove(probe_[i]);
    for (std::uint64_t c = 0; c < block_count_; ++c) {
      const bool known_planar =
          verdict_[c] == Verdict::Planar || (verdict_[c] == Verdict::Unknown && rest_planar_ && !holds_kept(c));
      if (!known_planar) continue;
      for (std::uint64_t r = block_start_[c]; r < block_start_[c + 1]; ++r)
        if (fate_[probe_[block_edges_[r]]] == Fate::Open) remove(probe_[block_edges_[r]]);
    }
    return false;
  }

  // probe_ on dense local node ids in CSR form, with the trees peeled off (their edges into pruned_,
  // as positions in probe_): planarity lives in the rest.
  void load_probe() {
    pruned_.clear();
    nodes_.clear();
    for (const LrId e : probe_)
      for (const std::uint64_t x : {edges_[e].u, edges_[e].v})
        if (local_[x] == kLrNone) {
          local_[x] = static_cast<LrId>(nodes_.size());
          nodes_.push_back(x);
        }
    const std::uint64_t count = nodes_.size();
    ends_.resize(probe_.size());
    for (std::uint64_t i = 0; i < probe_.size(); ++i)
      ends_[i] = {local_[edges_[probe_[i]].u], local_[edges_[probe_[i]].v]};
    for (const std::uint64_t x : nodes_) local_[x] = kLrNone;
    row_start_.assign(count + 1, 0);
    for (const auto& e : ends_) {
      ++row_start_[e.u + 1];
      ++row_start_[e.v + 1];
    }
    for (std::uint64_t x = 0; x < count; ++x) row_start_[x + 1] += row_start_[x];
    row_.resize(row_start_[count]);
    fill_.assign(row_start_.begin(), row_start_.end() - 1);
    for (std::uint64_t i = 0; i < ends_.size(); ++i) {
      row_[fill_[ends_[i].u]++] = static_cast<LrId>(i);
      row_[fill_[ends_[i].v]++] = static_cast<LrId>(i);
    }
    live_deg_.resize(count);
    for (std::uint64_t x = 0; x < count; ++x) live_deg_[x] = row_start_[x + 1] - row_start_[x];
    dead_.assign(probe_.size(), 0);
    queue_.clear();
    for (std::uint64_t x = 0; x < count; ++x)
      if (live_deg_[x] <= 1) queue_.push_back(static_cast<LrId>(x));
    while (!queue_.empty()) {
      const std::uint64_t x = queue_.back();
      queue_.pop_back();
      if (live_deg_[x] != 1) continue;
      for (std::uint64_t r = row_start_[x]; r < row_start_[x + 1]; ++r) {
        const std::uint64_t i = row_[r];
        if (dead_[i]) continue;
        dead_[i] = 1;
        pruned_.push_back(static_cast<LrId>(i));
        --live_deg_[x];
        const std::uint64_t y = other(i, x);
        if (--live_deg_[y] == 1) queue_.push_back(static_cast<LrId>(y));
      }
    }
  }

  std::uint64_t other(std::uint64_t i, std::uint64_t x) const { return ends_[i].u == x ? ends_[i].v : ends_[i].u; }

  // The biconnected blocks of the live edges (Tarjan's edge stack, on an explicit stack), as lists
  // of probe positions in block_edges_, block c at block_start_[c] .. block_start_[c + 1] - 1.
  void split_blocks() {
    const std::uint64_t count = nodes_.size();
    disc_.assign(count, kLrNone);
    low_.resize(count);
    block_of_.assign(probe_.size(), kLrNone);
    edge_stack_.clear();
    block_count_ = 0;
    LrId clock = 0;
    for (std::uint64_t root = 0; root < count; ++root) {
      if (disc_[root] != kLrNone || live_deg_[root] == 0) continue;
      disc_[root] = low_[root] = clock++;
      dfs_.assign(1, {static_cast<LrId>(root), kLrNone, row_start_[root]});
      while (!dfs_.empty()) {
        Frame& f = dfs_.back();
        const std::uint64_t v = f.node;
        bool descended = false;
        while (f.cursor < row_start_[v + 1]) {
          const LrId i = row_[f.cursor++];
          if (dead_[i] || i == f.via) continue;
          const std::uint64_t w = other(i, v);
          if (disc_[w] == kLrNone) {
            edge_stack_.push_back(i);
            disc_[w] = low_[w] = clock++;
            dfs_.push_back({static_cast<LrId>(w), i, row_start_[w]});
            descended = true;
            break;
          }
          if (disc_[w] < disc_[v]) {
            edge_stack_.push_back(i);
            low_[v] = std::min(low_[v], disc_[w]);
          }
        }
        if (descended) continue;
        const LrId via = f.via;
        dfs_.pop_back();
        if (dfs_.empty()) break;
        const std::uint64_t u = dfs_.back().node;
        low_[u] = std::min(low_[u], low_[v]);
        if (low_[v] >= disc_[u]) {
          // u separates v's subtree: the edges stacked since the tree edge into v form one block.
          LrId e;
          do {
            e = edge_stack_.back();
            edge_stack_.pop_back();
            block_of_[e] = static_cast<LrId>(block_count_);
          } while (e != via);
          ++block_count_;
        }
      }
    }
    block_start_.assign(block_count_ + 1, 0);
    for (std::uint64_t i = 0; i < probe_.size(); ++i)
      if (block_of_[i] != kLrNone) ++block_start_[block_of_[i] + 1];
    for (std::uint64_t c = 0; c < block_count_; ++c) block_start_[c + 1] += block_start_[c];
    block_edges_.resize(block_start_[block_count_]);
    fill_.assign(block_start_.begin(), block_start_.end() - 1);
    for (std::uint64_t i = 0; i < probe_.size(); ++i)
      if (block_of_[i] != kLrNone) block_edges_[fill_[block_of_[i]]++] = static_cast<LrId>(i);
  }

  bool holds_kept(std::uint64_t c) const {
    for (std::uint64_t r = block_start_[c]; r < block_start_[c + 1]; ++r)
      if (fate_[probe_[block_edges_[r]]] == Fate::Kept) return true;
    return false;
  }

  // The left-right test on one block with its degree-2 paths contracted to one edge between their
  // branch ends (degrees within the block; a bare cycle has none and is planar). Repeated pairs and
  // loops from the contraction are skipped by the adjacency.
  bool block_planar(std::uint64_t c) {
    const std::uint64_t first = block_start_[c], size = block_start_[c + 1] - first;
    if (size < 9) return true;  // K3,3 has nine edges, K5 ten
    block_nodes_.clear();
    if (block_id_.size() < nodes_.size()) block_id_.resize(nodes_.size(), kLrNone);
    for (std::uint64_t r = first; r < first + size; ++r)
      for (const std::uint64_t x : {ends_[block_edges_[r]].u, ends_[block_edges_[r]].v})
        if (block_id_[x] == kLrNone) {
          block_id_[x] = static_cast<LrId>(block_nodes_.size());
          block_nodes_.push_back(static_cast<LrId>(x));
        }
    const std::uint64_t count = block_nodes_.size();
    block_ends_.resize(size);
    for (std::uint64_t r = 0; r < size; ++r) {
      const auto& e = ends_[block_edges_[first + r]];
      block_ends_[r] = {block_id_[e.u], block_id_[e.v]};
    }
    for (const LrId x : block_nodes_) block_id_[x] = kLrNone;
    brow_start_.assign(count + 1, 0);
    for (const auto& e : block_ends_) {
      ++brow_start_[e.u + 1];
      ++brow_start_[e.v + 1];
    }
    for (std::uint64_t x = 0; x < count; ++x) brow_start_[x + 1] += brow_start_[x];
    brow_.resize(brow_start_[count]);
    fill_.assign(brow_start_.begin(), brow_start_.end() - 1);
    for (std::uint64_t r = 0; r < size; ++r) {
      brow_[fill_[block_ends_[r].u]++] = static_cast<LrId>(r);
      brow_[fill_[block_ends_[r].v]++] = static_cast<LrId>(r);
    }
    auto across = [&](std::uint64_t r, std::uint64_t x) {
      return block_ends_[r].u == x ? block_ends_[r].v : block_ends_[r].u;
    };
    branch_.assign(count, kLrNone);
    std::uint64_t branches = 0;
    for (std::uint64_t x = 0; x < count; ++x)
      if (brow_start_[x + 1] - brow_start_[x] > 2) branch_[x] = static_cast<LrId>(branches++);
    if (branches < 5) return true;
    pairs_.clear();
    for (std::uint64_t x = 0; x < count; ++x) {
      if (branch_[x] == kLrNone) continue;
      for (std::uint64_t s = brow_start_[x]; s < brow_start_[x + 1]; ++s) {
        std::uint64_t r = brow_[s], at = across(r, x);
        while (branch_[at] == kLrNone) {
          // A degree-2 node: leave by its other edge.
          const std::uint64_t a = brow_[brow_start_[at]], b = brow_[brow_start_[at] + 1];
          r = a == r ? b : a;
          at = across(r, at);
        }
        if (branch_[x] < branch_[at]) pairs_.push_back({branch_[x], branch_[at]});
      }
    }
    state_.adjacency().assign(branches, pairs_);
    if (state_.adjacency().edge_count() > 3 * branches - 6) return false;
    state_.reset();
    return state_.orient_and_test();
  }

  enum class Verdict : std::uint8_t { Unknown, Planar, NonPlanar };
  struct Frame {
    LrId node, via;
    std::uint64_t cursor;
  };

  std::uint64_t n_;
  const std::vector<qvx_classes::DensePair>& edges_;
  LrPlanarityState& state_;
  std::vector<Fate> fate_;
  std::vector<std::uint64_t> degree_, start_;
  std::vector<LrId> incident_, chain_, open_, kept_ids_, probe_, pruned_;
  std::uint64_t last_gap_ = 1;
  // Set once a boundary is found: the open edges after it form a planar graph.
  bool rest_planar_ = false;
  // Scratch of the probes, kept between them for its capacity.
  std::vector<LrId> local_, nodes_, row_start_, row_, fill_, live_deg_, queue_, branch_;
  std::vector<LrId> disc_, low_, block_of_, edge_stack_, block_start_, block_edges_;
  std::vector<LrId> block_id_, block_nodes_, brow_start_, brow_;
  std::vector<Frame> dfs_;
  std::vector<Verdict> verdict_;
  std::uint64_t block_count_ = 0;
  std::vector<std::uint8_t> dead_;
  std::vector<qvx_classes::DensePair> pairs_, ends_, block_ends_;
};

}  // namespace

std::optional<qvx_classes::Graph> kuratowski_subgraph_kernel(const qvx_classes::Graph& g) {
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  if (is_planar_lr_kernel(g, state, pairs)) return std::nullopt;
  const qvx_classes::NodeTable& table = g.node_table();
  const auto& rows = g.adj_indices();
  std::vector<std::uint64_t> slot_at, rank(table.slot_count(), 0);
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) {
      rank[s] = slot_at.size();
      slot_at.push_back(s);
    }
  const std::uint64_t n = slot_at.size();
  // First visits by rank in node order: a self-loop is removed without changing planarity, and an
  // edge to an earlier node was decided at that node.
  std::vector<qvx_classes::DensePair> first;
  first.reserve(g.edge_count());
  for (std::uint64_t r = 0; r < n; ++r)
    for (const auto t : rows[slot_at[r]])
      if (rank[t] > r) first.push_back({r, rank[t]});
  DeletionSearch search(n, first, state);
  search.run();

  // The replay: a kept edge is added from its earlier end at its first visit; put back, it moved to
  // the end of the later end's row, where its second visit adds it again, in the order of keeping.
  auto name = [&](std::uint64_t r) {
    const auto shown = table.name_in_slot(slot_at[r]);
    if (!shown) qvx::internal_failure("kuratowski_subgraph: live slot without a name");
    return *shown;
  };
  std::vector<std::uint64_t> again_start(n + 1, 0);
  for (std::uint64_t i = 0; i < first.size(); ++i)
    if (search.kept(i)) ++again_start[first[i].v + 1];
  for (std::uint64_t r = 0; r < n; ++r) again_start[r + 1] += again_start[r];
  std::vector<std::uint64_t> again(again_start[n]), fill(again_start.begin(), again_start.end() - 1);
  for (std::uint64_t i = 0; i < first.size(); ++i)
    if (search.kept(i)) again[fill[first[i].v]++] = first[i].u;
  qvx_classes::Graph found(g.mode());
  std::uint64_t next = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    const std::string_view u = name(r);
    for (const auto t : rows[slot_at[r]]) {
      if (rank[t] <= r) continue;
      if (first[next].v != rank[t]) qvx::internal_failure("kuratowski_subgraph: replay out of step");
      if (search.kept(next)) found.add_edge(u, name(rank[t]), {});
      ++next;
    }
    for (std::uint64_t k = again_start[r]; k < again_start[r + 1]; ++k) found.add_edge(u, name(again[k]), {});
  }
  return found;
}

std::optional<qvx_classes::Graph> kuratowski_subgraph_retest_kernel(const qvx_classes::Graph& g) {
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  if (is_planar_lr_kernel(g, state, pairs)) return std::nullopt;
  // Same slots, row orders and edge order as g: the rows at each snapshot decide the subdivision.
  qvx_classes::Graph work = g.clone();
  qvx_classes::Graph found(g.mode());
  const std::vector<std::string_view> views = work.nodes();
  const std::vector<std::string> names(views.begin(), views.end());
  std::vector<std::string> row;
  for (const std::string& u : names) {
    const auto members = work.neighbors(u);
    if (!members) continue;
    row.assign(members->begin(), members->end());
    for (const std::string& v : row) {
      if (!work.has_edge(u, v)) continue;
      work.remove_edge(u, v);
      if (is_planar_lr_kernel(work, state, pairs)) {
        work.add_edge(u, v, {});
        found.add_edge(u, v, {});
      }
    }
  }
  return found;
}

}  // namespace qvx::algo
