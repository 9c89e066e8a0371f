#pragma once
// Node lists given by the caller, resolved to dense indices of the store a kernel reads. With the
// interpreter lock held; the objects' own hash and repr may run.

#include <Python.h>

#include <cstdint>
#include <span>
#include <vector>

#include "classes/store_fwd.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The dense index of each object, in order, repeats kept. An object that is not a node stops the
// walk with NodeNotFound "The node " + repr(object) + " is not in the graph."; an error of the
// hash test (an unhashable object), of the key conversion or of repr propagates. Complexity: O(objects) lookups.
std::vector<std::uint64_t> resolve_nbunch_indices(std::span<const py::Ref> objects, const qvx_classes::Graph& g);
std::vector<std::uint64_t> resolve_nbunch_indices_directed(std::span<const py::Ref> objects,
                                                           const qvx_classes::DiGraph& g);

}  // namespace qvx::python
