// get_edge_data: hands out an edge's live attribute dict, marking the edge dirty first because the
// caller may write into it.

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python::graph_methods {

// Finds an edge by the string keys of its endpoints and returns its attribute dict. Both endpoints
// are checked for hashability before any key is formed, and the borrow is exclusive because a
// successful lookup changes the graph's dirty state.
const py::Signature kGetEdgeDataSig("Graph.get_edge_data", {{"u", true}, {"v", true}, {"default"}});
QVX_GRAPH_FASTCALL(get_edge_data) {
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(kGetEdgeDataSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) -> PyObject* {
      PyObject *u = a[0], *v = a[1];
      ensure_hashable(u);
      ensure_hashable(v);
      NodeKeyBuffer bu, bv;
      std::string_view ku = node_key_to_string_inline(u, bu);
      std::string_view kv = node_key_to_string_inline(v, bv);
      auto pos = s.inner.edge_position(ku, kv);
      // Without an edge the caller gets its default, or None if none was passed, and nothing is
      // marked dirty.
      if (!pos) return py::Ref::borrow(a.has(2) ? a[2] : Py_None).release();
      s.mark_edge_dirty_at(*pos);
      py::Ref d = s.materialize_edge_at(*pos);
      return d.release();
    });
  });
}

}  // namespace qvx::python::graph_methods
