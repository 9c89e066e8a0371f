#pragma once
// What the cut entry points share: node-set arguments in their argument texts, canonical keys of
// their items, the display objects of dense results, and the refusal of an edge weight a cut kernel
// could not use.

#include <Python.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/connectivity/cuts.hpp"
#include "classes/store_fwd.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The items of a sequence argument other than a str, refused as "argument '<name>': ..." with None
// shown as "'None' is not an instance of 'Sequence'".
std::vector<py::Ref> cut_set_items(PyObject* o, const char* name);
// A str argument, refusals naming "str" (None: "'None' is not an instance of 'str'").
std::string cut_str_arg(PyObject* o, const char* name);
// The canonical key of each item, in order; the first failure propagates.
std::vector<std::string> cut_set_keys(std::span<const py::Ref> items);

// ValueError "edge (u, v) has an unusable weight: w" for the edge the kernel refused in `store`.
[[noreturn]] void raise_unusable_cut_weight(const GraphRef& g, const qvx_classes::Graph& store,
                                            const qvx::algo::UnusableCutWeight& edge, std::string_view weight);
[[noreturn]] void raise_unusable_cut_weight(const GraphRef& g, const qvx_classes::DiGraph& store,
                                            const qvx::algo::UnusableCutWeight& edge, std::string_view weight);

}  // namespace qvx::python
