// The read side of `Graph` that is not a slot: getters, the name setter, counts, size and adjacency.

#include <string>

#include "python/classes/common/binding_compare.hpp"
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

QVX_GRAPH_NOARGS(is_directed) {
  return py::guarded_object([&] { return with_shared(self, [](PyGraph&) { Py_RETURN_FALSE; }); });
}

QVX_GRAPH_FASTCALL(size) { return compare::size<PyGraph>(self, args, nargs, kwnames); }

QVX_GRAPH_NOARGS(adjacency) {
  return py::guarded_object([&] {
    return with_shared(self, [](PyGraph& s) {
      if (s.adj_py_keys.empty()) {
        // Rows by dense index with the node objects by index: no lookup per member.
        py::Ref objs = s.node_objects_tuple();
        const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
        py::GcPause pause;
        py::Ref out = py::checked(PyList_New(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
          auto row = s.inner.row_at_position(static_cast<std::uint64_t>(i));
          if (!row) qvx::internal_failure("index out of bounds");
          py::Ref nbrs = py::checked(PyList_New(static_cast<Py_ssize_t>(row->size())));
          for (std::size_t j = 0; j < row->size(); ++j) {
            const std::uint64_t k = (*row)[j];
            if (k >= static_cast<std::uint64_t>(n)) qvx::internal_failure("index out of bounds");
            PyList_SET_ITEM(nbrs.get(), static_cast<Py_ssize_t>(j),
                            Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(k))));
          }
          PyObject* pair = PyTuple_Pack(2, PyTuple_GET_ITEM(objs.get(), i), nbrs.get());
          if (pair == nullptr) py::throw_already_set();
          PyList_SET_ITEM(out.get(), i, pair);
        }
        return out.release();
      }
      py::Ref out = py::checked(PyList_New(0));
      for (std::string_view u : s.inner.nodes()) {
        py::Ref node = s.py_node_key(u);
        py::Ref nbrs = py::checked(PyList_New(0));
        for (std::string_view v : s.inner.neighbor_names(u)) {
          py::Ref o = s.adj_row_key_object(u, v);
          if (PyList_Append(nbrs.get(), o.get()) < 0) py::throw_already_set();
        }
        py::Ref pair = py::checked(PyTuple_Pack(2, node.get(), nbrs.get()));
        if (PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  });
}

}  // namespace qvx::python::graph_methods
