#pragma once
// Link-prediction scores of node pairs of a simple undirected store: the four classic indices, the
// community-aware variants and the integer counts the package's Python layer finishes itself.
// Pairs are dense positions; a pair may be (u, u) and may repeat.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "classes/row_table.hpp"

namespace qvx::algo::link_prediction {

struct PairPosition {
  bool found = false;
  std::uint64_t u = 0;
  std::uint64_t v = 0;
};

using KeyPair = std::pair<std::string, std::string>;

// Key -> position for one call, so a node named by many pairs is looked up in the store once.
class PairPositionCache {
 public:
  explicit PairPositionCache(const qvx_classes::NodeTable& nodes) : nodes_(&nodes) {}
  std::optional<std::uint64_t> position_of(std::string_view key);

 private:
  const qvx_classes::NodeTable* nodes_;
  std::unordered_map<std::string_view, std::optional<std::uint64_t>> cache_;
};

std::vector<PairPosition> resolve_pairs(const qvx_classes::Graph& g, const std::vector<KeyPair>& pairs);

// Every pair of distinct non-adjacent nodes once, the earlier first, by first then second position.
std::vector<PairPosition> non_adjacent_pairs(const qvx_classes::Graph& g);

// Common neighbours by stamps: one stamp per node, never cleared but once every 2^32 - 1 calls.
class CommonNeighborScratch {
 public:
  explicit CommonNeighborScratch(std::uint64_t n) : stamps_(n, 0) {}
  // R(u) ∩ R(v) in the order of the longer row (of v's on a tie), into common().
  const std::vector<std::uint64_t>& intersect(qvx_classes::RowSpan ru, qvx_classes::RowSpan rv);
  const std::vector<std::uint64_t>& common() const noexcept { return common_; }
  std::vector<double>& weights() noexcept { return weights_; }
  std::uint32_t stamp() const noexcept { return stamp_; }
  // For tests of the wrap-around: the stamp the next intersection advances from.
  void set_stamp(std::uint32_t s) noexcept { stamp_ = s; }
  const std::vector<std::uint32_t>& stamps() const noexcept { return stamps_; }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t stamp_ = 0;
  std::vector<std::uint64_t> common_;
  std::vector<double> weights_;
};

// Scores of unordered pairs named more than once, kept only for calls of more than seven pairs;
// read and written by pair index, each repeated unordered pair in one slot.
class RepeatedPairMemo {
 public:
  // `n`: the node count, above every position of a found pair.
  RepeatedPairMemo(const std::vector<PairPosition>& pairs, std::uint64_t n);
  bool in_use() const noexcept { return in_use_; }
  // Whether pair k names an unordered pair that another found pair names too.
  bool repeated(std::size_t k) const noexcept { return k < slot_.size() && slot_[k] != kNoSlot; }
  std::optional<double> lookup(std::size_t k) const;
  void store(std::size_t k, double score);

 private:
  struct Entry {
    bool scored = false;
    double score = 0.0;
  };
  static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};
  bool in_use_ = false;
  std::vector<std::uint32_t> slot_;
  std::vector<Entry> scores_;
};

enum class Index : std::uint8_t { AdamicAdar, Jaccard, ResourceAllocation, PreferentialAttachment };

// One score per pair, in pair order.
std::vector<double> score_pairs(const qvx_classes::Graph& g, const std::vector<PairPosition>& pairs, Index index);

// Per position, the text of its `attr` attribute, or none.
std::vector<std::optional<std::string>> community_labels(const qvx_classes::Graph& g, std::string_view attr);

enum class CommunityIndex : std::uint8_t { CommonNeighbors, ResourceAllocation };
std::vector<double> score_pairs_by_community(const qvx_classes::Graph& g, const std::vector<PairPosition>& pairs,
                                             std::string_view attr, CommunityIndex index);

// Per pair: common neighbours other than u and v, and the size of the union of the two rows.
struct JaccardCounts {
  std::uint64_t common = 0;
  std::uint64_t union_size = 0;
};
std::vector<JaccardCounts> jaccard_counts(const qvx_classes::Graph& g, const std::vector<PairPosition>& pairs);
// Per pair: the degrees (a self-loop twice) of the common neighbours other than u and v, in u's row order.
std::vector<std::vector<std::uint64_t>> common_neighbor_degrees(const qvx_classes::Graph& g,
                                                                const std::vector<PairPosition>& pairs);

}  // namespace qvx::algo::link_prediction
