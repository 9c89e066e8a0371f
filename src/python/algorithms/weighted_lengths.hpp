#pragma once
// What the weighted entry points share on the Python side: lengths as Python numbers, and the one
// error for an edge whose weight the search cannot use.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "algorithms/shortest_paths/path_length.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::python {

// A native length with its integral flag: a float when the flag is clear, the value is not finite
// or has a fractional part, or its magnitude is past 2^127; else the int of exactly that value.
py::Ref length_to_py(double value, bool integral);
// A length with its exact integer sum: the int of the exact sum while integral, else the float.
py::Ref length_to_py(const qvx::algo::PathLength& length);

// An edge a search refused, named for the message: canonical keys of its endpoints in the
// direction read and a copy of the stored value (none when it could not be found).
struct UnusableWeightReport {
  std::string u;
  std::string v;
  std::optional<qvx::runtime::CgseValue> stored;
};

// ValueError "edge (u, v) has an unusable weight: w": u and v the reprs of the graph's node objects,
// w the repr of the value (the edge's live attribute dict's when the graph holds one for it). The
// flow family names the value a "capacity" instead.
[[noreturn]] void raise_unusable_weight(const GraphRef& g, const UnusableWeightReport& edge, std::string_view weight,
                                        std::string_view noun = "weight");

}  // namespace qvx::python
