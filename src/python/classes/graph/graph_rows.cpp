// Whole adjacency structures and single rows in one call each: the node-keys tuple, the adjacency
// as new dicts, the cached live row dicts and row key dicts, and one edge's live dict.

#include <span>

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

namespace {

// The slot of the node `n` names, by its canonical key formed without allocating where it fits.
std::optional<std::uint64_t> slot_of_object(PyGraph& s, PyObject* n) {
  NodeKeyBuffer buf;
  return s.slot_of(node_key_to_string_inline(n, buf));
}

[[noreturn]] void raise_not_in_graph(PyObject* n) {
  qvx::throw_error(qvx::ErrorKind::GraphError, "The node " + py::str_of(n) + " is not in the graph.");
}

// iter(self.adj[n]), with a missing node reported as the graph's own error.
PyObject* neighbors_through_adj(PyObject* self, PyObject* n) {
  py::Ref adj = py::checked(PyObject_GetAttrString(self, "adj"));
  PyObject* row = PyObject_GetItem(adj.get(), n);
  if (row == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_KeyError)) {
      PyErr_Clear();
      raise_not_in_graph(n);
    }
    py::throw_already_set();
  }
  py::Ref held = py::Ref::steal(row);
  return py::checked(PyObject_GetIter(held.get())).release();
}

}  // namespace

QVX_GRAPH_NOARGS(native_node_keys) {
  return py::guarded_object(
      [&] { return with_shared(self, [](PyGraph& s) { return s.node_objects_tuple().release(); }); });
}

QVX_GRAPH_NOARGS(native_adjacency_dict) {
  return py::guarded_object([&] {
    return with_exclusive(self, [](PyGraph& s) {
      // Every edge dict is handed out.
      if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
      py::Ref objs = s.node_objects_tuple();
      const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
      const auto& table = s.inner.node_table();
      const std::optional<std::vector<std::uint64_t>> dense = table.slot_dense_map();
      const qvx_classes::RowPositions* positions = s.inner.row_positions();
      py::Ref outer = py::checked(PyDict_New());
      std::uint64_t k = 0;
      for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
        if (!table.is_live(slot)) continue;
        if (k >= n) qvx::internal_failure("index out of bounds");
        const auto& row = s.inner.row_table().row(slot);
        py::Ref inner = py::checked(PyDict_New());
        const std::span<const std::uint32_t> at_row =
            positions != nullptr ? positions->row(slot) : std::span<const std::uint32_t>();
        for (std::size_t j = 0; j < row.size(); ++j) {
          const std::uint64_t t = row[j];
          const std::uint64_t dt = dense ? (t < dense->size() ? (*dense)[t] : n) : t;
          if (dt >= n) qvx::internal_failure("adj_indices entries are valid node slots");
          std::size_t pos;
          if (positions != nullptr) {
            pos = at_row[j];
          } else {
            auto at = s.inner.edge_position_slots(slot, t);
            if (!at) qvx::internal_failure("adjacency entries have matching edge storage");
            pos = *at;
          }
          py::Ref attrs = s.materialize_edge_at(pos);
          if (PyDict_SetItem(inner.get(), PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(dt)), attrs.get()) < 0)
            py::throw_already_set();
        }
        if (PyDict_SetItem(outer.get(), PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(k)), inner.get()) < 0)
          py::throw_already_set();
        ++k;
      }
      return outer.release();
    });
  });
}

const py::Signature kNeighborsIterSig("Graph._native_neighbors_iter", {{"n", true}});
QVX_GRAPH_FASTCALL(native_neighbors_iter) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kNeighborsIterSig, args, nargs, kwnames, a);
    PyObject* n = a[0];
    ensure_hashable_unless_scalar(n);
    // An overridden node set or adjacency answers through `adj`, with no borrow held.
    const bool overridden = with_shared(self, [](PyGraph& s) {
      return s.head.node_override_set || s.head.adj_override_set;
    });
    if (overridden) return neighbors_through_adj(self, n);
    py::Ref keys = with_exclusive(self, [&](PyGraph& s) -> py::Ref {
      auto slot = slot_of_object(s, n);
      if (!slot) raise_not_in_graph(n);
      return s.row_key_dict(*slot);
    });
    return py::checked(PyObject_GetIter(keys.get())).release();
  });
}

const py::Signature kAdjacencyRowDictSig("Graph._native_adjacency_row_dict", {{"node", true}});
QVX_GRAPH_FASTCALL(native_adjacency_row_dict) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kAdjacencyRowDictSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      auto slot = slot_of_object(s, a[0]);
      if (!slot) py::raise_key_error(a[0]);
      py::Ref d = s.live_row_dict(*slot);
      // Served from the cache or made now, the row hands out its edge dicts.
      if (PyDict_GET_SIZE(d.get()) > 0) s.mark_mirror_dirty();
      return d.release();
    });
  });
}

const py::Signature kEdgeAttrDictFastSig("Graph._qvx_edge_attr_dict_fast", {{"u", true}, {"v", true}});
QVX_GRAPH_FASTCALL(edge_attr_dict_fast) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kEdgeAttrDictFastSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) -> PyObject* {
      NodeKeyBuffer bu, bv;
      const std::string_view ku = node_key_to_string_inline(a[0], bu);
      const std::string_view kv = node_key_to_string_inline(a[1], bv);
      auto pos = s.inner.edge_position(ku, kv);
      if (!pos) return none_result();
      s.mark_edge_dirty_at(*pos);
      return s.materialize_edge_at(*pos).release();
    });
  });
}

}  // namespace qvx::python::graph_methods
