#pragma once
// Pair-node insertion of the line graphs and products: one name per position, a repeated name
// (member texts holding ", ") mapped to the node its first position made.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"

namespace qvx::algo::operators_detail {

// The text of dense index i: texts[i] when texts are given, else the store's key.
inline std::string_view member_text(MemberTexts texts, const std::vector<std::string_view>& keys, std::uint64_t i) {
  return texts.empty() ? keys[i] : std::string_view(texts[i]);
}

class PairNodes {
 public:
  explicit PairNodes(std::size_t positions) {
    node_of_.reserve(positions);
    names_.reserve(positions);
    index_.reserve(positions);
  }
  // Adds the position named (a, b), members (i, j).
  void add(std::string_view a, std::string_view b, std::uint64_t i, std::uint64_t j) {
    std::string name = pair_node_name(a, b);
    auto [it, fresh] = index_.try_emplace(name, names_.size());
    if (fresh) {
      members_.emplace_back(i, j);
      names_.push_back(std::move(name));
    }
    node_of_.push_back(it->second);
  }
  // Positions that shared a name (only then does the position-to-node map differ from identity).
  bool merged() const noexcept { return names_.size() != node_of_.size(); }
  std::uint64_t node_of(std::uint64_t position) const noexcept { return node_of_[position]; }
  // Inserts the nodes in one batch and hands the members over.
  template <class Store>
  std::vector<std::pair<std::uint64_t, std::uint64_t>> insert_into(Store& s) {
    index_.clear();
    s.extend_nodes_unrecorded(std::move(names_));
    return std::move(members_);
  }

 private:
  std::unordered_map<std::string, std::uint64_t> index_;
  std::vector<std::string> names_;
  std::vector<std::uint64_t> node_of_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> members_;
};

}  // namespace qvx::algo::operators_detail
