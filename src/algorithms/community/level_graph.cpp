// The weighted graph of one Louvain level: reading it from the four stores, its weighted degrees and
// its modularity, all summed as the interpreter's `sum` sums the same values in the same order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "algorithms/community/community.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::community {

using qvx::runtime::CgseKind;
using qvx::runtime::SumValue;

// An integral weight goes in as an int and any other weight as a float, so a stored int 3 and a
// stored float 3.0 can give totals of different types. The double is cast back through int64, so
// an integral value has to be a whole number in that range.
void InterpreterSum::add(const LevelWeight& w) noexcept {
  if (w.integral)
    sum_.add_int(static_cast<__int128>(static_cast<std::int64_t>(w.value)));
  else
    sum_.add_float(w.value);
}

// The result keeps the int or float kind of the total, so it can be fed into a further sum as a
// term of the right kind. A sum that is not ok comes back as a non-integral NaN rather than as an
// error.
LevelWeight InterpreterSum::result() const noexcept {
  if (!sum_.ok()) return LevelWeight{std::numeric_limits<double>::quiet_NaN(), false};
  const SumValue r = sum_.result();
  if (r.is_float) return LevelWeight{r.f, false};
  return LevelWeight{static_cast<double>(static_cast<std::int64_t>(r.i)), true};
}

LevelWeight interpreter_sum(std::span<const LevelWeight> terms, SumFlavour flavour) {
  InterpreterSum s(flavour);
  for (const LevelWeight& w : terms) s.add(w);
  return s.result();
}

// Positions are stored in 32 bits in the edge ends and row entries, and two of them are packed
// into one 64-bit merge key, hence the bound on n. The offsets have n + 1 slots because row u runs
// from offset u to offset u + 1.
LevelGraph::LevelGraph(std::uint64_t n, bool directed, SumFlavour flavour)
    : n_(n), directed_(directed), flavour_(flavour) {
  if (n >= (std::uint64_t{1} << 32)) qvx::internal_failure("level graph positions fit 32 bits");
  row_offsets_.assign(n + 1, 0);
  in_offsets_.assign(n + 1, 0);
}

// The returned id indexes both edges_ and ends_, and the row entries refer to it. Rows do not
// change here: finish() has to run after the last edge before they are read.
std::uint32_t LevelGraph::add_edge(std::uint64_t u, std::uint64_t v, bool integral, double value) {
  if (u >= n_ || v >= n_) qvx::internal_failure("level edge ends are positions");
  // At most 2^32 - 1 edges get in, so the 32-bit loop counter in finish() can reach ends_.size()
  // without wrapping.
  if (edges_.size() >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("level edge ids fit 32 bits");
  const auto e = static_cast<std::uint32_t>(edges_.size());
  edges_.push_back(LevelWeight{value, integral});
  ends_.emplace_back(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v));
  return e;
}

// Builds the flat rows with a counting sort over the edge ends. Undirected with n = 3 and edges
// (0,1) and (1,1), the offsets become 0, 1, 3, 3: row 0 holds neighbour 1, row 1 holds neighbour 0
// and then the loop. It starts from zeroed offsets, so a repeated call rebuilds the rows instead
// of adding to them.
void LevelGraph::finish() {
  row_offsets_.assign(n_ + 1, 0);
  in_offsets_.assign(n_ + 1, 0);
  for (const auto& [u, v] : ends_) {
    ++row_offsets_[u + 1];
    // An undirected edge is counted in the rows of both ends, but a loop just once; degrees() and
    // modularity() rely on that. A directed loop has one entry in the out row and one in the in
    // row.
    if (directed_)
      ++in_offsets_[v + 1];
    else if (u != v)
      ++row_offsets_[v + 1];
  }
  // Row sizes were counted one slot to the right, so this running sum turns slot i into the start
  // of row i and the last slot into the number of entries.
  for (std::uint64_t i = 0; i < n_; ++i) {
    row_offsets_[i + 1] += row_offsets_[i];
    in_offsets_[i + 1] += in_offsets_[i];
  }
  row_entries_.resize(row_offsets_[n_]);
  in_entries_.resize(in_offsets_[n_]);
  // Write cursors are copies of the row starts, because advancing the offsets themselves would
  // destroy the row bounds.
  std::vector<std::uint64_t> fill(row_offsets_.begin(), row_offsets_.end() - 1);
  std::vector<std::uint64_t> in_fill(in_offsets_.begin(), in_offsets_.end() - 1);
  // Edge ids in creation order keep every row in insertion order.
  for (std::uint32_t e = 0; e < ends_.size(); ++e) {
    const auto [u, v] = ends_[e];
    row_entries_[fill[u]++] = LevelEntry{v, e};
    if (directed_)
      in_entries_[in_fill[v]++] = LevelEntry{u, e};
    else if (u != v)
      row_entries_[fill[v]++] = LevelEntry{u, e};
  }
}

// Directed, a degree is the out sum plus the in sum, so a loop counts twice by itself. Undirected,
// the row holds the loop once and its weight is added again: a loop of 2 and an edge of 3 give 5 +
// 2 = 7.
std::vector<LevelWeight> LevelGraph::degrees() const {
  std::vector<LevelWeight> out(n_);
  for (std::uint64_t u = 0; u < n_; ++u) {
    InterpreterSum r(flavour_);
    const LevelEntry* loop = nullptr;
    for (const LevelEntry& x : row(u)) {
      r.add(edges_[x.edge]);
      // The first loop entry is the one added again, so parallel loops have to be merged into one
      // edge beforehand.
      if (loop == nullptr && x.nbr == u) loop = &x;
    }
    const LevelWeight rs = r.result();
    if (directed_) {
      InterpreterSum b(flavour_);
      for (const LevelEntry& x : in_row(u)) b.add(edges_[x.edge]);
      const LevelWeight bs = b.result();
      out[u] = LevelWeight{rs.value + bs.value, rs.integral && bs.integral};
    } else if (loop != nullptr) {
      const LevelWeight& w = edges_[loop->edge];
      out[u] = LevelWeight{w.value + rs.value, w.integral && rs.integral};
    } else {
      out[u] = LevelWeight{0.0 + rs.value, rs.integral};  // a -0.0 total becomes +0.0
    }
  }
  return out;
}

// For an undirected graph the first table holds the full degrees and the second is empty, so
// callers must check the direction before indexing the second.
std::pair<std::vector<LevelWeight>, std::vector<LevelWeight>> LevelGraph::out_in_degrees() const {
  if (!directed_) return {degrees(), {}};
  std::vector<LevelWeight> outs(n_), ins(n_);
  for (std::uint64_t u = 0; u < n_; ++u) {
    InterpreterSum a(flavour_), b(flavour_);
    for (const LevelEntry& x : row(u)) a.add(edges_[x.edge]);
    for (const LevelEntry& x : in_row(u)) b.add(edges_[x.edge]);
    outs[u] = a.result();
    ins[u] = b.result();
  }
  return {std::move(outs), std::move(ins)};
}

// Sums L / m - resolution * o * i * norm over the communities. For one undirected edge of weight 1
// the degrees are 1 and 1, so s = 2, m = 1 and norm = 0.25: at resolution 1 two singletons give
// -0.25 each, and the joined pair gives 1 - 2 * 2 * 0.25 = 0. The total weight must not be zero;
// LouvainLevels::create checks this before its first call.
double LevelGraph::modularity(const std::vector<std::vector<std::uint64_t>>& communities, double resolution) const {
  auto [outs, ins] = out_in_degrees();
  double m_prime = 0.0, norm = 0.0;
  if (directed_) {
    m_prime = interpreter_sum(outs, flavour_).value;
    norm = 1.0 / std::pow(m_prime, 2.0);
  } else {
    const double s = interpreter_sum(outs, flavour_).value;
    m_prime = s * 0.5;
    norm = 1.0 / std::pow(s, 2.0);
  }
  const std::vector<LevelWeight>& in_table = directed_ ? ins : outs;
  // 0: not a member; 1: a member whose row is not walked yet; 2: walked.
  std::vector<std::uint8_t> mark(n_, 0);
  std::vector<std::uint64_t> members;
  qvx::runtime::MixedSum total(flavour_);
  for (const std::vector<std::uint64_t>& c : communities) {
    // Float sums depend on the order of their terms, so members are walked in ascending position
    // whatever order the caller used. The copy leaves the caller's communities untouched.
    members.assign(c.begin(), c.end());
    std::sort(members.begin(), members.end());
    // at() throws for a member that is not a position, before the unchecked indexing below uses
    // it.
    for (std::uint64_t u : members) mark.at(u) = 1;
    InterpreterSum l(flavour_), o(flavour_), i(flavour_);
    for (std::uint64_t u : members) {
      for (const LevelEntry& x : row(u)) {
        // An undirected edge inside the community shows up in two rows and is taken at the first,
        // while the other end is still 1. A loop is counted too, since u turns 2 only after its
        // own row. Directed arcs appear once among the out rows, so there both marks count.
        const std::uint8_t mv = mark[x.nbr];
        if (mv == 1 || (directed_ && mv == 2)) l.add(edges_[x.edge]);
      }
      mark[u] = 2;
    }
    for (std::uint64_t u : members) o.add(outs[u]);
    for (std::uint64_t u : members) i.add(in_table[u]);
    const double contribution =
        l.result().value / m_prime - ((o.result().value * resolution) * i.result().value) * norm;
    total.add_float(contribution);
    // Clearing just the members keeps the cost of a community tied to its own size instead of n.
    for (std::uint64_t u : members) mark[u] = 0;
  }
  const SumValue r = total.result();
  return r.is_float ? r.f : 0.0;
}

// ---- reading the stores ----

namespace {

constexpr double kTwo53 = 9007199254740992.0;

// (value, integral) of an edge's weight; none for a value the interpreter's arithmetic would not
// give the same way.
std::optional<LevelWeight> weight_of(const qvx::runtime::AttrMap* attrs, std::string_view name) {
  const qvx::runtime::CgseValue* v = attrs == nullptr ? nullptr : attrs->get(name);
  // An edge without the attribute, or without an attribute map, weighs an integral 1.
  if (v == nullptr) return LevelWeight{1.0, true};
  switch (v->kind()) {
    case CgseKind::Bool:
      return LevelWeight{v->as_bool() ? 1.0 : 0.0, true};
    case CgseKind::Int: {
      const std::int64_t i = v->as_int();
      // Beyond 2^53 a double can no longer hold every int, so the conversion below could change
      // the value; 2^53 itself is still accepted.
      if (i > (std::int64_t{1} << 53) || i < -(std::int64_t{1} << 53)) return std::nullopt;
      return LevelWeight{static_cast<double>(i), true};
    }
    case CgseKind::Float:
      return LevelWeight{v->as_float(), false};
    default:
      return std::nullopt;
  }
}

// Distinct pairs get distinct keys only while b is below 2^32, which the LevelGraph constructor
// enforces for positions. The pair (1, 2) becomes 2^32 + 2.
std::uint64_t merge_key(std::uint64_t a, std::uint64_t b) noexcept { return (a << 32) | b; }

// Parallel edges as one level edge: value + old value, both flags needed for integral.
void add_merged(LevelGraph& lg, std::unordered_map<std::uint64_t, std::uint32_t>& seen, std::uint64_t key,
                std::uint64_t u, std::uint64_t v, const LevelWeight& w) {
  // The 0 is a placeholder that is overwritten with the real edge id when the key is new. Later
  // parallel edges change the weight in place, so the level edge keeps the id, ends and row place
  // of the first one; an int 2 merged with a float 0.5 becomes a non-integral 2.5.
  auto [it, fresh] = seen.try_emplace(key, 0);
  if (fresh) {
    it->second = lg.add_edge(u, v, w.integral, w.value);
  } else {
    LevelWeight& old = lg.edge(it->second);
    old = LevelWeight{w.value + old.value, w.integral && old.integral};
  }
}

}  // namespace

namespace {

// The gate's count of one stored weight: a bool 1 whatever its value, an int its magnitude, a float
// 0; none (refused) for text or a map.
std::optional<unsigned __int128> gate_count(const qvx::runtime::AttrMap* attrs, std::string_view name) {
  const qvx::runtime::CgseValue* v = attrs == nullptr ? nullptr : attrs->get(name);
  // A missing weight adds nothing to the gate's count, although weight_of reads it as 1.
  if (v == nullptr) return 0;
  switch (v->kind()) {
    case CgseKind::Bool:
      return 1;
    case CgseKind::Int: {
      // Widening before the negation matters: the magnitude of the smallest int64 does not fit in
      // an int64.
      const __int128 i = v->as_int();
      return static_cast<unsigned __int128>(i < 0 ? -i : i);
    }
    case CgseKind::Float:
      return 0;
    default:
      return std::nullopt;
  }
}

// The walk cannot be stopped from inside the visitor, so after a refusal the remaining visits
// return at once. A total equal to the limit still passes: with limit 10, the ints -4 and 6 reach
// 10 and are accepted, and one more bool makes 11 and is refused.
template <class Walk>
bool counts_within(std::string_view weight, std::uint64_t limit, Walk&& walk) {
  unsigned __int128 total = 0;
  bool refused = false;
  walk([&](const qvx::runtime::AttrMap* attrs) {
    if (refused) return;
    const std::optional<unsigned __int128> c = gate_count(attrs, weight);
    if (!c) {
      refused = true;
      return;
    }
    total += *c;  // at most 2^63 per edge and 2^32 edges: no wrap
    if (total > limit) refused = true;
  });
  return !refused;
}

}  // namespace

bool stored_weights_within_gate(const qvx_classes::Graph& g, std::string_view weight, std::uint64_t limit) {
  return counts_within(weight, limit, [&](auto&& visit) {
    for (const auto& t : g.dense_edges_with_attrs()) visit(t.attrs);
  });
}

bool stored_weights_within_gate(const qvx_classes::DiGraph& g, std::string_view weight, std::uint64_t limit) {
  return counts_within(weight, limit, [&](auto&& visit) {
    for (const auto& t : g.dense_edges_with_attrs()) visit(t.attrs);
  });
}

bool stored_weights_within_gate(const qvx_classes::MultiGraph& g, std::string_view weight, std::uint64_t limit) {
  return counts_within(weight, limit, [&](auto&& visit) {
    for (const auto& r : g.adjacency_arrays()) visit(r.attrs);
  });
}

bool stored_weights_within_gate(const qvx_classes::MultiDiGraph& g, std::string_view weight, std::uint64_t limit) {
  return counts_within(weight, limit, [&](auto&& visit) {
    for (const auto& arc : g.edges_ordered()) visit(arc.attrs);
  });
}

// One weight that weight_of cannot read gives up the whole graph, so a caller never gets a partly
// filled one. Edge ids follow the store's walk order, which fixes the row order and with it the
// order of the float sums.
std::optional<LevelGraph> level_graph_from_store(const qvx_classes::Graph& g, std::string_view weight, SumFlavour f) {
  LevelGraph lg(g.node_count(), false, f);
  for (const auto& t : g.dense_edges_with_attrs()) {
    const auto w = weight_of(t.attrs, weight);
    if (!w) return std::nullopt;
    lg.add_edge(t.u, t.v, w->integral, w->value);
  }
  lg.finish();
  return lg;
}

std::optional<LevelGraph> level_graph_from_store(const qvx_classes::DiGraph& g, std::string_view weight,
                                                 SumFlavour f) {
  LevelGraph lg(g.node_count(), true, f);
  for (const auto& t : g.dense_edges_with_attrs()) {
    const auto w = weight_of(t.attrs, weight);
    if (!w) return std::nullopt;
    lg.add_edge(t.u, t.v, w->integral, w->value);
  }
  lg.finish();
  return lg;
}

std::optional<LevelGraph> level_graph_from_store(const qvx_classes::MultiGraph& g, std::string_view weight,
                                                 SumFlavour f) {
  LevelGraph lg(g.node_count(), false, f);
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  for (const auto& r : g.adjacency_arrays()) {
    const auto w = weight_of(r.attrs, weight);
    if (!w) return std::nullopt;
    // The key orders the two ends, so (2, 1) and (1, 2) fall on the same level edge, while the
    // edge itself keeps the ends as first met.
    add_merged(lg, seen, merge_key(std::min(r.u, r.v), std::max(r.u, r.v)), r.u, r.v, *w);
  }
  lg.finish();
  return lg;
}

std::optional<LevelGraph> level_graph_from_store(const qvx_classes::MultiDiGraph& g, std::string_view weight,
                                                 SumFlavour f) {
  // Arcs name their ends by string, so names are mapped to their index in this order, and those
  // indices become the level positions.
  const std::vector<std::string_view> names = g.nodes_ordered();
  std::unordered_map<std::string_view, std::uint64_t> position;
  position.reserve(names.size());
  for (std::uint64_t i = 0; i < names.size(); ++i) position.emplace(names[i], i);
  auto at = [&](std::string_view name) {
    const auto it = position.find(name);
    if (it == position.end()) qvx::internal_failure("no entry found for key");
    return it->second;
  };
  LevelGraph lg(names.size(), true, f);
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  for (const auto& arc : g.edges_ordered()) {
    const auto w = weight_of(arc.attrs, weight);
    if (!w) return std::nullopt;
    const std::uint64_t u = at(arc.u), v = at(arc.v);
    // The key keeps the direction, so arcs 1 to 2 and 2 to 1 stay separate level edges.
    add_merged(lg, seen, merge_key(u, v), u, v, *w);
  }
  lg.finish();
  return lg;
}

}  // namespace qvx::algo::community
