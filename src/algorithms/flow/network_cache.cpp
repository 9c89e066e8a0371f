// The flow networks kept across calls, stamped like the weight pictures (weight_picture.hpp): an
// entry holds the store's node-key rank array of the revision it was built at, so no other store
// (nor the same store after a clear or an unpickling) can match it, and the revision tells every
// later change of the store's nodes, edges and edge attributes apart.

#include <cstdint>
#include <string>
#include <utility>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/common/rank_stamped_table.hpp"
#include "algorithms/flow/detail.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::flow_detail {

namespace {

struct Entry {
  RankStamp stamp;
  std::uint64_t revision = 0;
  bool directed = false;
  std::string capacity;
  std::shared_ptr<const FlowNetwork> network;
};

// Each entry holds memory for its store's arcs: a couple of graphs at once, the oldest goes first.
RankStampedTable<Entry>& table() {
  static auto* t = new RankStampedTable<Entry>();  // never destroyed: calls may run during interpreter exit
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
  auto& t = table();
  const std::uint64_t revision = g.revision();
  RankStamp stamp = g.node_key_rank_cell().load(revision);
  std::shared_ptr<const FlowNetwork> found;
  if (stamp && t.find(
                   [&](const Entry& e) {
                     return e.network && e.stamp == stamp && e.revision == revision &&
                            e.directed == kDirected<Store> && e.capacity == capacity;
                   },
                   [&](const Entry& e) { found = e.network; }))
    return found;
  // The ranks stamp the entry and order the network's nodes: sorted once per revision.
  if (!stamp) stamp = node_key_ranks(g);
  std::shared_ptr<const FlowNetwork> built = own(stamp.get());
  if (!built) return nullptr;
  t.keep(Entry{std::move(stamp), revision, kDirected<Store>, std::string(capacity), built});
  return built;
}

template std::shared_ptr<const FlowNetwork> shared_network(const qvx_classes::Graph&, std::string_view,
                                                           std::optional<UnusableCapacity>&);
template std::shared_ptr<const FlowNetwork> shared_network(const qvx_classes::DiGraph&, std::string_view,
                                                           std::optional<UnusableCapacity>&);

}  // namespace qvx::algo::flow_detail
