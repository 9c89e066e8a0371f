// neighbors: answered by canonical keys, so 1, 1.0 and True name one node.

#include "python/classes/common/row_lists.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"

namespace qvx::python::graph_methods {

const py::Signature kNeighborsSig("Graph.neighbors", {{"n", true}});
QVX_GRAPH_FASTCALL(neighbors) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kNeighborsSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) {
      // The flag says whether the override map is empty, that is, whether no row shows a neighbour
      // object of its own. The lambda finds the object that u's row shows for v; the arguments are
      // row owner first, then member.
      return node_row_list(s, s.inner.row_table(), a[0], s.adj_py_keys.empty(), [&](std::string_view u, std::string_view v) {
               return s.adj_row_key_object(u, v);
             }).release();
    });
  });
}

}  // namespace qvx::python::graph_methods
