// The flow networks kept across calls, stamped like the weight pictures (weight_picture.hpp): an
// entry holds the store's node-key rank array of the revision it was built at, so no other store
// (nor the same store after a clear or an unpickling) can match it, and the revision tells every
// later change of the store's nodes, edges and edge attributes apart.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/flow/detail.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::flow_detail {

namespace {

using Ranks = std::shared_ptr<const std::vector<std::uint32_t>>;

struct Entry {
  Ranks stamp;
  std::uint64_t revision = 0;
  bool directed = false;
  std::string capacity;
  std::shared_ptr<const FlowNetwork> network;
};

// Each entry holds memory for its store's arcs: a couple of graphs at once, the oldest goes first.
constexpr std::size_t kEntries = 2;

struct Table {
  std::mutex lock;
  std::array<Entry, kEntries> entries;
  std::size_t next = 0;
};

Table& table() {
  static Table* t = new Table();  // never destroyed: calls may run during interpreter exit
  return *t;
}

template <class Store>
constexpr bool kDirected = std::is_same_v<Store, qvx_classes::DiGraph>;

}  // namespace

template <class Store>
std::shared_ptr<const FlowNetwork> shared_network(const Store& g, std::string_view capacity,
                                                  std::optional<UnusableCapacity>& unusable) {
  const auto own = [&](const std::vector<std::uint32_t>* ranks) -> std::shared_ptr<const FlowNetwork> {
    auto net = std::make_shared<FlowNetwork>();
    unusable = build_network(g, capacity, true, *net, ranks);
    if (unusable) return nullptr;
    return net;
  };
  if (g.node_table().has_holes() || !OneOffStoreSearches::pictures_allowed()) return own(nullptr);
  Table& t = table();
  const std::uint64_t revision = g.revision();
  Ranks stamp = g.node_key_rank_cell().load(revision);
  if (stamp) {
    std::lock_guard<std::mutex> held(t.lock);
    for (const Entry& e : t.entries)
      if (e.network && e.stamp == stamp && e.revision == revision && e.directed == kDirected<Store> &&
          e.capacity == capacity)
        return e.network;
  }
  // The ranks stamp the entry and order the network's nodes: sorted once per revision.
  if (!stamp) stamp = node_key_ranks(g);
  std::shared_ptr<const FlowNetwork> built = own(stamp.get());
  if (!built) return nullptr;
  std::array<Entry, kEntries> gone;  // released after the lock
  {
    std::lock_guard<std::mutex> held(t.lock);
    // An entry whose rank array only the table still holds can never match again.
    Entry* slot = nullptr;
    for (std::size_t k = 0; k < kEntries; ++k) {
      Entry& e = t.entries[k];
      if (e.stamp && e.stamp.use_count() == 1) gone[k] = std::move(e), e = Entry{};
      if (!e.network && slot == nullptr) slot = &e;
    }
    if (slot == nullptr) {
      slot = &t.entries[t.next];
      t.next = (t.next + 1) % kEntries;
      gone[static_cast<std::size_t>(slot - t.entries.data())] = std::move(*slot);
    }
    *slot = Entry{std::move(stamp), revision, kDirected<Store>, std::string(capacity), built};
  }
  return built;
}

template std::shared_ptr<const FlowNetwork> shared_network(const qvx_classes::Graph&, std::string_view,
                                                           std::optional<UnusableCapacity>&);
template std::shared_ptr<const FlowNetwork> shared_network(const qvx_classes::DiGraph&, std::string_view,
                                                           std::optional<UnusableCapacity>&);

}  // namespace qvx::algo::flow_detail
