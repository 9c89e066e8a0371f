// The read side of `Graph` that is not a slot: size and adjacency.

#include <string>

#include "python/classes/common/row_lists.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python::graph_methods {

const py::Signature kSizeSig("Graph.size", {{"weight"}});
QVX_GRAPH_FASTCALL(size) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSizeSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) {
      if (!a.has(0)) return py::checked(PyFloat_FromDouble(static_cast<double>(s.inner.edge_count()))).release();
      std::string_view w = py::arg_str(a[0], "weight");
      py::Ref name = py::checked(PyUnicode_FromStringAndSize(w.data(), static_cast<Py_ssize_t>(w.size())));
      double total = 0.0;
      for (const auto& e : s.inner.edges_ordered()) {
        py::Ref v = s.edge_attr_value(e.u, e.v, name.get());
        if (!v) {
          total += 1.0;
          continue;
        }
        double x = PyFloat_AsDouble(v.get());
        if (x == -1.0 && PyErr_Occurred()) py::throw_already_set();
        total += x;
      }
      return py::checked(PyFloat_FromDouble(total)).release();
    });
  });
}

QVX_GRAPH_NOARGS(adjacency) {
  return py::guarded_object([&] {
    return with_shared(self, [](PyGraph& s) {
      return adjacency_list(s, s.inner.row_table(), s.adj_py_keys.empty(), [&](std::string_view u, std::string_view v) {
               return s.adj_row_key_object(u, v);
             }).release();
    });
  });
}

}  // namespace qvx::python::graph_methods
