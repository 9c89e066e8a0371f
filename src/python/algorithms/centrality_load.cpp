// load_centrality(g, v=None, cutoff=None, normalized=True, weight=None, value_rank=None),
// load_centrality_weighted(g, weight, value_rank, normalized) and
// percolation_centrality_weighted(g, weight, states): {node: float} in node order, every node a
// source. The hop-count form runs on the graph's store or a multigraph's simple projection; the
// weighted forms push the attribute edits into the store first and read the weights once by the
// weighted searches' rule (a multigraph's pair weighs its lightest usable parallel edge). Every
// kernel runs without the interpreter lock.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/centrality/load.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace {

// Turns Python calls into runs of the load and percolation kernels and their scores into dicts.
// Each entry converts its scalar and list arguments to C++ values first and takes up the graph
// afterwards, so a bad argument is raised before the graph is read. The hop-count entry passes two
// lambdas, one per store type, to unweighted_betweenness. The weighted entries pass theirs to
// weighted_load_road, which splits the work into a prepare step that runs the kernel and a convert
// step that builds the dict. A per-node list has its length checked before the kernel sees it.
std::vector<std::uint64_t> rank_list(PyObject* o, const char* name) {
  std::vector<std::uint64_t> out;
  for (const py::Ref& item : py::arg_sequence_items(o, name)) out.push_back(py::arg_u64(item.get(), name));
  return out;
}

// Keeps the order of the sequence: entry i comes from item i, which is how a caller's value stays
// with its node.
std::vector<double> float_list(PyObject* o, const char* name) {
  std::vector<double> out;
  for (const py::Ref& item : py::arg_sequence_items(o, name)) out.push_back(py::arg_f64(item.get(), name));
  return out;
}

// A per-node list from the caller must match the graph: the kernels read one entry per node.
void require_one_per_node(std::size_t given, const GraphRef& g, const char* name) {
  const std::uint64_t n = own_node_count(g);
  // A list that is too long is refused like one that is too short: 4 ranks for 5 nodes raise
  // "value_rank must hold one entry per node (got 4 for 5 nodes)". An empty list passes only for a
  // graph without nodes.
  if (given != n)
    qvx::value_error(std::string(name) + " must hold one entry per node (got " + std::to_string(given) + " for " +
                     std::to_string(n) + " nodes)");
}

PyObject* load_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("load_centrality",
                                 {{"g", true}, {"v"}, {"cutoff"}, {"normalized"}, {"weight"}, {"value_rank"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<6> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The converted value is dropped. The call is made for its check alone, so a cutoff that does
    // not convert raises its own error ahead of the general refusal below; weight is treated the
    // same way.
    if (a.has(2)) py::arg_u64(a[2], "cutoff");
    // An omitted flag leaves its slot null and means true; whatever was passed goes through
    // arg_bool.
    const bool normalized = a[3] != nullptr ? py::arg_bool(a[3], "normalized") : true;
    if (a.has(4)) py::arg_str(a[4], "weight");
    // The optional keeps "no ranks given" apart from "an empty list given": the first skips the
    // length check, the second must still pass it.
    std::optional<std::vector<std::uint64_t>> ranks;
    if (a.has(5)) ranks = rank_list(a[5], "value_rank");
    // These three are in the signature but refused once given; only normalized and value_rank
    // reach the kernel. The refusal stands before extract_graph_ref, so it does not depend on what
    // g is.
    if (a.has(1) || a.has(2) || a.has(4))
      qvx::throw_error(ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports default parameters for load_centrality (v, cutoff, weight "
                       "unsupported)");
    GraphRef g = extract_graph_ref(a[0]);
    using qvx::runtime::LogLevel;
    // The level is tested first so that the message and its node count are not built when nobody
    // reads them.
    if (qvx::runtime::log_enabled(LogLevel::Info, "quorvex"))
      qvx::runtime::log_write(LogLevel::Info, "quorvex", "load_centrality: nodes=" + std::to_string(own_node_count(g)));
    if (ranks) require_one_per_node(ranks->size(), g, "value_rank");
    // The span borrows the vector inside ranks, so ranks must stay unchanged and alive until the
    // kernel has returned. Both are locals of this lambda, and the kernel runs within it.
    std::optional<std::span<const std::uint64_t>> rank_view;
    if (ranks) rank_view = std::span<const std::uint64_t>(*ranks);
    return unweighted_betweenness(
               g, [&](const qvx_classes::Graph& st) { return algo::load_centrality_kernel(st, normalized, rank_view); },
               [&](const qvx_classes::DiGraph& st) { return algo::load_centrality_kernel(st, normalized, rank_view); })
        .release();
  });
}

// The weighted road of both weighted forms: sync, the per-node list checked against the graph,
// the kernel on the argument's store or a multigraph's least-weight projection, an unusable weight
// raised as its ValueError.
template <class RunUndirected, class RunDirected>
py::Ref weighted_load_road(PyObject* graph, std::string_view weight, std::size_t listed, const char* list_name,
                           RunUndirected run_undirected, RunDirected run_directed) {
  // Runs up to the kernel's result and leaves the building of the dict to convert.
  auto prepare = [&](GraphRef& g) {
    // The check sits here because the entry holds only a PyObject*, while the node count needs the
    // GraphRef. It has to come before settled_kernel, whose kernel reads the list by node.
    require_one_per_node(listed, g, list_name);
    return settled_kernel<algo::WeightedLoad>(g, weight, run_undirected, run_directed);
  };
  auto convert = [&](GraphRef& g, SearchedOn<algo::WeightedLoad> r) -> py::Ref {
    // Raised before the build, so no dict is made from a run that an unusable weight stopped.
    raise_if_refused(g, r, weight);
    // One generic lambda serves both store types. A single reference is handed along: release
    // gives it up as a raw pointer and steal takes it over, so the count does not change on the
    // way.
    return py::Ref::steal(build_settled(r, [&](const auto& store, const algo::WeightedLoad& found) {
      return betweenness_scores_dict(g, store, found.output.value).release();
    }));
  };
  // The edge attributes are the ones to sync, since ranks and states arrive as lists and not as
  // node attributes.
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert);
}

// All four arguments are required, unlike in load_centrality, so a rank list is present on each
// call and needs no optional.
PyObject* load_centrality_weighted(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("load_centrality_weighted",
                                 {{"g", true}, {"weight", true}, {"value_rank", true}, {"normalized", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    // arg_str gives a view; the copy owns its characters for the whole call, as the lambdas below
    // refer to it while the kernel runs.
    const std::string weight(py::arg_str(a[1], "weight"));
    const std::vector<std::uint64_t> ranks = rank_list(a[2], "value_rank");
    const bool normalized = py::arg_bool(a[3], "normalized");
    // The road gets only the list's length and its name for the error text; the values themselves
    // travel inside the lambdas.
    return weighted_load_road(
               a[0], weight, ranks.size(), "value_rank",
               [&weight, &ranks, normalized](const qvx_classes::Graph& st) {
                 return algo::load_centrality_weighted_kernel(st, weight, ranks, normalized);
               },
               [&weight, &ranks, normalized](const qvx_classes::DiGraph& st) {
                 return algo::load_centrality_weighted_kernel(st, weight, ranks, normalized);
               })
        .release();
  });
}

// Takes the same road as load_centrality_weighted, with one double per node in place of the ranks
// and with no normalized flag.
PyObject* percolation_centrality_weighted(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("percolation_centrality_weighted", {{"g", true}, {"weight", true}, {"states", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string weight(py::arg_str(a[1], "weight"));
    const std::vector<double> states = float_list(a[2], "states");
    return weighted_load_road(
               a[0], weight, states.size(), "states",
               [&weight, &states](const qvx_classes::Graph& st) {
                 return algo::percolation_centrality_weighted_kernel(st, weight, states);
               },
               [&weight, &states](const qvx_classes::DiGraph& st) {
                 return algo::percolation_centrality_weighted_kernel(st, weight, states);
               })
        .release();
  });
}

// The flags must fit the parameters of the entries: CPython picks the calling convention from
// them. The docstring text before the "--" line is what CPython shows as the signature, so change
// it together with the py::Signature of the same entry.
PyMethodDef kLoadFunctions[] = {
    {"load_centrality", py::as_cfunction(&load_centrality), METH_FASTCALL | METH_KEYWORDS,
     "load_centrality(g, v=None, cutoff=None, normalized=True, weight=None, value_rank=None)\n--\n\n"
     "Newman's load centrality of every node, hops as lengths."},
    {"load_centrality_weighted", py::as_cfunction(&load_centrality_weighted), METH_FASTCALL | METH_KEYWORDS,
     "load_centrality_weighted(g, weight, value_rank, normalized)\n--\n\n"
     "Newman's load centrality of every node, edge weights as lengths."},
    {"percolation_centrality_weighted", py::as_cfunction(&percolation_centrality_weighted),
     METH_FASTCALL | METH_KEYWORDS,
     "percolation_centrality_weighted(g, weight, states)\n--\n\n"
     "Percolation centrality of every node from one state per node, edge weights as lengths."},
};

// Its constructor receives the table during static initialisation. No other code here names this
// object, and a function left out of the table is not registered by it.
const FunctionTableRegistration kRegisterLoadFunctions(kLoadFunctions);

}  // namespace

}  // namespace qvx::python
