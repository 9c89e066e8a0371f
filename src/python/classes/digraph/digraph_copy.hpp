#pragma once
// The state builders of `DiGraph`'s copies, shared by the methods that return copies.

#include <memory>

#include "python/classes/digraph/py_digraph.hpp"

namespace qvx::python {

// What `copy()` returns: the store with predecessor rows in canonical order, the source's pending
// edge edits pushed into it, new live dicts, the successor row display overrides.
std::unique_ptr<PyDiGraph> digraph_copy_state(PyDiGraph& s);
// What `copy.copy` returns: store, rows and overrides as they are, the source's graph dict itself.
std::unique_ptr<PyDiGraph> digraph_clone_state_verbatim(PyDiGraph& s);

}  // namespace qvx::python
