// The weight reading of the minimum-weight projections.

#include "classes/projections.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx_classes {

double projection_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight) {
  // The shared rule already reads every value it cannot use as 1.0.
  return qvx::runtime::read_weight(&attrs, weight).value;
}

}  // namespace qvx_classes
