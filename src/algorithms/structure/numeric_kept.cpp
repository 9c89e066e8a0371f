// The numeric coefficient kept across calls. Its inputs are the store's edges and the nodes'
// values; the values are read afresh by every call (from the live dicts over the stored maps) and
// compared with the kept ones in full, so only the edge walk and the sums are saved. The edges are
// stamped as the weight pictures stamp them (weight_picture.hpp): the store's node-key rank array
// of the revision the answer was computed at, which no other store, nor the same store after a
// clear or an unpickling, can hand out, and the revision, which every change of the nodes or the
// edges advances.

#include <cstdint>
#include <memory>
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

template <class Store>
NumericKeptAsk ask(const Store& g, const std::vector<std::uint32_t>& number, const DistinctBits& distinct) {
  NumericKeptAsk out;
  if (!OneOffStoreSearches::pictures_allowed()) return out;
  auto& t = own_rows_table();
  out.revision = g.revision();
  RankStamp stamp = g.node_key_rank_cell().load(out.revision);
  if (stamp && t.find(
                   [&](const Kept& e) {
                     return e.stamp == stamp && e.revision == out.revision && e.number == number &&
                            e.met == distinct.met();
                   },
                   [&](const Kept& e) { out.found = e.answer; }))
    return out;
  if (!stamp) {
    if (!t.asked_again_unstamped(&g, out.revision)) return out;
    stamp = node_key_ranks(g);
  }
  out.stamp = std::move(stamp);
  return out;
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
    if (!t.asked_again_unstamped(&g, revision)) return numeric_assortativity_of_numbers(g, std::move(number), distinct);
    stamp = node_key_ranks(g);
  }
  Kept made{stamp, revision, number, distinct.met(), {}};
  made.answer = numeric_assortativity_of_numbers(g, std::move(number), distinct);
  const NumericAssortativity answer = made.answer;
  t.keep(std::move(made));
  return answer;
}

}  // namespace qvx::algo
