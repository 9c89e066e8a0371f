// Eulerian circuits and paths of the module. Every class walks its own edges: a directed graph
// along their directions, a multigraph each keyed edge once.

#include <Python.h>

#include "algorithms/components/components.hpp"
#include "algorithms/euler/euler.hpp"
#include "python/algorithms/euler_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace euler;

// Builds the actual Eulerian walks and returns them as lists of node pairs. Both entries refuse a
// graph without nodes, turn the optional source into a dense position while holding the GIL, and
// then run the walk for the graph's class without it. A missing walk comes back as an empty
// optional and becomes an error once the GIL is held again. Positions turn back into node objects
// only in the final step.
const py::Signature kCircuitSig("eulerian_circuit", {{"g", true}, {"source", false}});
const py::Signature kPathSig("eulerian_path", {{"g", true}, {"source", false}});

[[noreturn]] void not_eulerian() { qvx::throw_error(ErrorKind::GraphError, "G is not Eulerian."); }
[[noreturn]] void no_path() { qvx::throw_error(ErrorKind::GraphError, "Graph has no Eulerian paths."); }

PyObject* eulerian_circuit(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCircuitSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    refuse_null_graph(g);
    const std::optional<std::uint64_t> start = source_position(g, a[1]);
    std::optional<algo::EulerWalk> walk;
    {
      // Only C++ stores are read in this block, and the empty-walk error is raised after it, with
      // the GIL held.
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store())
        walk = std::move(algo::hierholzer_circuit(*s, start).value);
      else if (auto* s = g.digraph_store())
        walk = algo::directed_eulerian_circuit(*s, start);
      else if (auto* s = g.multigraph_store())
        walk = algo::multigraph_eulerian_circuit(*s, start);
      else
        walk = algo::multidigraph_eulerian_circuit(*g.multidigraph_store(), start);
    }
    if (!walk) not_eulerian();
    return shown_pairs(g, *walk);
  });
}

// The undirected store's refusals before the walk, in the order they are tested.
void require_undirected_path(const qvx_classes::Graph& u, std::optional<std::uint64_t> start) {
  // Uses degrees alone and leaves connectivity to the caller. `start`, when given, must be a valid
  // dense position, as it indexes this vector.
  const std::vector<std::uint64_t> degrees = u.dense_degrees();
  std::uint64_t odd = 0;
  for (const std::uint64_t d : degrees) {
    // A node without edges is tolerated only when it is the whole graph.
    if (d == 0 && degrees.size() >= 2) no_path();
    odd += d & 1U;
  }
  if (odd != 0 && odd != 2) no_path();
  // With two odd nodes the walk must begin at one of them. On the path 0-1-2 the degrees are 1, 2,
  // 1, so a start at 0 or 2 passes and a start at 1 is refused; without odd nodes any start
  // passes.
  if (start && odd == 2 && (degrees[*start] & 1U) == 0) no_path();
}

PyObject* eulerian_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kPathSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    refuse_null_graph(g);
    const std::optional<std::uint64_t> start = source_position(g, a[1]);
    // Comes after the source lookup, so a source the graph lacks is reported first.
    if (g.multidigraph_store() != nullptr)
      qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    std::optional<algo::EulerWalk> walk;
    if (auto* s = g.digraph_store()) {
      py::ReleaseGil nogil;
      walk = std::move(algo::hierholzer_directed_path(*s, start).value);
    } else if (auto* s = g.graph_store()) {
      require_undirected_path(*s, start);
      py::ReleaseGil nogil;
      // Degrees alone cannot rule out separate pieces: two disjoint triangles have only even
      // degrees. When the search finds the graph disconnected, `walk` stays empty and the common
      // refusal below applies.
      if (algo::bfs_is_connected(*s).value) walk = std::move(algo::hierholzer_path(*s, start).value);
    } else {
      py::ReleaseGil nogil;
      walk = algo::multigraph_eulerian_path(*g.multigraph_store(), start);
    }
    if (!walk) no_path();
    return shown_pairs(g, *walk);
  });
}

PyMethodDef kEulerWalkFunctions[] = {
    {"eulerian_circuit", py::as_cfunction(&eulerian_circuit), METH_FASTCALL | METH_KEYWORDS,
     "eulerian_circuit(g, source=None)\n--\n\nA closed walk over every edge of g once, as (u, v) tuples."},
    {"eulerian_path", py::as_cfunction(&eulerian_path), METH_FASTCALL | METH_KEYWORDS,
     "eulerian_path(g, source=None)\n--\n\nAn open or closed walk over every edge of g once, as (u, v) tuples."},
};

const FunctionTableRegistration kRegisterEulerWalks(kEulerWalkFunctions);

}  // namespace

}  // namespace qvx::python
