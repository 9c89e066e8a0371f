#pragma once
// Node-pair arguments: a sequence of 2-tuples, taken apart before the graph is looked at and turned
// into canonical key pairs afterwards (conversion may run the nodes' own Python code).

#include <Python.h>

#include <string>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

using NodePairItems = std::vector<std::pair<py::Ref, py::Ref>>;
using NodeKeyPairs = std::vector<std::pair<std::string, std::string>>;

// The items of a sequence (not a str) of 2-tuples; anything else is the argument error naming `name`.
NodePairItems arg_node_pairs(PyObject* o, const char* name);
// The canonical keys of both nodes of every pair, in order; a conversion error propagates.
NodeKeyPairs collect_node_pair_keys(const NodePairItems& pairs);

}  // namespace qvx::python
