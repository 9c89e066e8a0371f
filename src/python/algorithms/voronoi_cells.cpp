// voronoi_cells_rust: the nodes of a graph partitioned by their nearest center in hops, over the
// undirected simple view of the graph (weights are not read, nothing is synced).
//
// Keys: the centers in the order given (first occurrence), each shown as the object the caller
// passed for it (a center that is no node of the graph gets an empty cell), then the str
// "unreachable" for the nodes no center reaches, when there are any. Members are the graph's
// node objects in node order. Two cells never share a dict key silently: a center equal to the
// str "unreachable" (or two centers equal as dict keys) whose cells both hold nodes raise
// ValueError; when one of them is empty, the one holding nodes is kept.

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/shortest_paths/voronoi_cells.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// dict[key] = members, refusing to let a cell holding nodes overwrite another one (or be
// overwritten) under an equal key.
void set_cell(PyObject* dict, PyObject* key, PyObject* members, const char* what) {
  PyObject* old = PyDict_GetItemWithError(dict, key);
  if (old == nullptr && PyErr_Occurred()) py::throw_already_set();
  if (old != nullptr) {
    if (PyList_GET_SIZE(old) != 0 && PyList_GET_SIZE(members) != 0) {
      std::string m = "center ";
      m.append(py::repr_of(key)).append(" collides with ").append(what);
      py::raise_value_error(m);
    }
    if (PyList_GET_SIZE(members) == 0) return;
  }
  if (PyDict_SetItem(dict, key, members) < 0) py::throw_already_set();
}

PyObject* voronoi_cells_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("voronoi_cells_rust", {{"g", true}, {"center_nodes", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::vector<py::Ref> centers = py::arg_sequence_items(a[1], "center_nodes");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    std::vector<std::string> keys;
    keys.reserve(centers.size());
    for (const py::Ref& c : centers) keys.push_back(node_key_to_string(c.get()));
    algo::VoronoiCells cells;
    {
      py::ReleaseGil unlocked;
      cells = algo::voronoi_cells_kernel(store, keys);
    }
    // The object the caller passed first for each distinct center.
    std::vector<PyObject*> shown(cells.centers.size(), nullptr);
    for (std::size_t p = 0, next = 0; p < keys.size() && next < shown.size(); ++p)
      if (keys[p] == cells.centers[next]) shown[next++] = centers[p].get();
    return with_traversal_state(g, [&](auto& s) -> PyObject* {
      using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
      py::Ref objects = s.node_objects_tuple();
      auto member_list = [&](std::vector<std::uint64_t>& ids) {
        to_own_indices(store.node_table(), Rules::nodes(s), ids);
        py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(ids.size())));
        for (std::size_t k = 0; k < ids.size(); ++k) {
          if (ids[k] >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(objects.get())))
            qvx::internal_failure("cell member outside the node objects");
          PyObject* o = PyTuple_GET_ITEM(objects.get(), static_cast<Py_ssize_t>(ids[k]));
          Py_INCREF(o);
          PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), o);
        }
        return list;
      };
      py::Ref out = py::checked(PyDict_New());
      for (std::size_t c = 0; c < cells.centers.size(); ++c)
        set_cell(out.get(), shown[c], member_list(cells.members[c]).get(), "another center");
      if (!cells.unreachable.empty()) {
        py::Ref key = py::checked(PyUnicode_FromString("unreachable"));
        set_cell(out.get(), key.get(), member_list(cells.unreachable).get(), "the cell of unreachable nodes");
      }
      return out.release();
    });
  });
}

PyMethodDef kVoronoiFunctions[] = {
    {"voronoi_cells_rust", py::as_cfunction(&voronoi_cells_rust), METH_FASTCALL | METH_KEYWORDS,
     "voronoi_cells_rust(g, center_nodes)\n--\n\n"
     "{center: [nodes nearest to it in hops]} with the nodes no center reaches under 'unreachable'."},
};

const FunctionTableRegistration kRegisterVoronoiFunctions(kVoronoiFunctions);

}  // namespace

}  // namespace qvx::python
