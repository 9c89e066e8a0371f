// Graph's relabelled copy: the body every class shares (common/relabel_copy.hpp); a graph whose
// rows show neighbour objects of their own is declined.

#include "python/classes/common/relabel_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"

namespace qvx::python::graph_methods {

QVX_GRAPH_FASTCALL(native_relabel_copy) {
  return relabel::native_relabel_copy<PyGraph>(self, args, nargs, kwnames,
                                               [](const PyGraph& s) { return !s.adj_py_keys.empty(); });
}

}  // namespace qvx::python::graph_methods
