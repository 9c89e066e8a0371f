// The weighted size of the directed store by the two-level sum.

#include "classes/digraph_weighted_sums.hpp"

namespace qvx_classes {

std::optional<double> weighted_size_two_level(const DiGraph& g, SumRule rule, const TermColumn& column) {
  return halved_degree_sum(
      rule, [&](auto&& sink) { return for_each_directed_weighted_degree(g, DegreeSides{}, rule, column, sink); });
}

}  // namespace qvx_classes
