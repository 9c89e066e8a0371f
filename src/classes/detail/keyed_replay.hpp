#pragma once
// What the two keyed stores share to rebuild part of a graph by index instead of by name: the
// items of a replay (nodes in turn, then keyed edges between them by their places among the
// nodes), the walk item it is read from, the evidence of a keyed add_edge record, and the records
// of a replay written as the single adds write them, in runs where nothing between them differs.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

// A keyed edge of a source among some kept nodes, as an induced build reads it: the endpoints'
// places among the kept nodes in node order (the indices a store built from those nodes in that
// order gives them), their slots in the source, the internal key and the stored map.
struct KeptKeyedEdge {
  std::uint64_t u, v;
  std::uint64_t su, sv;
  std::uint64_t key;
  const qvx::runtime::AttrMap* attrs;
};

// A keyed edge to replay: endpoints by their index among the replay's nodes, the key it is added
// under and its attributes.
struct ReplayedKeyedEdge {
  std::uint64_t u, v;
  std::uint64_t key;
  qvx::runtime::AttrMap attrs;
};

// An edge of a simple graph (each pair once) to place in a keyed store under key 0: its endpoints by
// index among the store's nodes (node slots stay below 2^32), in the order the edges are added.
struct SimplePair {
  std::uint32_t u, v;
};

// A pair of a MultiGraph as its copy both ways holds it: the copy's slots of the pair's first arc
// (the lesser name first; the reverse arc comes next but for a self-loop), its number of keys and
// its position in the source's edge store (both below 2^32, as every store position is).
struct BothWaysPair {
  std::uint32_t a, b;
  std::uint32_t keys;
  std::uint32_t source;
};

// What a placed edge's record says: the observation it was admitted with, its key and the number
// of keys its pair holds afterwards.
struct PlacedKeyedEdge {
  double observation;
  std::uint64_t key;
  std::uint64_t key_count;
};

// Writes the evidence of a keyed "add_edge" record into `ev` (empty); each store names the signals
// of its two endpoints' creation (`created_signals`: the first endpoint's, then the second's).
inline void write_keyed_add_edge_evidence(qvx::runtime::EvidenceTerms& ev, std::uint64_t key, std::uint64_t key_count,
                                          const std::string_view (&created_signals)[2], bool first_created,
                                          bool second_created) {
  using qvx::runtime::RecordText;
  ev.emplace_back(RecordText::fixed("edge_key"), count_text(key), -2.0);
  ev.emplace_back(RecordText::fixed("edge_attr_count"), count_text(key_count), -2.0);
  ev.emplace_back(RecordText::fixed(created_signals[0]), bool_text(first_created), -1.25);
  ev.emplace_back(RecordText::fixed(created_signals[1]), bool_text(second_created), -1.25);
}

// The index of the first edge of `edges` that add_edge's gate would refuse; edges.size() for none.
inline std::size_t first_refused_edge(const qvx::runtime::RuntimePolicy& policy,
                                      const std::vector<ReplayedKeyedEdge>& edges) noexcept {
  // Each map's body lies anywhere: it is loaded some edges ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i + kAhead < edges.size()) edges[i + kAhead].attrs.prefetch_body();
    if (edge_would_be_refused(policy, edges[i].attrs, edges[i].u == edges[i].v)) return i;
  }
  return edges.size();
}

// Calls new_pair(u, v) for each edge of edges[0, end) that starts a run of its pair, and returns
// their number: a replay lists a pair's keys one after another, so this counts its pairs exactly
// (and bounds them otherwise), and the rows and the store can be given their room once. Every
// endpoint must be below `nodes`.
template <class NewPair>
std::size_t count_replayed_pairs(const std::vector<ReplayedKeyedEdge>& edges, std::size_t end, std::size_t nodes,
                                 NewPair&& new_pair) {
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const ReplayedKeyedEdge& e = edges[i];
    if (e.u >= nodes || e.v >= nodes) qvx::internal_failure("replayed edges join replayed nodes");
    if (i > 0 && edges[i - 1].u == e.u && edges[i - 1].v == e.v) continue;
    ++pairs;
    new_pair(e.u, e.v);
  }
  return pairs;
}

// Whether the "add_node" records of nodes with attrs_counts[i] attributes each go in as one run:
// their decision allows and every count's label is static (a run's evidence must not allocate).
inline bool replayed_nodes_run(const qvx::runtime::RuntimePolicy& policy,
                               const std::vector<std::uint64_t>& attrs_counts) {
  if (!policy.allows(0.0)) return false;
  for (std::uint64_t n : attrs_counts)
    if (n >= qvx::runtime::kBorrowedIndexLabels) return false;
  return true;
}

// The "add_node" records of nodes new to a store, with attrs_counts[i] attributes each, as one run
// when every count's label is static (a run's evidence must not allocate), else one by one.
inline void record_replayed_nodes(qvx::runtime::RuntimePolicy& policy, const std::vector<std::uint64_t>& attrs_counts) {
  bool borrowed = true;
  for (std::uint64_t n : attrs_counts) borrowed = borrowed && n < qvx::runtime::kBorrowedIndexLabels;
  if (!borrowed) {
    for (std::uint64_t n : attrs_counts)
      policy.record_decision_with(qvx::runtime::RecordText::fixed("add_node"), 0.0, false,
                                  [&](qvx::runtime::EvidenceTerms& ev) { write_add_node_evidence(ev, false, n); });
    return;
  }
  policy.record_decision_run(attrs_counts.size(), "add_node", 0.0, 2,
                             [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) noexcept {
                               write_add_node_evidence(ev, false, attrs_counts[i]);
                             });
}

// The room of a replay's "add_edge" records, made before its first edge goes in, so that memory
// running out stops the replay before it changes the store or not at all. The edges replayed all
// passed the gate, so their records allow and go in as one run: the ledger's ring gets the size
// the run (and the gate's refusal of the next edge, when one stops the replay) grows it to, and
// owned texts are made for the labels past the static ones of the records the run writes (those
// live at its end; a key count past the static labels needs the edge's key, or with uncounted keys
// its place, past them too). A replay of no edge makes nothing.
//
// With `lead` (attribute counts of nodes just replayed, null for none) the nodes' "add_node" records
// come first: where both go in as runs they and the edges' records are one run, written with the
// edges' (the nodes' records the edges' retention drops are never written), else the nodes' are
// written here. A room whose lead is not written yet writes it alone by record_lead_alone, which
// a replay that stops by an error calls.
class ReplayRecordRoom {
 public:
  ReplayRecordRoom(qvx::runtime::RuntimePolicy& policy, const std::vector<ReplayedKeyedEdge>& edges, std::size_t n,
                   bool keys_count_pairs, const std::vector<std::uint64_t>* lead = nullptr) {
    // Every edge of [0, n) passed the gate (the first refused one, if any, is edges[n]), so their
    // records allow whatever the policy says of the other kind of edge.
    const bool edges_run = n > 0;
    if (lead != nullptr && !lead->empty()) {
      if (!edges_run || !replayed_nodes_run(policy, *lead)) {
        record_replayed_nodes(policy, *lead);
      } else {
        lead_ = lead;
      }
    }
    if (!edges_run) return;
    const std::size_t ahead = lead_ ? lead_->size() : 0;
    std::size_t live = 0;
    try {
      live = policy.decision_log().reserve_allow_run(ahead + n);
      // The gate's refusal of edges[n] is recorded after the run: its slot too.
      if (n < edges.size()) policy.decision_log().reserve_allow_run(ahead + n + 1);
    } catch (...) {
      record_lead_alone(policy);
      throw;
    }
    if (live > n) live = n;  // those past the edges' are the nodes'
    using qvx::runtime::kBorrowedIndexLabels;
    std::size_t texts = 0;
    for (std::size_t i = n - live; i < n; ++i) {
      const std::uint64_t key = edges[i].key;
      texts += key >= kBorrowedIndexLabels;
      texts += (keys_count_pairs ? key + 1 : i + 1) >= kBorrowedIndexLabels;
    }
    try {
      texts_.reserve(texts);
      for (std::size_t t = 0; t < texts; ++t) texts_.push_back(qvx::runtime::RecordText::owned_room(kDigits));
    } catch (...) {
      record_lead_alone(policy);
      throw;
    }
    run_ = true;
  }
  // The room of n records whose labels are all static (a simple graph's pairs, key 0 each, each of
  // the n passed by the gate), and of the gate's refusal of the next one when `refused`.
  ReplayRecordRoom(qvx::runtime::RuntimePolicy& policy, std::size_t n, bool refused = false) {
    if (n == 0) return;
    policy.decision_log().reserve_allow_run(n + (refused ? 1 : 0));
    run_ = true;
  }
  bool run() const noexcept { return run_; }
  // The nodes' records still to be written ahead of the edges' (null: none, or written).
  const std::vector<std::uint64_t>* lead() const noexcept { return lead_; }
  // Writes the nodes' records still to be written, alone; afterwards there are none.
  void record_lead_alone(qvx::runtime::RuntimePolicy& policy) {
    if (lead_ == nullptr) return;
    const std::vector<std::uint64_t>* lead = lead_;
    lead_ = nullptr;
    record_replayed_nodes(policy, *lead);
  }
  void lead_written() noexcept { lead_ = nullptr; }
  // The label of `n`: static, or written in the next text made (the room holds one for each label
  // the run writes; past them a text of its own, as the records one by one would allocate).
  qvx::runtime::RecordText label(std::uint64_t n) {
    if (n < qvx::runtime::kBorrowedIndexLabels) return qvx::runtime::RecordText::fixed(qvx::runtime::index_label(n).view());
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    if (used_ < texts_.size() && texts_[used_].overwrite(text)) return std::move(texts_[used_++]);
    return qvx::runtime::RecordText::owned(text);
  }

 private:
  static constexpr std::size_t kDigits = 20;  // the longest label of a 64-bit count
  bool run_ = false;
  const std::vector<std::uint64_t>* lead_ = nullptr;
  std::vector<qvx::runtime::RecordText> texts_;
  std::size_t used_ = 0;
};

// The "add_edge" records of edges placed between existing nodes, in order: one run when the room
// says so, else runs of one observation whose labels are all static, the other edges one by one.
inline void record_replayed_edges(qvx::runtime::RuntimePolicy& policy, const std::vector<PlacedKeyedEdge>& placed,
                                  const std::string_view (&created_signals)[2], ReplayRecordRoom& room) {
  if (room.run()) {
    const PlacedKeyedEdge* run = placed.data();
    const auto p_at = [run](std::size_t i) noexcept { return run[i].observation; };
    const auto fill = [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) noexcept {
      using qvx::runtime::RecordText;
      ev.emplace_back(RecordText::fixed("edge_key"), room.label(run[i].key), -2.0);
      ev.emplace_back(RecordText::fixed("edge_attr_count"), room.label(run[i].key_count), -2.0);
      ev.emplace_back(RecordText::fixed(created_signals[0]), bool_text(false), -1.25);
      ev.emplace_back(RecordText::fixed(created_signals[1]), bool_text(false), -1.25);
    };
    if (const std::vector<std::uint64_t>* lead = room.lead()) {
      room.lead_written();
      policy.record_allow_runs_of(
          lead->size(), "add_node", 0.0, 2,
          [lead](std::size_t i, qvx::runtime::EvidenceTerms& ev) noexcept {
            write_add_node_evidence(ev, false, (*lead)[i]);
          },
          placed.size(), "add_edge", p_at, 4, fill);
      return;
    }
    policy.record_allow_run_of(placed.size(), "add_edge", p_at, 4, fill);
    return;
  }
  const auto borrowed = [](const PlacedKeyedEdge& e) {
    return e.key < qvx::runtime::kBorrowedIndexLabels && e.key_count < qvx::runtime::kBorrowedIndexLabels;
  };
  std::size_t i = 0;
  while (i < placed.size()) {
    if (!borrowed(placed[i])) {
      const PlacedKeyedEdge& e = placed[i++];
      policy.record_decision_with(qvx::runtime::RecordText::fixed("add_edge"), e.observation, false,
                                  [&](qvx::runtime::EvidenceTerms& ev) {
                                    write_keyed_add_edge_evidence(ev, e.key, e.key_count, created_signals, false, false);
                                  });
      continue;
    }
    std::size_t end = i + 1;
    while (end < placed.size() && borrowed(placed[end]) && placed[end].observation == placed[i].observation) ++end;
    const PlacedKeyedEdge* run = placed.data() + i;
    policy.record_decision_run(end - i, "add_edge", placed[i].observation, 4,
                               [&](std::size_t j, qvx::runtime::EvidenceTerms& ev) noexcept {
                                 write_keyed_add_edge_evidence(ev, run[j].key, run[j].key_count, created_signals,
                                                               false, false);
                               });
    i = end;
  }
}

// The index of the first of `pairs` add_edge's gate would refuse for its observation alone (the
// maps are known to be free of the incompatible prefix); pairs.size() for none.
inline std::size_t first_refused_simple_pair(const qvx::runtime::RuntimePolicy& policy,
                                             const std::vector<SimplePair>& pairs) noexcept {
  const bool edges_pass = edge_admitted(policy, 0.08), loops_pass = edge_admitted(policy, 0.22);
  if (edges_pass && loops_pass) return pairs.size();
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].u == pairs[i].v ? !loops_pass : !edges_pass) return i;
  return pairs.size();
}

// The "add_edge" records of pairs[0, end), each placed as the one key 0 of its pair: one run when
// the room says so, else one run per stretch of self-loops or of other edges (their observations
// differ).
inline void record_simple_pairs(qvx::runtime::RuntimePolicy& policy, const std::vector<SimplePair>& pairs,
                                std::size_t end, const std::string_view (&created_signals)[2], ReplayRecordRoom& room) {
  static_assert(qvx::runtime::kBorrowedIndexLabels > 1, "key 0 and count 1 have static labels");
  if (room.run()) {
    const SimplePair* at = pairs.data();
    policy.record_allow_run_of(
        end, "add_edge", [at](std::size_t i) noexcept { return at[i].u == at[i].v ? 0.22 : 0.08; }, 4,
        [&](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
          write_keyed_add_edge_evidence(ev, 0, 1, created_signals, false, false);
        });
    return;
  }
  std::size_t i = 0;
  while (i < end) {
    const bool loop = pairs[i].u == pairs[i].v;
    std::size_t j = i + 1;
    while (j < end && (pairs[j].u == pairs[j].v) == loop) ++j;
    policy.record_decision_run(j - i, "add_edge", loop ? 0.22 : 0.08, 4,
                               [&](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
                                 write_keyed_add_edge_evidence(ev, 0, 1, created_signals, false, false);
                               });
    i = j;
  }
}

}  // namespace qvx_classes::detail
