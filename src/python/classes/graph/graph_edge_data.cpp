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

namespace {

bool exact_str_or_int(PyObject* o) { return PyUnicode_CheckExact(o) || PyLong_CheckExact(o); }

}  // namespace

const py::Signature kGetEdgeDataSig("Graph.get_edge_data", {{"u", true}, {"v", true}, {"default"}});
QVX_GRAPH_FASTCALL(get_edge_data) {
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(kGetEdgeDataSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) -> PyObject* {
      PyObject *u = a[0], *v = a[1];
      ensure_hashable(u);
      ensure_hashable(v);
      const bool fast = exact_str_or_int(u) && exact_str_or_int(v);
      if (fast) {
        if (auto i = s.node_index_cached(u)) {
          if (auto j = s.node_index_cached(v)) {
            if (py::Ref d = s.edge_slot_cache_get(*i, *j)) {
              s.mark_edge_dirty(*i, *j);
              return d.release();
            }
          }
        }
      }
      NodeKeyBuffer bu, bv;
      std::string ku(node_key_to_string_inline(u, bu));
      std::string kv(node_key_to_string_inline(v, bv));
      if (!s.inner.has_edge(ku, kv)) return py::Ref::borrow(a.has(2) ? a[2] : Py_None).release();
      s.mark_edge_dirty_by_key(ku, kv);
      py::Ref d = s.materialize_edge_py_attrs(ku, kv);
      if (fast) {
        auto i = s.node_index_cached(u);
        auto j = i ? s.node_index_cached(v) : std::nullopt;
        if (i && j) s.edge_slot_cache_put(*i, *j, d.get());
      }
      return d.release();
    });
  });
}

}  // namespace qvx::python::graph_methods
