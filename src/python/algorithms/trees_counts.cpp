// `number_of_spanning_trees` and `number_of_spanning_arborescences`: matrix-tree counts over the
// graph's store or its simple projection, after the attribute sync. A weight the count cannot use
// (a map, a text that is no number, NaN or an infinity) is refused naming its edge.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "algorithms/trees/spanning_counts.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Counts spanning trees or rooted arborescences by choosing a simple store for the graph, running
// a kernel on it without the lock and returning a float. `count_fold` decides how parallel edges
// collapse into one pair and which attribute the kernel then reads. `number_of_spanning_trees`
// handles undirected graphs itself and sends directed ones to `arborescences`, which the second
// entry point also uses. A weight the kernel reports as unusable ends in `refuse_weight`. The
// weight string belongs to the entry point and must outlive the fold, which holds views into it.
const py::Signature kTreesSig("number_of_spanning_trees", {{"g", true}, {"root"}, {"weight"}});
const py::Signature kArborescencesSig("number_of_spanning_arborescences", {{"g", true}, {"root", true}, {"weight"}});

// An omitted argument and `None` both mean an unweighted count. The result owns its text, so views
// into it do not depend on the Python string.
std::optional<std::string> weight_arg(PyObject* o) {
  if (o == nullptr || o == Py_None) return std::nullopt;
  return std::string(py::arg_str(o, "weight"));
}

// The kernel reports only the endpoints, so the offending value is looked up again in the store
// that was counted. If the pair has no attributes there, or lacks this one, the report goes out
// without a stored value.
template <class Store>
[[noreturn]] void refuse_weight(const GraphRef& g, const Store& s, const algo::UnusableSpanningWeight& e,
                                std::string_view weight) {
  UnusableWeightReport report{e.u, e.v, std::nullopt};
  if (const qvx::runtime::AttrMap* attrs = s.edge_attrs(e.u, e.v))
    if (const qvx::runtime::CgseValue* v = attrs->get(weight)) report.stored = *v;
  raise_unusable_weight(g, report, weight);
}

// Parallel edges are distinct edges of the counted trees: a pair weighs the sum of its edges' weights
// (weighted) or its number of edges.
struct CountFold {
  // Used by the callers only for a multigraph; for a simple graph it is left unread.
  qvx_classes::ParallelFoldSpec spec;
  std::optional<std::string_view> weight;  // what the kernel reads
};

// For two parallel edges of weights 2 and 3, the pair weighs 5 when a weight is named and 2 when
// none is. A simple graph keeps its own attributes and is read directly.
CountFold count_fold(const GraphRef& g, const std::optional<std::string>& weight) {
  CountFold out;
  out.spec.fold = qvx_classes::ParallelFold::Sum;
  out.weight = weight ? std::optional<std::string_view>(*weight) : std::nullopt;
  if (!g.is_multigraph()) return out;
  if (!weight) {
    // The count fold and `kParallelCountAttr` belong together: the kernel has to read the
    // attribute under which the fold puts the number of edges. Two nodes joined by three parallel
    // edges thus have 3 spanning trees.
    out.spec = qvx_classes::parallel_count_fold();
    out.weight = qvx_classes::kParallelCountAttr;
    return out;
  }
  out.spec.weight = *weight;
  // The reader captures a view, not a copy, so it is valid only while the caller's string lives.
  // An unusable weight is returned as no value, instead of passing on the number in `r.value`.
  out.spec.read = [w = std::string_view(*weight)](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, w);
    if (r.status == qvx::runtime::WeightStatus::Unusable) return std::nullopt;
    return r.value;
  };
  return out;
}

// The directed count over the DiGraph's store or the MultiDiGraph's parallel arcs summed.
py::Ref arborescences(GraphRef& g, const std::string& root, const std::optional<std::string>& weight) {
  const CountFold fold = count_fold(g, weight);
  // The store must match the fold: a multigraph's arcs are folded by `spec`, so that the attribute
  // named in `fold.weight` is there for the kernel.
  const qvx_classes::DiGraph& s = g.is_multigraph() ? *g.directed_folded(fold.spec) : *g.directed();
  algo::SpanningCount c;
  {
    py::ReleaseGil nogil;
    c = algo::number_of_spanning_arborescences_kernel(s, root, fold.weight);
  }
  // Dereferencing `weight` relies on an unusable weight being reported only when the caller named
  // one.
  if (c.unusable) refuse_weight(g, s, *c.unusable, *weight);
  return py::checked(PyFloat_FromDouble(c.value));
}

PyObject* number_of_spanning_trees(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kTreesSig, args, nargs, kwnames, a);
    const std::optional<std::string> weight = weight_arg(a[2]);
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    if (g.is_directed()) {
      // The directed checks run from general to specific: an empty graph first, then a missing
      // root, then a root that is not in the graph.
      const qvx_classes::DiGraph& s = *g.directed();
      if (s.node_count() == 0)
        qvx::throw_error(ErrorKind::GraphPointlessConcept, "Graph G must contain at least one node.");
      if (a[1] == nullptr || a[1] == Py_None)
        qvx::throw_error(ErrorKind::GraphError, "Input `root` must be provided when G is directed");
      const std::string root = node_key_to_string(a[1]);
      // The root is compared by its string key against the node table, the same form in which the
      // kernel receives it.
      if (!s.node_table().index_of(root))
        qvx::throw_error(ErrorKind::GraphError, "The node root is not in the graph G.");
      return arborescences(g, root, weight).release();
    }
    // From here on the graph is undirected and `root` is ignored, even if one was passed.
    const CountFold fold = count_fold(g, weight);
    const qvx_classes::Graph& s = g.is_multigraph() ? g.undirected_folded(fold.spec) : g.undirected();
    if (s.node_count() == 0)
      qvx::throw_error(ErrorKind::GraphPointlessConcept, "Graph G must contain at least one node.");
    algo::SpanningCount c;
    {
      py::ReleaseGil nogil;
      c = algo::number_of_spanning_trees_kernel(s, fold.weight);
    }
    if (c.unusable) refuse_weight(g, s, *c.unusable, *weight);
    return py::checked(PyFloat_FromDouble(c.value)).release();
  });
}

PyObject* number_of_spanning_arborescences(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kArborescencesSig, args, nargs, kwnames, a);
    const std::optional<std::string> weight = weight_arg(a[2]);
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    // Only the graph's kind is checked here; unlike the directed branch above, this path passes
    // the root on without looking it up first.
    if (!g.is_directed())
      qvx::throw_error(ErrorKind::GraphNotImplemented,
                       "number_of_spanning_arborescences is not defined for undirected graphs.");
    const std::string root = node_key_to_string(a[1]);
    return arborescences(g, root, weight).release();
  });
}

PyMethodDef kCountFunctions[] = {
    {"number_of_spanning_trees", py::as_cfunction(&number_of_spanning_trees), METH_FASTCALL | METH_KEYWORDS,
     "number_of_spanning_trees(g, root=None, weight=None)\n--\n\n"
     "The number of spanning trees (weighted: the sum of their weight products); for a directed graph, of "
     "spanning arborescences rooted at root."},
    {"number_of_spanning_arborescences", py::as_cfunction(&number_of_spanning_arborescences),
     METH_FASTCALL | METH_KEYWORDS,
     "number_of_spanning_arborescences(g, root, weight=None)\n--\n\n"
     "The number of spanning arborescences of a directed graph rooted at root (weighted: the sum of their "
     "weight products)."},
};

const FunctionTableRegistration kRegisterCounts(kCountFunctions);

}  // namespace

}  // namespace qvx::python
