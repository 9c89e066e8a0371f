#pragma once
// What removal does to a DiGraph's own mirrors, for the shared removal rules (binding_removal.hpp)
// that the type's method table instantiates.

#include <string>

#include "python/classes/common/binding_removal.hpp"
#include "python/classes/digraph/py_digraph.hpp"

namespace qvx::python {

bool remove_edge_mirrored(PyDiGraph& s, const std::string& ku, const std::string& kv);
void forget_node_row_cells(PyDiGraph& s, const std::string& k);
void purge_node_overrides(PyDiGraph& s, const DoomedKeys& doomed);
void clear_edge_mirrors(PyDiGraph& s);

}  // namespace qvx::python
