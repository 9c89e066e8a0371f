// The fixed small graphs as module functions taking no argument.

#include <Python.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "classes/graph_store.hpp"
#include "generators/named/named_graphs.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace named = qvx::gen::named;

// The graph's number is a template argument because a method table entry holds a bare function
// pointer and METH_NOARGS leaves no argument to carry it.
template <std::size_t Which>
PyObject* fixed_graph(PyObject*, PyObject*) {
  return py::guarded_object([&]() -> PyObject* {
    // Declared outside the inner block so that the store, built without the lock, outlives the
    // release.
    std::optional<qvx_classes::Graph> store;
    {
      // Nothing in this block may touch a Python object. Leaving it, normally or by an exception,
      // ends the release, so the lock is held again when guarded_object turns an exception into a
      // Python error.
      py::ReleaseGil release;
      store.emplace(named::fixed_graph_kernel(Which));
    }
    return py_graph_from_native(std::move(*store)).release();
  });
}

// The method table's name for entry i, refused at compile time when out of the kernel's order.
consteval const char* fixed_name(std::size_t i, const char* name) {
  // Reaching a throw during constant evaluation is a compile error. With entries 0 and 1 swapped,
  // "chvatal_graph" would be compared with the kernel's name 0 and the build would stop.
  if (named::kFixedGraphNames[i] != std::string_view(name)) throw "fixed graph out of the kernel's order";
  return name;
}

// i is used twice, for the name check and for the function, so a name cannot be bound to another
// graph's number. name must be a string literal, since it is joined to the docstring.
#define QVX_FIXED(i, name, what) \
  { fixed_name(i, name), &fixed_graph<i>, METH_NOARGS, name "()\n--\n\n" what }

// A new graph takes the next free number here and the same position in kFixedGraphNames.
PyMethodDef g_defs[] = {
    QVX_FIXED(0, "bull_graph", "The bull graph."),
    QVX_FIXED(1, "chvatal_graph", "The chvatal graph."),
    QVX_FIXED(2, "cubical_graph", "The cubical graph."),
    QVX_FIXED(3, "desargues_graph", "The desargues graph."),
    QVX_FIXED(4, "diamond_graph", "The diamond graph."),
    QVX_FIXED(5, "dodecahedral_graph", "The dodecahedral graph."),
    QVX_FIXED(6, "frucht_graph", "The frucht graph."),
    QVX_FIXED(7, "heawood_graph", "The heawood graph."),
    QVX_FIXED(8, "house_graph", "The house graph."),
    QVX_FIXED(9, "house_x_graph", "The house x graph."),
    QVX_FIXED(10, "icosahedral_graph", "The icosahedral graph."),
    QVX_FIXED(11, "krackhardt_kite_graph", "The krackhardt kite graph."),
    QVX_FIXED(12, "moebius_kantor_graph", "The moebius kantor graph."),
    QVX_FIXED(13, "octahedral_graph", "The octahedral graph."),
    QVX_FIXED(14, "pappus_graph", "The pappus graph."),
    QVX_FIXED(15, "petersen_graph", "The petersen graph."),
    QVX_FIXED(16, "sedgewick_maze_graph", "The sedgewick maze graph."),
    QVX_FIXED(17, "tetrahedral_graph", "The tetrahedral graph."),
    QVX_FIXED(18, "truncated_cube_graph", "The truncated cube graph."),
    QVX_FIXED(19, "truncated_tetrahedron_graph", "The truncated tetrahedron graph."),
    QVX_FIXED(20, "tutte_graph", "The tutte graph."),
    QVX_FIXED(21, "hoffman_singleton_graph", "The hoffman singleton graph."),
    QVX_FIXED(22, "null_graph", "The null graph."),
    QVX_FIXED(23, "trivial_graph", "The trivial graph."),
};
#undef QVX_FIXED

// Placed below g_defs so that the table is initialised first.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
