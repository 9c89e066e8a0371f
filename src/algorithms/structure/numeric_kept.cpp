// The numeric coefficient kept across calls. Its inputs are the store's edges and the nodes'
// values; the values are read afresh by every call (from the live dicts over the stored maps) and
// compared with the kept ones in full, so only the edge walk and the sums are saved. The edges are
// stamped as the weight pictures stamp them (weight_picture.hpp): the store's node-key rank array
// of the revision the answer was computed at, which no other store, nor the same store after a
// clear or an unpickling, can hand out, and the revision, which every change of the nodes or the
// edges advances.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "algorithms/structure/cell_walk.hpp"
#include "algorithms/structure/distinct_bits.hpp"
#include "algorithms/structure/mixing.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

using Ranks = std::shared_ptr<const std::vector<std::uint32_t>>;

struct Kept {
  Ranks stamp;
  std::uint64_t revision = 0;
  std::vector<std::uint32_t> number;  // by dense index, first-met numbers
  std::vector<std::uint64_t> met;     // the values' bit patterns by number
  NumericAssortativity answer;
};

// A couple of graphs at once (each entry holds four bytes a node); the oldest goes first.
constexpr std::size_t kEntries = 2;

struct Table {
  std::mutex lock;
  std::array<Kept, kEntries> entries;
  std::size_t next = 0;
  // The last store and revision met without node-key ranks. Ranks cost a sort of the names, so
  // they are made (and an answer kept) only when a store is asked twice at one revision. The
  // address only decides that; a kept answer matches by its ranks alone.
  const void* unstamped = nullptr;
  std::uint64_t unstamped_revision = 0;
};

Table& table() {
  static Table* t = new Table();  // never destroyed: calls may run during interpreter exit
  return *t;
}

}  // namespace

NumericAssortativity numeric_assortativity_kept(const qvx_classes::Graph& g, std::vector<std::uint32_t> number,
                                                const DistinctBits& distinct) {
  if (!structure_detail::rows_walk_densely(g) || !OneOffStoreSearches::pictures_allowed())
    return numeric_assortativity_of_numbers(g, std::move(number), distinct);
  Table& t = table();
  const std::uint64_t revision = g.revision();
  Ranks stamp = g.node_key_rank_cell().load(revision);
  if (stamp) {
    std::lock_guard<std::mutex> held(t.lock);
    for (const Kept& e : t.entries)
      if (e.stamp == stamp && e.revision == revision && e.number == number && e.met == distinct.met())
        return e.answer;
  }
  if (!stamp) {
    bool again;
    {
      std::lock_guard<std::mutex> held(t.lock);
      again = t.unstamped == &g && t.unstamped_revision == revision;
      t.unstamped = &g;
      t.unstamped_revision = revision;
    }
    if (!again) return numeric_assortativity_of_numbers(g, std::move(number), distinct);
    stamp = node_key_ranks(g);
  }
  Kept made{stamp, revision, number, distinct.met(), {}};
  made.answer = numeric_assortativity_of_numbers(g, std::move(number), distinct);
  const NumericAssortativity answer = made.answer;
  std::array<Kept, kEntries> gone;  // released after the lock
  {
    std::lock_guard<std::mutex> held(t.lock);
    // An entry whose rank array only the table still holds can never match again.
    Kept* slot = nullptr;
    for (std::size_t k = 0; k < kEntries; ++k) {
      Kept& e = t.entries[k];
      if (e.stamp && e.stamp.use_count() == 1) gone[k] = std::move(e), e = Kept{};
      if (!e.stamp && slot == nullptr) slot = &e;
    }
    if (slot == nullptr) {
      slot = &t.entries[t.next];
      t.next = (t.next + 1) % kEntries;
      gone[static_cast<std::size_t>(slot - t.entries.data())] = std::move(*slot);
    }
    *slot = std::move(made);
  }
  return answer;
}

}  // namespace qvx::algo
