// The triad census over adjacent pairs, the triples with an arc, and the type of three given nodes.
// The census's code table is derived from the same classification that names three given nodes,
// so the two agree for every arc pattern by construction.

#include <algorithm>
#include <iterator>
#include <limits>
#include <span>

#include "algorithms/structure/detail.hpp"
#include "algorithms/structure/mixing.hpp"

namespace qvx::algo {

// Indexed by the result of classify, so the order here and the numbers returned there must change
// together.
const std::array<std::string_view, 16> kTriadNames = {"003",  "012",  "102",  "021D", "021U", "021C",
                                                      "111D", "111U", "030T", "030C", "201",  "120D",
                                                      "120U", "120C", "210",  "300"};
// Indexed by the result of dyad_code. The digits count the mutual, asymmetric and unconnected
// pairs of a triple, so they add up to 3.
const std::array<std::string_view, 9> kDyadCodes = {"012", "021", "030", "102", "111",
                                                    "120", "201", "210", "300"};

namespace {

// arc[a][b]: whether position a points to position b, for the positions 0, 1, 2 of a triple.
using Arcs3 = std::array<std::array<bool, 3>, 3>;

// Counts the mutual and asymmetric pairs first, which settles most of the type, and looks at arc
// directions only where several types share the same counts. The result is an index into
// kTriadNames.
constexpr std::uint8_t classify(const Arcs3& arc) {
  int mutual = 0, asym = 0;
  constexpr std::array<std::pair<int, int>, 3> dyads{{{0, 1}, {0, 2}, {1, 2}}};
  for (auto [p, q] : dyads) {
    if (arc[p][q] && arc[q][p]) ++mutual;
    else if (arc[p][q] || arc[q][p]) ++asym;
  }
  // The asymmetric arcs as (tail, head), and the mutual pairs, in dyad order.
  std::array<std::pair<int, int>, 3> tails{};
  std::array<std::pair<int, int>, 3> pairs{};
  int nt = 0, np = 0;
  for (auto [p, q] : dyads) {
    if (arc[p][q] && arc[q][p]) pairs[np++] = {p, q};
    else if (arc[p][q]) tails[nt++] = {p, q};
    else if (arc[q][p]) tails[nt++] = {q, p};
  }
  if (mutual == 0) {
    if (asym == 0) return 0;
    if (asym == 1) return 1;
    if (asym == 2) {
      if (tails[0].first == tails[1].first) return 3;    // 021D
      if (tails[0].second == tails[1].second) return 4;  // 021U
      return 5;                                          // 021C
    }
    // Three asymmetric arcs form a cycle in one of two directions; every other orientation is
    // transitive.
    const bool cycle = (arc[0][1] && arc[1][2] && arc[2][0]) || (arc[0][2] && arc[2][1] && arc[1][0]);
    return cycle ? 9 : 8;
  }
  if (mutual == 1) {
    if (asym == 0) return 2;
    // The positions add up to 3, so y is the one outside the mutual pair: for the pair 0 and 2, y
    // = 1.
    const int x = pairs[0].first, z = pairs[0].second, y = 3 - x - z;
    if (asym == 1) return tails[0].first == y ? 6 : 7;  // 111D : 111U
    if (arc[x][y] && arc[z][y]) return 12;               // 120U
    if (arc[y][x] && arc[y][z]) return 11;               // 120D
    return 13;                                           // 120C
  }
  if (mutual == 2) return asym == 0 ? 10 : 14;
  return 15;
}

// Bits 1 and 2 stand for v -> u and u -> v, 4 and 8 for v -> w and w -> v, 16 and 32 for u -> w
// and w -> u. The census packs its codes in this same layout. Code 5 is v -> u with v -> w: both
// arcs share a tail, which gives index 3, 021D.
constexpr std::array<std::uint8_t, 64> make_code_table() {
  std::array<std::uint8_t, 64> table{};
  for (int code = 0; code < 64; ++code) {
    Arcs3 arc{};
    // Positions 0, 1, 2 are v, u, w.
    arc[0][1] = code & 1;
    arc[1][0] = code & 2;
    arc[0][2] = code & 4;
    arc[2][0] = code & 8;
    arc[1][2] = code & 16;
    arc[2][1] = code & 32;
    table[code] = classify(arc);
  }
  return table;
}

constexpr std::array<std::uint8_t, 64> kCodeTable = make_code_table();

// (mutual, asymmetric) dyad counts to the index of their dyad code; 255 for none.
std::uint8_t dyad_code(int mutual, int asym) {
  // At most three pairs exist, so asym stays below 4 and no two combinations share a key: one
  // mutual and one asymmetric pair give 5, index 4, "111".
  switch (mutual * 4 + asym) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 8: return 6;
    case 9: return 7;
    case 12: return 8;
    default: return 255;
  }
}

// Compressed rows of one relation, each row ascending.
struct Rows {
  // Holds one entry more than there are rows; row x runs from offsets[x] up to, but not including,
  // offsets[x + 1].
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> operator[](std::uint64_t x) const {
    return std::span<const std::uint32_t>(targets).subspan(offsets[x], offsets[x + 1] - offsets[x]);
  }
};

// Successors, predecessors and their union, without self-loops, each row ascending.
struct TriadRows {
  Rows succ, pred, nbrs;
};

TriadRows triad_rows(const qvx_classes::DiGraph& g, std::uint64_t n) {
  // Node indices are stored in 32 bits, and the largest 32-bit value must stay free because
  // Relations uses it as its unset mark.
  if (n >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("node count fits in u32");
  TriadRows r;
  r.succ.offsets.assign(n + 1, 0);
  r.pred.offsets.assign(n + 1, 0);
  for (std::uint64_t x = 0; x < n; ++x)
    for (std::uint64_t y : structure_detail::succ_of(g, x))
      if (y != x) {
        // Counted one place ahead, so the running sum below turns the counts into row starts.
        ++r.succ.offsets[x + 1];
        ++r.pred.offsets[y + 1];
      }
  for (std::uint64_t x = 0; x < n; ++x) {
    r.succ.offsets[x + 1] += r.succ.offsets[x];
    r.pred.offsets[x + 1] += r.pred.offsets[x];
  }
  r.succ.targets.resize(r.succ.offsets[n]);
  r.pred.targets.resize(r.pred.offsets[n]);
  {
    // Write cursors, one per row; the offsets themselves must stay unchanged for reading the rows
    // later.
    std::vector<std::uint64_t> fs(r.succ.offsets.begin(), r.succ.offsets.end() - 1);
    std::vector<std::uint64_t> fp(r.pred.offsets.begin(), r.pred.offsets.end() - 1);
    // Sources ascending fill every predecessor row in ascending order.
    for (std::uint64_t x = 0; x < n; ++x)
      for (std::uint64_t y : structure_detail::succ_of(g, x))
        if (y != x) {
          r.succ.targets[fs[x]++] = static_cast<std::uint32_t>(y);
          r.pred.targets[fp[y]++] = static_cast<std::uint32_t>(x);
        }
  }
  r.nbrs.offsets.assign(n + 1, 0);
  r.nbrs.targets.reserve(r.succ.targets.size() + r.pred.targets.size());
  for (std::uint64_t x = 0; x < n; ++x) {
    auto row = r.succ.targets.begin() + static_cast<std::ptrdiff_t>(r.succ.offsets[x]);
    // Successors arrive in the store's order, while set_union needs both inputs ascending. A node
    // in both rows enters the union once: successors 2, 5 and predecessors 2, 3 give 2, 3, 5.
    std::sort(row, r.succ.targets.begin() + static_cast<std::ptrdiff_t>(r.succ.offsets[x + 1]));
    const auto s = r.succ[x], p = r.pred[x];
    std::set_union(s.begin(), s.end(), p.begin(), p.end(), std::back_inserter(r.nbrs.targets));
    r.nbrs.offsets[x + 1] = r.nbrs.targets.size();
  }
  return r;
}

// For one node: the relation of every neighbour to it (1: node -> x, 2: x -> node), stamped.
class Relations {
 public:
  explicit Relations(std::uint64_t n) : rel_(n, 0), stamp_(n, kNone) {}
  // Costs only the node's own degree: entries left by an earlier node keep that node's stamp and
  // so read as no neighbour, with no clearing pass.
  void load(const TriadRows& r, std::uint64_t node) {
    const auto mark = static_cast<std::uint32_t>(node);
    for (std::uint32_t x : r.nbrs[node]) {
      stamp_[x] = mark;
      // Bits from an earlier load may remain here, and the steps below only add bits.
      rel_[x] = 0;
    }
    for (std::uint32_t x : r.succ[node]) rel_[x] |= 1;
    for (std::uint32_t x : r.pred[node]) rel_[x] |= 2;
    node_ = mark;
  }
  // 0 for a node that is no neighbour.
  std::uint8_t operator[](std::uint64_t x) const noexcept { return stamp_[x] == node_ ? rel_[x] : 0; }
  // Needs a load first: before that, node_ and every stamp are kNone and compare equal.
  bool neighbour(std::uint64_t x) const noexcept { return stamp_[x] == node_; }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint8_t> rel_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t node_ = kNone;
};

}  // namespace

std::uint8_t triad_code_index(std::uint8_t code) noexcept { return kCodeTable[code & 63]; }

unsigned __int128 triple_count(std::uint64_t n) noexcept {
  if (n < 3) return 0;
  const unsigned __int128 m = n;
  return m * (m - 1) * (m - 2) / 6;
}

// Visits each adjacent pair v < u and types the third nodes adjacent to either, then adds those
// adjacent to neither in bulk. With n = 4 and arcs 0 -> 1 and 1 -> 2, pair (0, 1) types node 2 as
// 021C, each pair adds one 012 for node 3, and 4 - 3 = 1 triple is left empty.
TriadCensus triadic_census_kernel(const qvx_classes::DiGraph& g) {
  TriadCensus out;
  const std::uint64_t n = g.node_count();
  if (n < 3) return out;
  const TriadRows r = triad_rows(g, n);
  Relations rv(n), ru(n);
  for (std::uint64_t v = 0; v < n; ++v) {
    rv.load(r, v);
    for (std::uint64_t u : r.nbrs[v]) {
      if (u <= v) continue;
      ru.load(r, u);
      const std::uint8_t vu = rv[u];
      const unsigned base = (vu & 1 ? 1u : 0u) | (vu & 2 ? 2u : 0u);
      const auto count = [&](std::uint64_t w) {
        const std::uint8_t vw = rv[w], uw = ru[w];
        const unsigned code = base | (vw & 1 ? 4u : 0u) | (vw & 2 ? 8u : 0u) | (uw & 1 ? 16u : 0u) | (uw & 2 ? 32u : 0u);
        ++out.counts[kCodeTable[code]];
      };
      std::uint64_t s = 0;
      for (std::uint64_t w : r.nbrs[v]) {
        if (w == u) continue;
        // Counted even when the triple is typed from another pair, because s must be the number of
        // distinct nodes adjacent to v or u.
        ++s;
        // With v the lowest and u < w, a triple in which v touches both others is typed from this
        // pair only, not again from (v, w).
        if (u < w) count(w);
      }
      for (std::uint64_t w : r.nbrs[u]) {
        if (w == v || rv.neighbour(w)) continue;
        ++s;
        // Not a neighbour of v: counted here when it follows v; else from the pair it shares with u.
        if (v < w) count(w);
      }
      // The other n - s - 2 nodes touch neither v nor u, so the pair alone decides the type: 102
      // when mutual, 012 otherwise.
      out.counts[vu == 3 ? 2 : 1] += n - s - 2;
    }
  }
  // Triples without an arc are never visited; they are what remains of all triples, and go to
  // out.empty rather than counts[0].
  unsigned __int128 rest = triple_count(n);
  for (std::size_t i = 1; i < 16; ++i) rest -= out.counts[i];
  out.empty = rest;
  return out;
}

// Walks every triple i < j < k, so the records come out in lexicographic order and the time is
// cubic in n even for a sparse graph.
std::vector<TriadRecord> all_triads_kernel(const qvx_classes::DiGraph& g) {
  std::vector<TriadRecord> out;
  const std::uint64_t n = g.node_count();
  if (n < 3) return out;
  const TriadRows r = triad_rows(g, n);
  Relations ri(n), rj(n);
  const auto dyad = [](std::uint8_t rel, int& mutual, int& asym) {
    if (rel == 3) ++mutual;
    else if (rel != 0) ++asym;
  };
  for (std::uint64_t i = 0; i + 2 < n; ++i) {
    ri.load(r, i);
    for (std::uint64_t j = i + 1; j + 1 < n; ++j) {
      // ri stays loaded for the whole i loop; only rj changes with j.
      rj.load(r, j);
      const std::uint8_t ij = ri[j];
      for (std::uint64_t k = j + 1; k < n; ++k) {
        const std::uint8_t ik = ri[k], jk = rj[k];
        // Skipping triples without an arc here also keeps dyad_code from being asked for (0, 0),
        // which has no code.
        if ((ij | ik | jk) == 0) continue;
        int mutual = 0, asym = 0;
        dyad(ij, mutual, asym);
        dyad(ik, mutual, asym);
        dyad(jk, mutual, asym);
        out.push_back({i, j, k, dyad_code(mutual, asym)});
      }
    }
  }
  return out;
}

std::uint8_t triad_type_kernel(const qvx_classes::DiGraph& g, std::string_view u, std::string_view v,
                               std::string_view w) {
  const std::array<std::optional<std::uint64_t>, 3> at = {g.node_table().index_of(u), g.node_table().index_of(v),
                                                          g.node_table().index_of(w)};
  Arcs3 arc{};
  // A name not in the graph has no index and so takes part in no arc; the index tests must come
  // before the dereferences.
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (a != b) arc[a][b] = at[a] && at[b] && g.has_edge_dense(*at[a], *at[b]);
  return classify(arc);
}

}  // namespace qvx::algo
