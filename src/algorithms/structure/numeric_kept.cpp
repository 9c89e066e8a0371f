// The numeric, attribute and degree coefficients and the neighbour-degree averages kept across
// calls. The numeric one's inputs are the store's edges and the nodes' values; the values are read
// afresh by every call (from the live dicts over the stored maps) and compared with the kept ones
// in full, so only the edge walk and the sums are saved; so for the attribute one's, by text. The
// degree one's input is the store's edges alone (a MultiDiGraph's shown keys with them: an edge
// keeps its key's text while it lives). The edges are stamped as the weight pictures stamp them
// (weight_picture.hpp): the store's node-key rank array of the revision the answer was computed at,
// which no other store, nor the same store after a clear or an unpickling, can hand out, and the
// revision, which every change of the nodes or the edges advances.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/common/rank_stamped_table.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "algorithms/structure/cell_walk.hpp"
#include "algorithms/structure/distinct_bits.hpp"
#include "algorithms/structure/mixing.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

namespace {

struct Kept {
  RankStamp stamp;
  std::uint64_t revision = 0;
  std::vector<std::uint32_t> number;  // by dense index, first-met numbers
  std::vector<std::uint64_t> met;     // the values' bit patterns by number
  NumericAssortativity answer;
};

// A couple of graphs at once (each entry holds four bytes a node); the oldest goes first.
RankStampedTable<Kept>& table() {
  static auto* t = new RankStampedTable<Kept>();  // never destroyed: calls may run during interpreter exit
  return *t;
}

// The answers read from the other classes' own rows: one table for the three, as a stamp names one
// store alone.
RankStampedTable<Kept>& own_rows_table() {
  static auto* t = new RankStampedTable<Kept>();  // never destroyed: calls may run during interpreter exit
  return *t;
}

struct KeptAttribute {
  RankStamp stamp;
  std::uint64_t revision = 0;
  std::vector<std::uint32_t> number;  // by dense index, text numbers
  std::vector<std::string> texts;     // the texts by number
  double value = 0.0;
};

RankStampedTable<KeptAttribute>& attribute_table() {
  static auto* t = new RankStampedTable<KeptAttribute>();  // never destroyed: calls may run during interpreter exit
  return *t;
}

struct KeptNeighbourDegrees {
  RankStamp stamp;
  std::uint64_t revision = 0;
  std::shared_ptr<const std::vector<double>> values;
};

RankStampedTable<KeptNeighbourDegrees>& neighbour_degree_table() {
  // Never destroyed: calls may run during interpreter exit.
  static auto* t = new RankStampedTable<KeptNeighbourDegrees>();
  return *t;
}

struct KeptDegree {
  RankStamp stamp;
  std::uint64_t revision = 0;
  double value = 0.0;
};

RankStampedTable<KeptDegree>& degree_table() {
  static auto* t = new RankStampedTable<KeptDegree>();  // never destroyed: calls may run during interpreter exit
  return *t;
}

// The entry of `t` for g at its revision that `matches` accepts, handed to `take`; else, on the
// second ask at one revision, the stamp to keep the answer under.
template <class Entry, class Ask, class Store, class Match, class Take>
Ask ask(RankStampedTable<Entry>& t, const Store& g, Match&& matches, Take&& take) {
  Ask out;
  if (!OneOffStoreSearches::pictures_allowed()) return out;
  out.revision = g.revision();
  RankStamp stamp = g.node_key_rank_cell().load(out.revision);
  if (stamp && t.find([&](const Entry& e) { return e.stamp == stamp && e.revision == out.revision && matches(e); },
                      [&](const Entry& e) { take(e, out); }))
    return out;
  if (!stamp) {
    if (!t.asked_again_unstamped(&g, g.node_key_rank_cell().instance(), out.revision)) return out;
    stamp = node_key_ranks(g);
  }
  out.stamp = std::move(stamp);
  return out;
}

template <class Store>
NumericKeptAsk ask(const Store& g, const std::vector<std::uint32_t>& number, const DistinctBits& distinct) {
  return ask<Kept, NumericKeptAsk>(
      own_rows_table(), g, [&](const Kept& e) { return e.number == number && e.met == distinct.met(); },
      [](const Kept& e, NumericKeptAsk& out) { out.found = e.answer; });
}

template <class Store>
AttributeKeptAsk ask_attribute(const Store& g, const std::vector<std::uint32_t>& number,
                               const std::vector<std::string>& texts) {
  return ask<KeptAttribute, AttributeKeptAsk>(
      attribute_table(), g, [&](const KeptAttribute& e) { return e.number == number && e.texts == texts; },
      [](const KeptAttribute& e, AttributeKeptAsk& out) { out.found = e.value; });
}

template <class Store>
NeighbourDegreesKeptAsk ask_neighbour_degrees(const Store& g) {
  return ask<KeptNeighbourDegrees, NeighbourDegreesKeptAsk>(
      neighbour_degree_table(), g, [](const KeptNeighbourDegrees&) { return true; },
      [](const KeptNeighbourDegrees& e, NeighbourDegreesKeptAsk& out) { out.found = e.values; });
}

template <class Store>
DegreeKeptAsk ask_degree(const Store& g) {
  return ask<KeptDegree, DegreeKeptAsk>(
      degree_table(), g, [](const KeptDegree&) { return true; },
      [](const KeptDegree& e, DegreeKeptAsk& out) { out.found = e.value; });
}

}  // namespace

NumericKeptAsk ask_kept_numeric(const qvx_classes::DiGraph& g, const std::vector<std::uint32_t>& number,
                                const DistinctBits& distinct) {
  return ask(g, number, distinct);
}
NumericKeptAsk ask_kept_numeric(const qvx_classes::MultiGraph& g, const std::vector<std::uint32_t>& number,
                                const DistinctBits& distinct) {
  return ask(g, number, distinct);
}
NumericKeptAsk ask_kept_numeric(const qvx_classes::MultiDiGraph& g, const std::vector<std::uint32_t>& number,
                                const DistinctBits& distinct) {
  return ask(g, number, distinct);
}

bool numeric_kept_absent(const qvx_classes::MultiDiGraph& g) {
  // As ask() finds them: only under the stamp the rank cell holds for the revision.
  return !OneOffStoreSearches::pictures_allowed() || !g.node_key_rank_cell().load(g.revision());
}

AttributeKeptAsk ask_kept_attribute(const qvx_classes::DiGraph& g, const std::vector<std::uint32_t>& number,
                                    const std::vector<std::string>& texts) {
  return ask_attribute(g, number, texts);
}
AttributeKeptAsk ask_kept_attribute(const qvx_classes::MultiGraph& g, const std::vector<std::uint32_t>& number,
                                    const std::vector<std::string>& texts) {
  return ask_attribute(g, number, texts);
}
AttributeKeptAsk ask_kept_attribute(const qvx_classes::MultiDiGraph& g, const std::vector<std::uint32_t>& number,
                                    const std::vector<std::string>& texts) {
  return ask_attribute(g, number, texts);
}

void keep_attribute(AttributeKeptAsk&& asked, std::vector<std::uint32_t> number, std::vector<std::string> texts,
                    double value) {
  if (!asked.stamp) return;
  attribute_table().keep(
      KeptAttribute{std::move(asked.stamp), asked.revision, std::move(number), std::move(texts), value});
}

NeighbourDegreesKeptAsk ask_kept_neighbour_degrees(const qvx_classes::DiGraph& g) { return ask_neighbour_degrees(g); }
NeighbourDegreesKeptAsk ask_kept_neighbour_degrees(const qvx_classes::MultiGraph& g) {
  return ask_neighbour_degrees(g);
}
NeighbourDegreesKeptAsk ask_kept_neighbour_degrees(const qvx_classes::MultiDiGraph& g) {
  return ask_neighbour_degrees(g);
}

void keep_neighbour_degrees(NeighbourDegreesKeptAsk&& asked, std::shared_ptr<const std::vector<double>> values) {
  if (!asked.stamp) return;
  neighbour_degree_table().keep(KeptNeighbourDegrees{std::move(asked.stamp), asked.revision, std::move(values)});
}

DegreeKeptAsk ask_kept_degree(const qvx_classes::DiGraph& g) { return ask_degree(g); }
DegreeKeptAsk ask_kept_degree(const qvx_classes::MultiGraph& g) { return ask_degree(g); }
DegreeKeptAsk ask_kept_degree(const qvx_classes::MultiDiGraph& g) { return ask_degree(g); }

void keep_degree(DegreeKeptAsk&& asked, double value) {
  if (!asked.stamp) return;
  degree_table().keep(KeptDegree{std::move(asked.stamp), asked.revision, value});
}

void keep_numeric(NumericKeptAsk&& asked, std::vector<std::uint32_t> number, const DistinctBits& distinct,
                  const NumericAssortativity& answer) {
  if (!asked.stamp) return;
  own_rows_table().keep(Kept{std::move(asked.stamp), asked.revision, std::move(number), distinct.met(), answer});
}

NumericAssortativity numeric_assortativity_kept(const qvx_classes::Graph& g, std::vector<std::uint32_t> number,
                                                const DistinctBits& distinct) {
  if (!structure_detail::rows_walk_densely(g) || !OneOffStoreSearches::pictures_allowed())
    return numeric_assortativity_of_numbers(g, std::move(number), distinct);
  auto& t = table();
  const std::uint64_t revision = g.revision();
  RankStamp stamp = g.node_key_rank_cell().load(revision);
  NumericAssortativity found;
  if (stamp && t.find(
                   [&](const Kept& e) {
                     return e.stamp == stamp && e.revision == revision && e.number == number &&
                            e.met == distinct.met();
                   },
                   [&](const Kept& e) { found = e.answer; }))
    return found;
  if (!stamp) {
    if (!t.asked_again_unstamped(&g, g.node_key_rank_cell().instance(), revision)) return numeric_assortativity_of_numbers(g, std::move(number), distinct);
    stamp = node_key_ranks(g);
  }
  Kept made{stamp, revision, number, distinct.met(), {}};
  made.answer = numeric_assortativity_of_numbers(g, std::move(number), distinct);
  const NumericAssortativity answer = made.answer;
  t.keep(std::move(made));
  return answer;
}

}  // namespace qvx::algo
