// The settled-entry dicts of searches that name their nodes, fed from Python: entries are given as
// (node, parent or None, distance, integral) with nodes as objects, each named by its canonical key
// at its position in the list.

#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "python/algorithms/settled_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

// named_settled_dicts(g, [(node, parent, distance, integral), ...], source) -> (distances, paths)
PyObject* named_settled_dicts(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 3) qvx::type_error("expected (g, entries, source)");
    std::vector<std::string> names;
    std::vector<py::Ref> rows = items_of(args[1]);
    std::vector<std::vector<py::Ref>> fields;
    for (const py::Ref& r : rows) {
      fields.push_back(items_of(r.get()));
      if (fields.back().size() != 4) qvx::type_error("expected (node, parent, distance, integral)");
      names.push_back(node_key_to_string(fields.back()[0].get()));
    }
    auto position = [&](PyObject* o) -> std::uint32_t {
      const std::string key = node_key_to_string(o);
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return static_cast<std::uint32_t>(i);
      return static_cast<std::uint32_t>(names.size());  // names no entry
    };
    algo::SingleSourceSettled settled;
    settled.source = position(args[2]);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      PyObject* parent = fields[i][1].get();
      const double d = PyFloat_AsDouble(fields[i][2].get());
      if (PyErr_Occurred()) py::throw_already_set();
      settled.entries.push_back(algo::SettledEntry{d, static_cast<std::uint32_t>(i),
                                                   parent == Py_None ? algo::kNoSettledParent : position(parent),
                                                   PyObject_IsTrue(fields[i][3].get()) == 1});
    }
    // An index past the list names a node the graph lacks.
    const SettledNameFn name_of = [&](std::uint32_t i) -> std::string_view {
      return i < names.size() ? std::string_view(names[i]) : std::string_view("str:7:missing");
    };
    GraphRef g = extract_graph_ref(args[0]);
    py::Ref dist = py::Ref::steal(distances_to_py_dict(g, settled, name_of, args[2]));
    py::Ref paths = py::Ref::steal(predecessor_paths_to_py_dict(g, settled, name_of, args[2]));
    return py::checked(PyTuple_Pack(2, dist.get(), paths.get())).release();
  });
}

}  // namespace

QVX_TEST_HOOK("named_settled_dicts", named_settled_dicts, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
