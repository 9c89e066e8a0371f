// average_shortest_path_length(g, weight=None, method=None) and the measuring entry
// _average_shortest_path_length_arm(g, arm), which pins the unweighted route of an undirected graph
// and returns its raw value. The unweighted routes read no attributes; the weighted ones push the
// graph's attribute edits into its store first and search the least-weight projection of a
// multigraph, refusing the weights the search cannot use.

#include <Python.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "algorithms/distance/aspl.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/result_values.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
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

// With no method given, a weight selects Dijkstra and its absence selects Unweighted. A method
// passed by the caller replaces that default, yet without a weight the breadth-first route runs
// whichever method was named.
enum class Method { Unweighted, Dijkstra, BellmanFord };

[[noreturn]] void raise_overflow() {
  qvx::throw_error(ErrorKind::Overflow, "the sum of the path lengths does not fit in 64 bits");
}

// The overflow flag is tested before the value is used, so a total that did not fit is raised as
// an error and never averaged or mistaken for a disconnected graph.
double checked_value(const algo::AsplValue& v) {
  if (v.overflow) raise_overflow();
  return v.value;
}

// Counts live nodes straight from the argument's store or projection without pushing attribute
// edits, which is enough to settle the empty and one-node cases before any weighted work starts.
std::uint64_t own_node_count(GraphRef& g) {
  if (g.is_directed()) {
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    return d->node_table().live_count();
  }
  return g.undirected().node_table().live_count();
}

// The kernel reports a pair with no path through a non-finite value, which becomes the GraphError
// worded for the graph's kind. Overflow is checked first, so it wins over the connectivity
// message.
double unweighted(GraphRef& g) {
  if (g.is_directed()) {
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    algo::KernelOutput<algo::AsplValue> out;
    {
      // The projection is obtained before the interpreter lock is released, and the inner scope
      // takes the lock back before the result is checked or an error thrown.
      py::ReleaseGil nogil;
      out = algo::bfs_average_shortest_path_length_directed(*d);
    }
    const double v = checked_value(out.value);
    if (!std::isfinite(v)) qvx::throw_error(ErrorKind::GraphError, "Graph is not strongly connected.");
    return v;
  }
  const qvx_classes::Graph& u = g.undirected();
  algo::KernelOutput<algo::AsplValue> out;
  {
    py::ReleaseGil nogil;
    out = algo::bfs_average_shortest_path_length(u, algo::ParallelArm::Auto);
  }
  const double v = checked_value(out.value);
  if (!std::isfinite(v)) qvx::throw_error(ErrorKind::GraphError, "Graph is not connected.");
  return v;
}

// The total with the store it ran on, kept until a refused edge is named.
struct WeightedRun {
  // The kernel sets exactly one of the two pointers; convert tells the graph's kind by whether the
  // directed one is non-null. Shared ownership keeps a projection alive from the search until the
  // error message is built.
  std::shared_ptr<ProjectedStore<qvx_classes::Graph>> undirected;
  std::shared_ptr<ProjectedStore<qvx_classes::DiGraph>> directed;
  algo::WeightedAsplTotal total;
};

// Runs in three steps under the weighted entry: prepare picks the store, the kernel it returns
// sums the distances, and convert turns the stop reason into an exception or the mean. The weight
// view must stay valid through all three, so the caller has to own its text for the whole call.
py::Ref weighted(PyObject* graph, std::string_view weight, Method method) {
  auto prepare = [&](GraphRef& g) -> std::function<WeightedRun()> {
    const bool bf = method == Method::BellmanFord;
    if (g.is_directed()) {
      // Bellman-Ford takes its store from the negative-weight accessor, Dijkstra from the plain
      // one. The shared pointer lets the std::function be copied while every copy refers to the
      // same store.
      auto held = std::make_shared<ProjectedStore<qvx_classes::DiGraph>>(
          bf ? g.directed_weighted_negative(weight) : g.directed_weighted(weight));
      // Captured by value because the kernel runs after prepare has returned and its locals are
      // gone.
      return [held, bf, weight]() {
        WeightedRun r;
        r.directed = held;
        r.total = bf ? algo::aspl_bellman_ford_total_directed(**held, weight)
                     : algo::aspl_dijkstra_total_directed(**held, weight);
        return r;
      };
    }
    auto held = std::make_shared<ProjectedStore<qvx_classes::Graph>>(bf ? g.undirected_weighted_negative(weight)
                                                                        : g.undirected_weighted(weight));
    return [held, bf, weight]() {
      WeightedRun r;
      r.undirected = held;
      r.total = bf ? algo::aspl_bellman_ford_total(**held, weight) : algo::aspl_dijkstra_total(**held, weight);
      return r;
    };
  };
  auto convert = [&](GraphRef& g, WeightedRun r) -> py::Ref {
    const bool directed = r.directed != nullptr;
    switch (r.total.stop) {
      case algo::WeightedAsplStop::Unusable: {
        // The edge is optional in the total, so its presence is confirmed before it is
        // dereferenced.
        if (!r.total.unusable) qvx::internal_failure("a refused weight names its edge");
        const algo::UnusableEdge& e = *r.total.unusable;
        // The report is made from the very store that was searched, since the edge was found
        // there. This case has no break and relies on raise_unusable_weight not returning.
        if (directed) raise_unusable_weight(g, unusable_report(**r.directed, e, weight), weight);
        raise_unusable_weight(g, unusable_report(**r.undirected, e, weight), weight);
      }
      case algo::WeightedAsplStop::NegativeCycle: throw negative_cycle_error();
      case algo::WeightedAsplStop::NotConnected:
        qvx::throw_error(ErrorKind::GraphError,
                         directed ? "Graph is not strongly connected." : "Graph is not connected.");
      case algo::WeightedAsplStop::Done: break;
    }
    // The store searched, synced after the node count was first read, decides the pair count.
    const std::uint64_t m = r.total.nodes;
    // Zero or one node gives no ordered pairs, and the division below would be by zero. The
    // caller's earlier count does not replace this test, because the graph is taken again in
    // between.
    if (m < 2) return py::checked(PyFloat_FromDouble(0.0));
    // Ordered pairs count both directions. A path of 4 nodes with unit weights has a total of 20
    // over 4 * 3 = 12 pairs, giving about 1.667.
    const double pairs = static_cast<double>(m * (m - 1));
    return py::checked(PyFloat_FromDouble(r.total.total / pairs));
  };
  // The last flag is true just for Bellman-Ford and has to agree with the store chosen in prepare.
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, false, weight, method == Method::BellmanFord},
                            prepare, convert);
}

const py::Signature kAsplSig("average_shortest_path_length", {{"g", true}, {"weight"}, {"method"}});
const py::Signature kAsplArmSig("_average_shortest_path_length_arm", {{"g", true}, {"arm", true}});

PyObject* average_shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kAsplSig, args, nargs, kwnames, a);
    const bool has_weight = a.has(1);
    // Copied into a string owned by this call, which the view passed to the weighted route then
    // points into.
    const std::string weight = has_weight ? std::string(py::arg_str(a[1], "weight")) : std::string();
    const bool has_method = a.has(2);
    const std::string method_text = has_method ? std::string(py::arg_str(a[2], "method")) : std::string();
    std::uint64_t n = 0;
    Method method = has_weight ? Method::Dijkstra : Method::Unweighted;
    {
      // This scope ends the first graph reference before the weighted route extracts the graph
      // again.
      GraphRef g = extract_graph_ref(a[0]);
      n = own_node_count(g);
      // Tested before the method name is read, so an empty graph raises this error even when the
      // method is unknown.
      if (n == 0)
        qvx::throw_error(ErrorKind::GraphPointlessConcept,
                         "the null graph has no paths, thus there is no average shortest path length");
      // The name is validated even when no weight was given, so a misspelled method raises a Value
      // error instead of being ignored.
      if (has_method) {
        if (method_text == "dijkstra")
          method = Method::Dijkstra;
        else if (method_text == "bellman-ford")
          method = Method::BellmanFord;
        else if (method_text == "unweighted")
          method = Method::Unweighted;
        else
          qvx::throw_error(ErrorKind::Value, "method not supported: " + method_text);
      }
      // Either condition is enough: method "dijkstra" without a weight and method "unweighted"
      // with one both end here, and no edge weight is read.
      if (!has_weight || method == Method::Unweighted) return py::checked(PyFloat_FromDouble(unweighted(g))).release();
      // Only a single node can reach this return, as zero has already raised. It answers 0.0
      // before any weight is looked at, so an unusable weight on a self-loop raises nothing.
      if (n < 2) return py::checked(PyFloat_FromDouble(0.0)).release();
    }
    // The weighted route takes the graph again through the entry that syncs its attributes.
    return weighted(a[0], weight, method).release();
  });
}

PyObject* average_shortest_path_length_arm(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kAsplArmSig, args, nargs, kwnames, a);
    const std::string_view arm_text = py::arg_str(a[1], "arm");
    GraphRef g = extract_graph_ref(a[0]);
    // Comes before the arm text is parsed, so a directed graph gets this error whatever arm was
    // named.
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const qvx_classes::Graph& u = g.undirected();
    const algo::ParallelArm arm = parse_parallel_mode(arm_text);
    algo::KernelOutput<algo::AsplValue> out;
    {
      py::ReleaseGil nogil;
      out = algo::bfs_average_shortest_path_length(u, arm);
    }
    // Overflow still raises, but a non-finite mean is returned as it is, unlike in the public
    // entry, where it becomes a GraphError.
    return py::checked(PyFloat_FromDouble(checked_value(out.value))).release();
  });
}

PyMethodDef kAsplFunctions[] = {
    {"average_shortest_path_length", py::as_cfunction(&average_shortest_path_length), METH_FASTCALL | METH_KEYWORDS,
     "average_shortest_path_length(g, weight=None, method=None)\n--\n\n"
     "The mean distance over all ordered pairs of distinct nodes."},
    {"_average_shortest_path_length_arm", py::as_cfunction(&average_shortest_path_length_arm),
     METH_FASTCALL | METH_KEYWORDS,
     "_average_shortest_path_length_arm(g, arm)\n--\n\nThe unweighted average by a pinned route (auto, persource, "
     "chunked), unchecked."},
};

const FunctionTableRegistration kRegisterAsplFunctions(kAsplFunctions);

}  // namespace

}  // namespace qvx::python
