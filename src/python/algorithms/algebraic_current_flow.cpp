// The current-flow entry points: closeness, node and edge betweenness (plain and over the caller's
// ordering) and the pseudo-peripheral start node. Every class is read as undirected; a multigraph's
// parallel edges conduct side by side, so a pair conducts the sum of its edges' conductances (1.0
// each without a weight). The attribute edits are synced first, a weight that is not a finite
// number is refused naming its edge, and the kernel runs without the lock.

#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/algorithms/centrality_edge_betweenness.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/result_lists.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

namespace algebraic = qvx::algo::algebraic;

// Exposes the current-flow kernels to Python as fast-call functions. Five of the six parse their
// arguments and hand current_flow_call two callbacks: a kernel that sees just C++ data, and a
// finish step that turns its result into a dict. Between them they share the undirected store
// chosen for the call, and the node positions in a kernel's result are positions in that store, so
// names must be looked up there. The pseudo-peripheral entry needs no weights and goes its own
// shorter way. A static registration object at the end hands over the function table.
constexpr const char* kSingular = "singular grounded Laplacian";

// The order of names fixes the slots: a[0] is g, a[1] the ordering, a[2] the weight. Arguments
// marked true are required; an omitted optional one is seen as a null slot, so the Bound size and
// the indexes below must change together with this list.
const py::Signature kClosenessSig("current_flow_closeness_centrality_rust",
                                  {{"g", true}, {"ordering", true}, {"weight"}});
const py::Signature kBetweennessSig("current_flow_betweenness_centrality_rust",
                                    {{"g", true}, {"normalized"}, {"weight"}});
const py::Signature kEdgeSig("edge_current_flow_betweenness_centrality_rust",
                             {{"g", true}, {"normalized"}, {"weight"}});
// The ordering pushes the later arguments one slot along: normalized is a[2] and weight a[3] here,
// against a[1] and a[2] in the plain signatures.
const py::Signature kOrderedSig("current_flow_betweenness_centrality_rdz_ordered_rust",
                                {{"g", true}, {"ordering", true}, {"normalized"}, {"weight"}});
const py::Signature kEdgeOrderedSig("edge_current_flow_betweenness_centrality_rdz_ordered_rust",
                                    {{"g", true}, {"ordering", true}, {"normalized"}, {"weight"}});
const py::Signature kPeripheralSig("current_flow_pseudo_peripheral_node_rust", {{"g", true}});

[[noreturn]] void raise_unusable_conductance(const GraphRef& g, const qvx_classes::Graph& store,
                                             const algebraic::UnusableConductance& edge, std::string_view weight) {
  // The kernel reports the edge by store positions; the names are copied into the report, which
  // then owns them.
  const auto& nodes = store.node_table();
  UnusableWeightReport report{std::string(*nodes.name_at(edge.u)), std::string(*nodes.name_at(edge.v)),
                              std::nullopt};
  // The stored value stays empty when the pair has no attributes or lacks this one.
  if (const auto* attrs = store.edge_attrs_at_positions(edge.u, edge.v))
    if (const auto* value = attrs->get(weight)) report.stored = *value;
  raise_unusable_weight(g, report, weight);
}

// The canonical keys of the ordering's items in iteration order.
std::vector<std::string> ordering_keys(PyObject* ordering, std::uint64_t expected) {
  std::vector<std::string> keys;
  // The expected count is just a reservation hint. A shorter or longer ordering is passed on as it
  // is, with no length check at this point.
  keys.reserve(expected);
  py::Ref it = py::checked(PyObject_GetIter(ordering));
  while (true) {
    py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
    // PyIter_Next returns null both at the end and on failure, so the pending error has to be
    // checked before the keys are taken as complete.
    if (!item) {
      if (PyErr_Occurred()) py::throw_already_set();
      return keys;
    }
    keys.push_back(node_key_to_string(item.get()));
  }
}

// The weighted road of the six kernels: sync and extract, the ordering (when given) converted with
// the graph held, the kernel on the undirected store without the lock, then the refusal of an
// unusable weight or finish(g, store, value).
template <class Kernel, class Finish>
PyObject* current_flow_call(PyObject* graph, PyObject* ordering, std::optional<std::string_view> weight,
                            Kernel&& kernel, Finish&& finish) {
  // Set by the prepare step and read by the kernel and finish steps. It lives in this frame, as do
  // keys and read, because those steps run one after another inside run_weighted_entry.
  const qvx_classes::Graph* store = nullptr;
  std::vector<std::string> keys;
  // What the kernel reads: for a multigraph without a weight, its pairs' edge counts.
  std::optional<std::string_view> read = weight;
  return run_weighted_entry(
             graph, WeightedCall{AttrSync::Edges, false, weight.value_or(""), false},
             [&](GraphRef& g) {
               // Picks one of three readings. A weighted multigraph is folded to one edge per pair
               // carrying the sum, so parallel edges of 2.0 and 3.0 conduct 5.0; an unweighted one
               // is folded to counts; a simple graph is used as its undirected store.
               if (g.is_multigraph() && weight) {
                 store = &g.undirected_folded(qvx_classes::weight_fold(
                     qvx_classes::ParallelFold::Sum, *weight,
                     [w = *weight](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
                       const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, w);
                       // An unusable reading is passed on as no value, so it is never added into a
                       // pair's sum as if it were a number.
                       if (r.status == qvx::runtime::WeightStatus::Unusable) return std::nullopt;
                       return r.value;
                     }));
               } else if (g.is_multigraph()) {
                 // Two parallel edges become one pair with count 2, stored under an attribute of
                 // its own. The kernel must therefore read that name, which is why read is kept
                 // apart from the caller's weight.
                 store = &g.undirected_folded(qvx_classes::parallel_count_fold());
                 read = qvx_classes::kParallelCountAttr;
               } else {
                 store = &g.undirected();
               }
               // Walking the ordering runs Python code, so it has to happen in this step, before
               // the lock is given up.
               if (ordering != nullptr) keys = ordering_keys(ordering, store->node_count());
               // This inner closure is the part that runs without the lock, so it may touch no
               // Python object. What it captures belongs to the enclosing function's frame, not to
               // the prepare step that returns it.
               return [&] { return kernel(*store, std::span<const std::string>(keys), read); };
             },
             [&](GraphRef& g, auto&& r) -> py::Ref {
               // Tested before the value is taken, since the variant holds one or the other.
               // Dereferencing weight relies on this outcome arising just when the caller named a
               // weight; without one the kernel reads no attribute or the fold's own counts.
               if (const auto* bad = std::get_if<algebraic::UnusableConductance>(&r))
                 raise_unusable_conductance(g, *store, *bad, *weight);
               // Every kernel given to this function must have its value as the first alternative
               // of its variant, as the value is fetched by index 0 and moved into finish.
               return finish(g, *store, keys, std::move(std::get<0>(r)));
             })
      .release();
}

py::Ref edge_flow_dict(const GraphRef& g, const qvx_classes::Graph& store,
                       const std::vector<algebraic::EdgeFlowScore>& scores) {
  // Positions are narrowed to 32 bits for the shared edge-score type, so they must fit in that
  // range. The order of the scores and the direction of each (u, v) are kept.
  std::vector<qvx::algo::EdgeScore> out;
  out.reserve(scores.size());
  for (const algebraic::EdgeFlowScore& s : scores)
    out.push_back(qvx::algo::EdgeScore{static_cast<std::uint32_t>(s.u), static_cast<std::uint32_t>(s.v), s.value});
  return edge_scores_dict(g, store, out);
}

// The kernels that take an ordering signal a singular matrix with an empty optional, which becomes
// a runtime error here. A component without the grounded node is one cause. The result refers into
// found, so found must outlive its use.
template <class T>
const T& or_singular(const std::optional<T>& found) {
  if (!found) qvx::runtime_error(kSingular);
  return *found;
}

std::optional<std::string_view> optional_weight(PyObject* o) {
  // An omitted argument and an explicit None mean the same: no weight, so each edge conducts 1.0.
  if (o == nullptr || o == Py_None) return std::nullopt;
  return py::arg_str_worded(o, "weight");
}

PyObject* current_flow_closeness_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  // Argument errors, refusals and singular systems all leave the lambda as C++ exceptions, which
  // must not travel into the interpreter's C frames; the wrapper is the boundary for them.
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kClosenessSig, args, nargs, kwnames, a);
    const std::optional<std::string_view> weight = optional_weight(a[2]);
    return current_flow_call(
        a[0], a[1], weight,
        [](const qvx_classes::Graph& s, std::span<const std::string> ordering, std::optional<std::string_view> w) {
          return algebraic::current_flow_closeness_kernel(s, ordering, w);
        },
        [](GraphRef& g, const qvx_classes::Graph&, const std::vector<std::string>& keys,
           const std::optional<std::vector<double>>& found) {
          // Checked before any score is built, so a singular system yields an error and no partial
          // dict.
          const std::vector<double>& values = or_singular(found);
          std::vector<CentralityScore> scores;
          scores.reserve(values.size());
          // Values follow the ordering, not the store: for an ordering c, a, b the first value
          // belongs to c. The names therefore come from keys, which must hold at least as many
          // entries as there are values.
          for (std::size_t i = 0; i < values.size(); ++i) scores.push_back(CentralityScore{keys[i], values[i]});
          return centrality_to_dict(g, scores);
        });
  });
}

PyObject* current_flow_betweenness_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                   PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kBetweennessSig, args, nargs, kwnames, a);
    const bool normalized = a[1] != nullptr ? py::arg_bool(a[1], "normalized") : true;
    // Omitting the weight selects the attribute called "weight", unlike the entry points with an
    // ordering, where omission means unweighted. None is not treated as unweighted here; it goes
    // to the string conversion like any other object.
    const std::string_view weight = a[2] != nullptr ? py::arg_str_worded(a[2], "weight") : "weight";
    // A null ordering leaves keys empty, and both callbacks ignore that argument.
    return current_flow_call(
        a[0], nullptr, weight,
        [=](const qvx_classes::Graph& s, std::span<const std::string>, std::optional<std::string_view> w) {
          // The weight always has a value on this route, and a weighted call never switches to the
          // count attribute, so dereferencing w is valid.
          return algebraic::current_flow_betweenness_kernel(s, normalized, *w);
        },
        [](GraphRef& g, const qvx_classes::Graph& s, const std::vector<std::string>&,
           const std::vector<double>& values) { return betweenness_scores_dict(g, s, values); });
  });
}

PyObject* edge_current_flow_betweenness_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                        PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kEdgeSig, args, nargs, kwnames, a);
    const bool normalized = a[1] != nullptr ? py::arg_bool(a[1], "normalized") : true;
    const std::string_view weight = a[2] != nullptr ? py::arg_str_worded(a[2], "weight") : "weight";
    return current_flow_call(
        a[0], nullptr, weight,
        [=](const qvx_classes::Graph& s, std::span<const std::string>, std::optional<std::string_view> w) {
          // As in the node version, w is set on every call. The result is a plain vector, not an
          // optional, so the finish step has no singular case to test.
          return algebraic::edge_current_flow_betweenness_kernel(s, normalized, *w);
        },
        [](GraphRef& g, const qvx_classes::Graph& s, const std::vector<std::string>&,
           const std::vector<algebraic::EdgeFlowScore>& scores) { return edge_flow_dict(g, s, scores); });
  });
}

PyObject* current_flow_betweenness_centrality_rdz_ordered_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                               PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kOrderedSig, args, nargs, kwnames, a);
    const bool normalized = a[2] != nullptr ? py::arg_bool(a[2], "normalized") : true;
    // Here None and omission both reach the kernel as no weight, or as the pair counts when the
    // graph is a multigraph.
    const std::optional<std::string_view> weight = optional_weight(a[3]);
    return current_flow_call(
        a[0], a[1], weight,
        [=](const qvx_classes::Graph& s, std::span<const std::string> ordering, std::optional<std::string_view> w) {
          return algebraic::current_flow_betweenness_ordered_kernel(s, ordering, normalized, w);
        },
        [](GraphRef& g, const qvx_classes::Graph& s, const std::vector<std::string>&,
           const std::optional<std::vector<double>>& found) {
          // The scores go out with the store and without keys: the ordering steers the
          // computation, while the dict follows the store's nodes.
          return betweenness_scores_dict(g, s, or_singular(found));
        });
  });
}

PyObject* edge_current_flow_betweenness_centrality_rdz_ordered_rust(PyObject*, PyObject* const* args,
                                                                    Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kEdgeOrderedSig, args, nargs, kwnames, a);
    const bool normalized = a[2] != nullptr ? py::arg_bool(a[2], "normalized") : true;
    const std::optional<std::string_view> weight = optional_weight(a[3]);
    return current_flow_call(
        a[0], a[1], weight,
        [=](const qvx_classes::Graph& s, std::span<const std::string> ordering, std::optional<std::string_view> w) {
          return algebraic::edge_current_flow_betweenness_ordered_kernel(s, ordering, normalized, w);
        },
        [](GraphRef& g, const qvx_classes::Graph& s, const std::vector<std::string>&,
           const std::optional<std::vector<algebraic::EdgeFlowScore>>& found) {
          // The pairs are passed on as the kernel oriented them, with u the endpoint earlier in
          // the ordering, so they must not be sorted or swapped on the way.
          return edge_flow_dict(g, s, or_singular(found));
        });
  });
}

PyObject* current_flow_pseudo_peripheral_node_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                   PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kPeripheralSig, args, nargs, kwnames, a);
    // No attribute sync is asked for, since the search takes nothing but the store and no weight
    // name.
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    // Declared outside the block so that the result survives it. The block's end takes the lock
    // back, which has to happen before an error is raised or a Python object is made below.
    std::optional<std::uint64_t> found;
    {
      py::ReleaseGil nogil;
      found = algebraic::pseudo_peripheral_node_kernel(store);
    }
    // An empty result stands for a graph without nodes; it must be ruled out before the position
    // is dereferenced.
    if (!found) qvx::runtime_error("empty graph has no pseudo-peripheral node");
    // The position is turned into a name through the same undirected store the kernel searched,
    // then into the node's Python object; release hands that reference to the caller.
    return g.node_display(*store.node_table().name_at(*found)).release();
  });
}

// The flags must match the (args, nargs, kwnames) form of the functions. The text before the "--"
// line is what Python shows as the signature, so its defaults have to be kept equal to those in
// the parsing code by hand. The table is static because CPython function objects keep pointing at
// their entries.
PyMethodDef kCurrentFlowFunctions[] = {
    {"current_flow_closeness_centrality_rust", py::as_cfunction(&current_flow_closeness_centrality_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "current_flow_closeness_centrality_rust(g, ordering, weight=None)\n--\n\n{node: current-flow closeness} in "
     "ordering order, the first node of the ordering grounded."},
    {"current_flow_betweenness_centrality_rust", py::as_cfunction(&current_flow_betweenness_centrality_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "current_flow_betweenness_centrality_rust(g, normalized=True, weight='weight')\n--\n\n{node: current-flow "
     "betweenness} in node order."},
    {"edge_current_flow_betweenness_centrality_rust",
     py::as_cfunction(&edge_current_flow_betweenness_centrality_rust), METH_FASTCALL | METH_KEYWORDS,
     "edge_current_flow_betweenness_centrality_rust(g, normalized=True, weight='weight')\n--\n\n{(u, v): "
     "current-flow betweenness} in edge order."},
    {"current_flow_betweenness_centrality_rdz_ordered_rust",
     py::as_cfunction(&current_flow_betweenness_centrality_rdz_ordered_rust), METH_FASTCALL | METH_KEYWORDS,
     "current_flow_betweenness_centrality_rdz_ordered_rust(g, ordering, normalized=True, weight=None)\n--\n\n"
     "{node: current-flow betweenness} in node order, by flow rows over the ordering."},
    {"edge_current_flow_betweenness_centrality_rdz_ordered_rust",
     py::as_cfunction(&edge_current_flow_betweenness_centrality_rdz_ordered_rust), METH_FASTCALL | METH_KEYWORDS,
     "edge_current_flow_betweenness_centrality_rdz_ordered_rust(g, ordering, normalized=True, weight=None)\n--\n\n"
     "{(u, v): current-flow betweenness} in edge order, u the endpoint earlier in the ordering."},
    {"current_flow_pseudo_peripheral_node_rust", py::as_cfunction(&current_flow_pseudo_peripheral_node_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "current_flow_pseudo_peripheral_node_rust(g)\n--\n\nA node of nearly greatest eccentricity in the first "
     "node's component, the start of a reverse Cuthill-McKee ordering."},
};

// Constructed during static initialization, so the entries are registered without any call from
// this code; nothing else refers to the object by name.
const FunctionTableRegistration kRegisterCurrentFlow(kCurrentFlowFunctions);

}  // namespace

}  // namespace qvx::python
