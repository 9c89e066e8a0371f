// Isolates, degree summaries, the graph description and the edge-attribute write epoch.

#include <Python.h>

#include <cstdio>
#include <string>

#include "algorithms/components/components.hpp"
#include "algorithms/structure/structure.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// These functions give short summaries of a graph: its isolated nodes, figures drawn from its
// degrees, a printable description and a counter of edge-attribute writes. Several try the store
// or state accessors in turn, each of which is null for the other graph kinds, and take the last
// kind, MultiDiGraph, without a test. Computation on the stores runs without the GIL and Python
// objects are made afterwards. Some results count parallel edges and others use the simple form,
// so the form each function picks matters.
const py::Signature kIsIsolateSig("is_isolate", {{"g", true}, {"node", true}});
const py::Signature kIsolatesSig("isolates", {{"g", true}});
const py::Signature kNumberOfIsolatesSig("number_of_isolates", {{"g", true}});
const py::Signature kSMetricSig("s_metric", {{"g", true}});
const py::Signature kDegreeHistogramSig("degree_histogram", {{"g", true}});
const py::Signature kRichClubSig("rich_club_coefficient", {{"g", true}});
const py::Signature kGraphInfoSig("graph_info_rust", {{"g", true}});
const py::Signature kEdgeAttrEpochSig("edge_attr_epoch", {{"g", true}});

PyObject* is_isolate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIsIsolateSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::string key = node_key_to_string(a[1]);
    // An unknown node raises here, with the caller's own object for the message, so the lookups
    // below can take the key as present.
    require_node_in_graph_ref(g, key, a[1], "Node");
    return py_bool(without_gil([&] {
      if (const auto* s = g.graph_store()) {
        const auto row = s->neighbors(key);
        // The optional is tested before it is read; a row that is not found counts as not
        // isolated.
        return row.has_value() && row->empty();
      }
      if (const auto* s = g.digraph_store()) return algo::is_isolate_directed(*s, key);
      if (const auto* s = g.multigraph_store()) return s->is_isolate(key);
      // The three accessors above were null, so this is a MultiDiGraph and the pointer can be used
      // directly.
      return g.multidigraph_store()->is_isolate(key);
    }));
  });
}

PyObject* isolates(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsolatesSig, args, nargs, kwnames);
    // The simple stores yield node indices, which one DenseDisplay maps to objects together; the
    // multigraph stores yield names, which are looked up one at a time further down.
    if (g.graph_store() != nullptr || g.digraph_store() != nullptr) {
      const std::vector<std::uint64_t> found = without_gil([&] {
        return g.graph_store() ? algo::isolate_indices(*g.graph_store()) : algo::isolate_indices(*g.digraph_store());
      });
      return node_list(DenseDisplay(g), found).release();
    }
    const std::vector<std::string> names = without_gil([&] {
      return g.multigraph_store() ? g.multigraph_store()->isolates() : g.multidigraph_store()->isolates();
    });
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
    // PyList_SET_ITEM steals the reference, hence release(). If node_display throws part way, the
    // list is freed with null slots left in it, which CPython allows.
    for (std::size_t k = 0; k < names.size(); ++k)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), g.node_display(names[k]).release());
    return out.release();
  });
}

PyObject* number_of_isolates(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kNumberOfIsolatesSig, args, nargs, kwnames);
    // Counts without building a list of nodes. The lambda has no declared return type, so every
    // branch must return exactly the same type.
    return py_uint(without_gil([&] {
      if (const auto* s = g.graph_store()) return algo::count_isolates(*s);
      if (const auto* s = g.digraph_store()) return algo::count_isolates(*s);
      if (const auto* s = g.multigraph_store()) return algo::count_isolates(*s);
      return algo::count_isolates(*g.multidigraph_store());
    }));
  });
}

// Two nodes joined by two parallel edges give 2 * 2 + 2 * 2 = 8, while the folded graph has one
// edge between degrees of 1 and would give 1. The multigraph branch therefore has to come before
// undirected() is used.
PyObject* s_metric(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kSMetricSig, args, nargs, kwnames);
    refuse_directed(g);
    // Every parallel edge adds its ends' degrees, which count the parallel edges too.
    if (const qvx_classes::MultiGraph* m = g.multigraph_store())
      return py_float(without_gil([&] { return qvx_classes::multigraph_s_metric(*m); }));
    const qvx_classes::Graph& store = g.undirected();
    return py_float(without_gil([&] { return algo::s_metric_kernel(store); }));
  });
}

PyObject* degree_histogram(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    // Arguments are bound by hand instead of through graph_of, because the object's class must be
    // tested before a GraphRef is taken.
    py::Bound<1> a;
    py::bind(kDegreeHistogramSig, args, nargs, kwnames, a);
    // Other classes are left to the Python layer's own path.
    if (!is_binding<PyGraph>(a[0])) Py_RETURN_NONE;
    // A Graph in the middle of a mutation is the borrow conflict, not a decline.
    GraphRef g = downcast_graph_ref(a[0]);
    // The class test has passed, so graph_store() is not null here.
    const qvx_classes::Graph& store = *g.graph_store();
    const std::vector<std::uint64_t> counts = without_gil([&] { return algo::degree_histogram_kernel(store); });
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(counts.size())));
    // The list index is the degree: the path a - b - c has two nodes of degree 1 and one of degree
    // 2, which gives [0, 2, 1].
    for (std::size_t k = 0; k < counts.size(); ++k)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), py_uint(counts[k]));
    return out.release();
  });
}

PyObject* rich_club_coefficient(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kRichClubSig, args, nargs, kwnames);
    refuse_directed(g);
    // There is no multigraph branch as in s_metric, so parallel edges are folded and count once.
    const qvx_classes::Graph& store = g.undirected();
    const auto values = without_gil([&] { return algo::rich_club_coefficient_kernel(store); });
    py::Ref out = py::checked(PyDict_New());
    for (const auto& [k, c] : values) {
      // py_uint and py_float return new references. The Refs own them, so they are released after
      // each insertion and also when an insertion throws.
      py::Ref key = py::Ref::steal(py_uint(k));
      py::Ref value = py::Ref::steal(py_float(c));
      if (PyDict_SetItem(out.get(), key.get(), value.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// Always writes four decimals: 1.5 becomes "1.5000" and 4 / 3 becomes "1.3333". snprintf cuts
// anything longer than the buffer, but an average built from 64-bit counts has about 20 digits
// before the point and fits.
std::string four_places(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", x);
  return buf;
}

PyObject* graph_info_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kGraphInfoSig, args, nargs, kwnames);
    // A multigraph reports its simple form: node pairs, not keyed edges.
    const CountView v = count_view(g);
    const std::uint64_t n = v.nodes();
    const std::uint64_t m = v.edges();
    const double md = static_cast<double>(m);
    const double nd = static_cast<double>(n);
    // The type line depends on direction alone, so a MultiGraph is shown as Graph and a
    // MultiDiGraph as DiGraph.
    std::string text = v.directed ? "Type: DiGraph" : "Type: Graph";
    text += "\nNumber of nodes: " + std::to_string(n) + "\nNumber of edges: " + std::to_string(m);
    if (v.directed) {
      // Every arc adds one in-degree and one out-degree, so a single average serves both lines: 3
      // arcs over 4 nodes give 0.7500. The test on n keeps an empty graph from printing 0 / 0.
      const std::string avg = four_places(n == 0 ? 0.0 : md / nd);
      text += "\nAverage in degree: " + avg + "\nAverage out degree: " + avg;
    } else {
      // An edge adds to the degree of two ends, so 3 edges over 4 nodes give 6 / 4, printed as
      // 1.5000.
      text += "\nAverage degree: " + four_places(n == 0 ? 0.0 : (md + md) / nd);
    }
    return py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).release();
  });
}

// Adds two counters: the writes recorded in the graph's state and those noted by its watch object,
// which count as zero while no watch exists. With 5 writes and 2 notes the epoch is 7. The number
// serves for comparison only, and if either part went down, different contents could show the same
// epoch. Any state type passed here needs both members.
template <class State>
std::uint64_t edge_attr_epoch_of(State& s) {
  PyObject* watch = s.edge_attr_watch.get();
  return s.edge_attr_writes + (watch == nullptr ? 0 : edge_attr_watch_note_count(watch));
}

PyObject* edge_attr_epoch(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kEdgeAttrEpochSig, args, nargs, kwnames);
    std::uint64_t epoch = 0;
    // Exactly one state pointer is set for a graph. The GIL stays held, since the watch is a
    // Python object.
    if (PyGraph* s = g.graph_state()) epoch = edge_attr_epoch_of(*s);
    else if (PyDiGraph* s = g.digraph_state()) epoch = edge_attr_epoch_of(*s);
    else if (PyMultiGraph* s = g.multigraph_state()) epoch = edge_attr_epoch_of(*s);
    else epoch = edge_attr_epoch_of(*g.multidigraph_state());
    return py_uint(epoch);
  });
}

// Each entry pairs the Python name with its function, and METH_FASTCALL with METH_KEYWORDS fixes
// the four-parameter form that they share.
PyMethodDef kStructureSummaryFunctions[] = {
    {"is_isolate", py::as_cfunction(&is_isolate), METH_FASTCALL | METH_KEYWORDS,
     "is_isolate(g, node)\n--\n\nWhether the node has no incident edge (a self-loop is one)."},
    {"isolates", py::as_cfunction(&isolates), METH_FASTCALL | METH_KEYWORDS,
     "isolates(g)\n--\n\nThe nodes without incident edges, in node order."},
    {"number_of_isolates", py::as_cfunction(&number_of_isolates), METH_FASTCALL | METH_KEYWORDS,
     "number_of_isolates(g)\n--\n\nThe number of nodes without incident edges."},
    {"s_metric", py::as_cfunction(&s_metric), METH_FASTCALL | METH_KEYWORDS,
     "s_metric(g)\n--\n\nThe sum over edges of the product of their end degrees."},
    {"degree_histogram", py::as_cfunction(&degree_histogram), METH_FASTCALL | METH_KEYWORDS,
     "degree_histogram(g)\n--\n\nThe number of nodes of each degree of a Graph; None for the other classes."},
    {"rich_club_coefficient", py::as_cfunction(&rich_club_coefficient), METH_FASTCALL | METH_KEYWORDS,
     "rich_club_coefficient(g)\n--\n\n{k: density among the nodes of degree above k} for k = 0, 1, ..."},
    {"graph_info_rust", py::as_cfunction(&graph_info_rust), METH_FASTCALL | METH_KEYWORDS,
     "graph_info_rust(g)\n--\n\nThe type, node and edge counts and average degrees, one per line."},
    {"edge_attr_epoch", py::as_cfunction(&edge_attr_epoch), METH_FASTCALL | METH_KEYWORDS,
     "edge_attr_epoch(g)\n--\n\nA count that moves on every write of the graph's edge attributes."},
};

const FunctionTableRegistration kRegisterStructureSummaries(kStructureSummaryFunctions);

}  // namespace

}  // namespace qvx::python
