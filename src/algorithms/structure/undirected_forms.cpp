// The undirected forms kept across calls, in a small process-wide table like the numeric
// coefficient's (numeric_kept.cpp).

#include "algorithms/structure/undirected_forms.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"

namespace qvx::algo {

bool undirected_pairs_repeat(const qvx_classes::MultiDiGraph& g) {
  if (qvx_classes::has_parallel_edges(g)) return true;
  for (const qvx_classes::KeyedArc& e : g.edges_ordered()) {
    if (e.u == e.v) continue;
    const qvx_classes::KeySet* back = g.edge_keys(e.v, e.u);
    if (back != nullptr && !back->contains(e.key)) return true;
  }
  return false;
}

namespace {

using Ranks = std::shared_ptr<const std::vector<std::uint32_t>>;

std::atomic<bool> keep_forms{true};

struct Kept {
  Ranks stamp;
  std::uint64_t revision = 0;
  std::shared_ptr<const UndirectedForm> form;
};

// Each entry holds a graph's whole form: a couple of graphs at once, the oldest goes first.
constexpr std::size_t kEntries = 2;

struct Table {
  std::mutex lock;
  std::array<Kept, kEntries> entries;
  std::size_t next = 0;
  // The last store and revision met without node-key ranks: ranks cost a sort of the names, so they
  // are made (and a form kept) only when a store is asked twice at one revision. The address only
  // decides that; a kept form matches by its ranks alone.
  const void* unstamped = nullptr;
  std::uint64_t unstamped_revision = 0;
};

Table& table() {
  static Table* t = new Table();  // never destroyed: calls may run during interpreter exit
  return *t;
}

UndirectedForm build(const qvx_classes::DiGraph& g) { return {g.to_undirected(), false}; }
UndirectedForm build(const qvx_classes::MultiGraph& g) {
  return {qvx_classes::multigraph_to_graph(g), qvx_classes::has_parallel_edges(g)};
}
UndirectedForm build(const qvx_classes::MultiDiGraph& g) {
  return {qvx_classes::multidigraph_to_digraph(g).to_undirected(), undirected_pairs_repeat(g)};
}

template <class Store>
std::shared_ptr<const UndirectedForm> kept_form(const Store& g) {
  if (!keep_forms.load(std::memory_order_relaxed)) return std::make_shared<const UndirectedForm>(build(g));
  Table& t = table();
  const std::uint64_t revision = g.revision();
  Ranks stamp = g.node_key_rank_cell().load(revision);
  if (stamp) {
    std::lock_guard<std::mutex> held(t.lock);
    for (const Kept& e : t.entries)
      if (e.form && e.stamp == stamp && e.revision == revision) return e.form;
  }
  if (!stamp) {
    bool again;
    {
      std::lock_guard<std::mutex> held(t.lock);
      again = t.unstamped == &g && t.unstamped_revision == revision;
      t.unstamped = &g;
      t.unstamped_revision = revision;
    }
    if (!again) return std::make_shared<const UndirectedForm>(build(g));
    stamp = node_key_ranks(g);
  }
  auto form = std::make_shared<const UndirectedForm>(build(g));
  std::array<Kept, kEntries> gone;  // released after the lock
  {
    std::lock_guard<std::mutex> held(t.lock);
    // An entry whose rank array only the table still holds can never match again.
    Kept* slot = nullptr;
    for (std::size_t k = 0; k < kEntries; ++k) {
      Kept& e = t.entries[k];
      if (e.stamp && e.stamp.use_count() == 1) gone[k] = std::move(e), e = Kept{};
      if (!e.form && slot == nullptr) slot = &e;
    }
    if (slot == nullptr) {
      slot = &t.entries[t.next];
      t.next = (t.next + 1) % kEntries;
      gone[static_cast<std::size_t>(slot - t.entries.data())] = std::move(*slot);
    }
    *slot = Kept{std::move(stamp), revision, form};
  }
  return form;
}

}  // namespace

void set_keep_undirected_forms(bool keep) noexcept { keep_forms.store(keep, std::memory_order_relaxed); }

std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::DiGraph& g) { return kept_form(g); }
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiGraph& g) { return kept_form(g); }
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiDiGraph& g) { return kept_form(g); }

}  // namespace qvx::algo
