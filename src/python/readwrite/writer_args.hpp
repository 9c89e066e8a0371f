#pragma once
// What every format writer does with its graph argument before it writes.

#include <string>

#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

// Multigraphs would lose their parallel edges in the file formats.
inline void refuse_multigraph(const GraphRef& g, const char* function) {
  if (g.is_multigraph())
    py::raise_type_error(std::string(function) + " does not support MultiGraph or MultiDiGraph without losing parallel edges");
}

}  // namespace qvx::python
