// degree_centrality, in_degree_centrality, out_degree_centrality and the two comparison paths
// in_degree_centrality_kernel_ab and degree_centrality_directed_kernel_ab. A Graph or DiGraph is
// read straight into the dict with the lock held (one pass, cheaper than a release); a multigraph
// runs a kernel on its simple projection, so parallel edges count once.

#include <Python.h>

#include <optional>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Scores each node by its degree over n - 1 and returns {node: float}. A plain Graph or DiGraph is
// counted while the dict is filled, with the lock held, and degree_dict pairs each dense index
// with its node object. Multigraphs are sent to multigraph_degree_centrality_dict, which counts
// from the multigraph's own store. The remaining paths run a kernel on a projection without the
// lock and hand its score vector to betweenness_scores_dict. The directed-only entries must call
// require_directed first, because the helpers behind them treat a missing directed graph as an
// internal failure.
const py::Signature kDegreeSig("degree_centrality", {{"g", true}});
const py::Signature kInDegreeSig("in_degree_centrality", {{"g", true}});
const py::Signature kOutDegreeSig("out_degree_centrality", {{"g", true}});
const py::Signature kInKernelSig("in_degree_centrality_kernel_ab", {{"g", true}});
const py::Signature kDirectedKernelSig("degree_centrality_directed_kernel_ab", {{"g", true}});

// {node: value(degree(j))} by dense index; a single node scores 1.0 whatever its edges. Nodes of
// equal degree share one float object: most degrees are small, and making the floats is a good
// part of the cost of the dict.
template <class Degree, class Value>
py::Ref degree_dict(const GraphRef& g, std::uint64_t n, Degree&& degree, Value&& value) {
  // degree(j) and the node objects are matched by dense index alone, so a count that differs from
  // n would put scores on the wrong nodes; the call stops instead.
  const clustering::Shown shown(g);
  if (shown.size() != n) qvx::internal_failure("degree centrality index must resolve to node");
  // With one node n - 1 is 0: the reciprocal form would give 0.0 and the dividing form 0/0, or
  // infinity with a self-loop. Returning here means value() is not called for n == 1.
  if (n == 1) return clustering::dict_by_index(shown, 1, [](std::uint64_t) { return clustering::py_f64(1.0); });
  // The table has one slot per degree below min(n, 1024). With n = 5 the slots are 0 to 4, enough
  // for a simple graph without self-loops; the cap keeps the table small on a large graph.
  constexpr std::uint64_t kShared = 1024;
  std::vector<py::Ref> shared(std::min(n, kShared));
  return clustering::dict_by_index(shown, n, [&](std::uint64_t j) {
    const std::uint64_t d = degree(j);
    // A degree can pass the table's end even when n is small: in a DiGraph of 3 nodes, a node tied
    // both ways to the other two has degree 4 while the table holds 3 slots. Such a degree gets a
    // float of its own.
    if (d >= shared.size()) return clustering::py_f64(value(d));
    // A slot is filled the first time its degree turns up. The table keeps its reference, so later
    // nodes of that degree reuse the same object.
    if (!shared[d]) shared[d] = clustering::py_f64(value(d));
    return shared[d];
  });
}

// Which end of the edges is counted. Where an optional Side is taken, an empty one means the total
// of both.
enum class Side : std::uint8_t { In, Out };

// A multigraph's degrees count its parallel edges apart.
py::Ref multigraph_degree_centrality_dict(GraphRef& g, std::optional<Side> side) {
  // Degrees by dense index. The caller must have checked is_multigraph: when there is no
  // undirected multigraph store, the directed one is dereferenced without a further test. An
  // undirected multigraph has one degree per node, so there side affects only the arithmetic
  // below.
  std::vector<std::uint64_t> deg;
  if (const qvx_classes::MultiGraph* s = g.multigraph_store()) {
    deg = qvx_classes::multigraph_degrees(*s);
  } else {
    qvx_classes::DirectedDegrees d = qvx_classes::multidigraph_degrees(*g.multidigraph_store());
    // The total starts from the out-degrees and leaves d.in in place, because the loop below still
    // reads it. A node with out-degree 2 and in-degree 3 ends with 5.
    deg = !side ? std::move(d.out) : *side == Side::In ? std::move(d.in) : std::move(d.out);
    if (!side)
      for (std::size_t j = 0; j < deg.size(); ++j) deg[j] += d.in[j];
  }
  const std::uint64_t n = deg.size();
  // The two forms can differ in the last bit, so they are not interchangeable. With n = 50 and
  // degree 49, 49 / 49 is exactly 1.0, while 49 * (1.0 / 49) comes to 0.9999999999999999.
  const double r = n >= 2 ? 1.0 / static_cast<double>(n - 1) : 0.0;
  // n is unsigned, so n - 1 on an empty graph would wrap to a huge number; the test keeps it at 0.
  // A zero denom is not divided by, since degree_dict answers n == 1 itself and has no node to
  // score for n == 0.
  const double denom = static_cast<double>(n == 0 ? 0 : n - 1);
  // The in- and out-degree forms divide, as their kernels do; the total multiplies by the reciprocal.
  return degree_dict(
      g, n, [&](std::uint64_t j) { return deg[j]; },
      [&](std::uint64_t x) { return side ? static_cast<double>(x) / denom : static_cast<double>(x) * r; });
}

// The in- or out-degree scores of a directed graph, which the caller must have checked.
// Multigraphs leave first, because the simple projection would merge their parallel edges.
py::Ref directed_degree_centrality_dict(GraphRef& g, Side side) {
  if (g.is_multigraph()) return multigraph_degree_centrality_dict(g, side);
  const qvx_classes::DiGraph* d = g.directed();
  if (d == nullptr) qvx::internal_failure("caller checked is_directed");
  const std::uint64_t n = d->node_count();
  const double denom = static_cast<double>(n == 0 ? 0 : n - 1);
  // Degrees are read from the store as the dict is filled, with no vector in between. With n = 5
  // and in-degree 3 a node scores 3 / 4 = 0.75.
  return degree_dict(
      g, n, [&](std::uint64_t j) { return side == Side::In ? d->in_degree_at(j) : d->out_degree_at(j); },
      [&](std::uint64_t deg) { return static_cast<double>(deg) / denom; });
}

// Binds the single argument g and resolves it. The entries call it inside guarded_object, so that
// an error thrown while binding or extracting is handled at that boundary.
GraphRef graph_arg(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(sig, args, nargs, kwnames, a);
  return extract_graph_ref(a[0]);
}

// Has to run before the degrees are chosen: an undirected multigraph would otherwise pass through
// multigraph_degree_centrality_dict and come back with its plain degrees instead of an error.
void require_directed(const GraphRef& g, const char* message) {
  if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, message);
}

// Picks the cheapest route the graph allows: its own Graph or DiGraph store, then the multigraph
// count, and last a kernel on a projection.
PyObject* degree_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kDegreeSig, args, nargs, kwnames);
    if (const qvx_classes::Graph* s = g.graph_store()) {
      const std::uint64_t n = s->node_count();
      // The reciprocal is taken once and multiplied in for each distinct small degree. The n >= 2
      // test avoids dividing by zero or by a wrapped n - 1.
      const double r = n >= 2 ? 1.0 / static_cast<double>(n - 1) : 0.0;
      return degree_dict(
                 g, n, [&](std::uint64_t j) { return algo::undirected_degree_at(*s, j); },
                 [&](std::uint64_t deg) { return static_cast<double>(deg) * r; })
          .release();
    }
    // Total degree is out plus in, so an edge pair u->v and v->u adds 2 to both nodes and a score
    // can reach 2.0: with n = 3, degree 4 gives 4 * 0.5.
    if (const qvx_classes::DiGraph* s = g.digraph_store()) {
      const std::uint64_t n = s->node_count();
      const double r = n >= 2 ? 1.0 / static_cast<double>(n - 1) : 0.0;
      return degree_dict(
                 g, n, [&](std::uint64_t j) { return s->out_degree_at(j) + s->in_degree_at(j); },
                 [&](std::uint64_t deg) { return static_cast<double>(deg) * r; })
          .release();
    }
    // The empty side asks for in plus out on a directed multigraph. This must come before the
    // projections below, which would count parallel edges once.
    if (g.is_multigraph()) return multigraph_degree_centrality_dict(g, std::nullopt).release();
    // What is left has neither a Graph nor a DiGraph store and is no multigraph, so it is scored
    // through its projection.
    algo::KernelOutput<std::vector<double>> out;
    if (g.is_directed()) {
      const qvx_classes::DiGraph* d = g.directed();
      if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
      {
        // The projection is fetched before the lock is dropped, and the block ends before any
        // Python object is made. out is declared outside so that it survives the block.
        py::ReleaseGil unlocked;
        out = algo::degree_centrality_directed(*d);
      }
      // The scores are indexed by the store the kernel ran on, so that same store is passed along
      // to name the nodes.
      return betweenness_scores_dict(g, *d, out.value).release();
    }
    const qvx_classes::Graph& u = g.undirected();
    {
      py::ReleaseGil unlocked;
      out = algo::degree_centrality_kernel(u);
    }
    return betweenness_scores_dict(g, u, out.value).release();
  });
}

PyObject* in_degree_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kInDegreeSig, args, nargs, kwnames);
    require_directed(g, "in_degree_centrality is not defined for undirected graphs.");
    return directed_degree_centrality_dict(g, Side::In).release();
  });
}

PyObject* out_degree_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kOutDegreeSig, args, nargs, kwnames);
    require_directed(g, "out_degree_centrality is not defined for undirected graphs.");
    return directed_degree_centrality_dict(g, Side::Out).release();
  });
}

// The kernel counterpart of in_degree_centrality, with the same refusal and message, so that the
// two can be compared on one graph.
PyObject* in_degree_centrality_kernel_ab(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kInKernelSig, args, nargs, kwnames);
    require_directed(g, "in_degree_centrality is not defined for undirected graphs.");
    // Multigraphs take the same road as in in_degree_centrality, so for them the two entries run
    // the same code and a comparison shows no difference between paths.
    if (g.is_multigraph()) return multigraph_degree_centrality_dict(g, Side::In).release();
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    std::vector<double> scores;
    {
      py::ReleaseGil unlocked;
      scores = algo::in_degree_centrality_kernel(*d);
    }
    return betweenness_scores_dict(g, *d, scores).release();
  });
}

// Runs on a DiGraph the kernel that degree_centrality uses only for graphs without a store of
// their own. Undirected graphs are refused, although degree_centrality itself accepts them.
PyObject* degree_centrality_directed_kernel_ab(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kDirectedKernelSig, args, nargs, kwnames);
    require_directed(g, "degree_centrality_directed_kernel_ab requires a directed graph.");
    if (g.is_multigraph()) return multigraph_degree_centrality_dict(g, std::nullopt).release();
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    algo::KernelOutput<std::vector<double>> out;
    {
      py::ReleaseGil unlocked;
      out = algo::degree_centrality_directed(*d);
    }
    return betweenness_scores_dict(g, *d, out.value).release();
  });
}

// METH_FASTCALL with METH_KEYWORDS matches the (self, args, nargs, kwnames) shape of the entries.
// The text up to the "--" line is what CPython reads as the function's signature, so it should
// stay in step with the Signature objects above.
PyMethodDef kCentralityDegreeFunctions[] = {
    {"degree_centrality", py::as_cfunction(&degree_centrality), METH_FASTCALL | METH_KEYWORDS,
     "degree_centrality(g)\n--\n\nEach node's degree over n - 1, {node: float}; parallel edges count apart."},
    {"in_degree_centrality", py::as_cfunction(&in_degree_centrality), METH_FASTCALL | METH_KEYWORDS,
     "in_degree_centrality(g)\n--\n\nEach node's in-degree over n - 1, {node: float}; directed graphs only."},
    {"out_degree_centrality", py::as_cfunction(&out_degree_centrality), METH_FASTCALL | METH_KEYWORDS,
     "out_degree_centrality(g)\n--\n\nEach node's out-degree over n - 1, {node: float}; directed graphs only."},
    {"in_degree_centrality_kernel_ab", py::as_cfunction(&in_degree_centrality_kernel_ab),
     METH_FASTCALL | METH_KEYWORDS,
     "in_degree_centrality_kernel_ab(g)\n--\n\nin_degree_centrality by the kernel path, for comparison."},
    {"degree_centrality_directed_kernel_ab", py::as_cfunction(&degree_centrality_directed_kernel_ab),
     METH_FASTCALL | METH_KEYWORDS,
     "degree_centrality_directed_kernel_ab(g)\n--\n\ndegree_centrality of a directed graph by the kernel path."},
};

// A namespace-scope object whose constructor is given the table as the program or module loads. It
// stands after the table because initialisers within one source run in order of definition.
const FunctionTableRegistration kRegisterCentralityDegreeFunctions(kCentralityDegreeFunctions);

}  // namespace

}  // namespace qvx::python
