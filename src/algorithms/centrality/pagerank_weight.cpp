/*
 * Builds a fresh map per call, its one entry a Float under kPagerankWeightKey.
 */
#include "algorithms/centrality/pagerank_weight.hpp"

namespace qvx::algo {

qvx::runtime::AttrMap pagerank_weight_attr_map(double w) {
  qvx::runtime::AttrMap map;
  map.insert(kPagerankWeightKey, qvx::runtime::CgseValue::from_float(w));
  return map;
}

}  // namespace qvx::algo
