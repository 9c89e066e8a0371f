// The eccentricity family: eccentricity, diameter, radius, center, periphery of an undirected graph
// (a multigraph through its simple projection), all from one kernel run, and the measuring entry
// _distance_measures_arm(g, arm) that pins the route and returns the bare diameter. The public
// functions need nodes and a connected graph; the connectivity test and the kernel run together
// without the interpreter lock.

#include <Python.h>

#include <string>
#include <string_view>

#include "algorithms/components/components.hpp"
#include "algorithms/distance/distance_measures.hpp"
#include "classes/graph_store.hpp"
#include "python/convert/result_values.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using algo::DistanceMeasures;

// Answers five questions about node eccentricity from one kernel result. The enumerator chosen by
// each thin entry travels through `measure`, which validates the graph and runs the kernel, to
// `answer`, which picks the matching part of DistanceMeasures and converts it. The pinned-route
// entry goes around both and calls the kernel itself. A new question therefore needs an
// enumerator, a case in `answer`, a signature, a thin entry and a table row.
enum class Answer { Eccentricity, Diameter, Radius, Center, Periphery };

// The returned reference is obtained from g, so callers keep g alive in the same scope while they
// use the store.
const qvx_classes::Graph& undirected_store(GraphRef& g) {
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
  return g.undirected();
}

// PyList_New leaves its slots null and PyList_SET_ITEM takes over the reference it is given, hence
// the release. If a display object fails halfway, the list can still be dropped with its remaining
// slots null.
py::Ref names_to_list(const GraphRef& g, const std::vector<std::string>& names) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
  for (std::size_t k = 0; k < names.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), g.node_display(names[k]).release());
  return out;
}

// Converts just the requested part. For the path a-b-c the eccentricities are 2, 1, 2, so the
// diameter is 2, the radius 1, the center [b] and the periphery [a, c].
py::Ref answer(const GraphRef& g, const DistanceMeasures& m, Answer which) {
  switch (which) {
    case Answer::Eccentricity: {
      py::Ref out = py::checked(PyDict_New());
      for (const algo::NodeEccentricity& e : m.eccentricities) {
        py::Ref key = g.node_display(e.name);
        py::Ref value = py::checked(PyLong_FromUnsignedLongLong(e.eccentricity));
        // PyDict_SetItem takes its own references, so key and value stay owned by their Refs,
        // unlike the list slots above. Insertion follows the order of the kernel's vector, and the
        // dict keeps it.
        if (PyDict_SetItem(out.get(), key.get(), value.get()) < 0) py::throw_already_set();
      }
      return out;
    }
    case Answer::Diameter: return py::checked(PyLong_FromUnsignedLongLong(m.diameter));
    case Answer::Radius: return py::checked(PyLong_FromUnsignedLongLong(m.radius));
    case Answer::Center: return names_to_list(g, m.center);
    case Answer::Periphery: return names_to_list(g, m.periphery);
  }
  // Each enumerator returns from its case, so this is reached only by a value outside the enum.
  qvx::internal_failure("unknown answer");
}

// Runs the checks and the kernel for the five public entries. The full set of measures is computed
// whichever answer is wanted, so asking for radius and then diameter runs the kernel twice.
PyObject* measure(const py::Signature& sig, Answer which, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = undirected_store(g);
    // An empty graph is refused first and gets its own error, before connectivity is considered.
    if (store.node_table().live_count() == 0)
      qvx::throw_error(ErrorKind::GraphPointlessConcept, "G has no nodes.");
    bool connected = false;
    // Stays in its default state when the graph is disconnected; the throw below leaves before it
    // could be read.
    algo::KernelOutput<DistanceMeasures> out;
    {
      py::ReleaseGil nogil;
      connected = algo::bfs_is_connected(store).value;
      // Every source searches the whole graph, so a disconnected one is refused before the kernel.
      if (connected) out = algo::distance_measures(store, algo::ParallelArm::Auto);
    }
    // Raised after the scope above has closed, so the lock is held again when the error leaves.
    if (!connected)
      qvx::throw_error(ErrorKind::GraphError, "Found infinite path length because the graph is not connected");
    return answer(g, out.value, which).release();
  });
}

// One signature per entry, each carrying its own function name, although the five public ones take
// the same single argument.
const py::Signature kEccentricitySig("eccentricity", {{"g", true}});
const py::Signature kDiameterSig("diameter", {{"g", true}});
const py::Signature kRadiusSig("radius", {{"g", true}});
const py::Signature kCenterSig("center", {{"g", true}});
const py::Signature kPeripherySig("periphery", {{"g", true}});
const py::Signature kArmSig("_distance_measures_arm", {{"g", true}, {"arm", true}});

// This and the next four entries differ only in the signature and the enumerator, which must be
// changed as a pair.
PyObject* eccentricity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kEccentricitySig, Answer::Eccentricity, args, nargs, kwnames);
}
PyObject* diameter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kDiameterSig, Answer::Diameter, args, nargs, kwnames);
}
PyObject* radius(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kRadiusSig, Answer::Radius, args, nargs, kwnames);
}
PyObject* center(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kCenterSig, Answer::Center, args, nargs, kwnames);
}
PyObject* periphery(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kPeripherySig, Answer::Periphery, args, nargs, kwnames);
}

// Goes from the store straight to the kernel, without the empty-graph and connectivity tests that
// measure makes. A caller comparing routes should pass a connected graph with nodes.
PyObject* distance_measures_arm(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kArmSig, args, nargs, kwnames, a);
    const std::string_view arm_text = py::arg_str(a[1], "arm");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = undirected_store(g);
    // Parsed while the lock is held and after the directed test, so a directed graph is refused
    // whatever the arm text says.
    const algo::ParallelArm arm = parse_parallel_mode(arm_text);
    // Hides the function of the same name inside this lambda.
    std::uint64_t diameter = 0;
    {
      py::ReleaseGil nogil;
      // Only the number is copied out; the rest of the result is freed before the lock is taken
      // again.
      diameter = algo::distance_measures(store, arm).value.diameter;
    }
    return py::checked(PyLong_FromUnsignedLongLong(diameter)).release();
  });
}

// Each function pointer must have the fast-call form with keywords that its flags announce, since
// as_cfunction hides the real type from CPython.
PyMethodDef kDistanceMeasureFunctions[] = {
    {"eccentricity", py::as_cfunction(&eccentricity), METH_FASTCALL | METH_KEYWORDS,
     "eccentricity(g)\n--\n\nThe eccentricity of every node, {node: int} in node order."},
    {"diameter", py::as_cfunction(&diameter), METH_FASTCALL | METH_KEYWORDS,
     "diameter(g)\n--\n\nThe largest eccentricity of a connected graph."},
    {"radius", py::as_cfunction(&radius), METH_FASTCALL | METH_KEYWORDS,
     "radius(g)\n--\n\nThe smallest eccentricity of a connected graph."},
    {"center", py::as_cfunction(&center), METH_FASTCALL | METH_KEYWORDS,
     "center(g)\n--\n\nThe nodes whose eccentricity is the radius, in name order."},
    {"periphery", py::as_cfunction(&periphery), METH_FASTCALL | METH_KEYWORDS,
     "periphery(g)\n--\n\nThe nodes whose eccentricity is the diameter, in name order."},
    {"_distance_measures_arm", py::as_cfunction(&distance_measures_arm), METH_FASTCALL | METH_KEYWORDS,
     "_distance_measures_arm(g, arm)\n--\n\nThe diameter by a pinned route (auto, persource, chunked)."},
};

// Registers the table by its constructor, when the library's static objects are set up.
const FunctionTableRegistration kRegisterDistanceMeasureFunctions(kDistanceMeasureFunctions);

}  // namespace

}  // namespace qvx::python
