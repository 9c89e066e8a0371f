// edge_boundary, node_boundary_rows, cut_size and normalized_cut_size. A multigraph's parallel edges
// count apart: the boundary lists each of them, the cut sizes and volumes add every parallel edge
// (its weight, or 1 each). The weighted forms sync attribute edits first and refuse a weight they
// cannot use.

#include <Python.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "algorithms/connectivity/cut_sets.hpp"
#include "algorithms/connectivity/cuts.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/connectivity_cuts_entry.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// A parameter's place in this list is its index in the Bound array: a[0] is g, a[1] nbunch1, a[2]
// nbunch2. Reordering the names means changing every a[i] in the entry function that binds with
// this signature.
const py::Signature kEdgeBoundarySig("edge_boundary", {{"g", true}, {"nbunch1", true}, {"nbunch2"}});
const py::Signature kNodeBoundaryRowsSig("node_boundary_rows", {{"g", true}, {"nodes", true}});
const py::Signature kCutSizeSig("cut_size", {{"g", true}, {"nbunch1", true}, {"nbunch2"}, {"weight"}});
const py::Signature kNormalizedCutSig("normalized_cut_size",
                                      {{"g", true}, {"nbunch1", true}, {"nbunch2"}, {"weight"}});

// The two node sets of a call, as given and then as canonical keys.
struct CutSets {
  // Held as references so that the items are still there when make_keys reads them, which happens
  // later than construction.
  std::vector<py::Ref> items1;
  std::optional<std::vector<py::Ref>> items2;
  std::vector<std::string> keys1;
  // No value here means nbunch2 was absent or None; a given but empty nbunch2 is an engaged, empty
  // vector.
  std::optional<std::vector<std::string>> keys2;

  // Only takes the arguments apart, so a wrong argument type is refused before the graph is looked
  // at. Converting the items to keys is left to make_keys.
  CutSets(PyObject* nbunch1, PyObject* nbunch2) : items1(cut_set_items(nbunch1, "nbunch1")) {
    if (nbunch2 != nullptr && nbunch2 != Py_None) items2 = cut_set_items(nbunch2, "nbunch2");
  }
  // Called from the prepare step, while the interpreter lock is held, because the conversion reads
  // Python objects. Until it has run keys1 is empty and second() is null, so a kernel must not be
  // started before it.
  void make_keys() {
    keys1 = cut_set_keys(items1);
    if (items2) keys2 = cut_set_keys(*items2);
  }
  // Null stands for "no second set"; a pointer to an empty vector stands for a second set without
  // nodes. The pointer leads into this object, which must therefore outlive the kernel call.
  const std::vector<std::string>* second() const { return keys2 ? &*keys2 : nullptr; }
};

// The weighted forms run as weighted entries (attribute sync first); the counts read no attribute.
template <class Prepare, class Convert>
py::Ref run_cut_entry(PyObject* graph, const std::optional<std::string>& weight, Prepare&& prepare,
                      Convert&& convert) {
  // Both branches take the same pair of callables: prepare receives the graph and returns the
  // kernel to run, convert turns the kernel's result into a Python object.
  if (weight) {
    WeightedCall call;
    call.weight = *weight;
    return run_weighted_entry(graph, call, prepare, convert);
  }
  // prepare and convert run with the interpreter lock held and may use Python objects. The kernel
  // between them runs without it and may read only C++ data gathered by prepare.
  GraphRef g = extract_graph_ref(graph);
  auto kernel = prepare(g);
  // The lambda limits the life of the lock release: the lock is taken back as the lambda returns,
  // before convert starts creating objects. An exception from the kernel also passes through that
  // scope and so leaves with the lock held.
  auto result = [&] {
    py::ReleaseGil unlocked;
    return kernel();
  }();
  return convert(g, std::move(result));
}

// The number of parallel edges behind each pair (dense indices of the class's projection, in the
// kernel's direction); empty for the simple classes, whose pairs are single edges.
std::vector<std::uint64_t> parallel_counts(GraphRef& g, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
  std::vector<std::uint64_t> out;
  // The caller reads an empty vector as "one edge for each pair". A multigraph without any pairs
  // gives an empty vector too, which does no harm because there is then nothing to repeat.
  if (!g.is_multigraph()) return out;
  out.reserve(pairs.size());
  // Pairs carry dense indices while the multigraph stores are asked by node name, so each index is
  // translated through the table of the projection that the kernel ran on.
  const qvx_classes::NodeTable& nodes = g.is_directed() ? g.directed()->node_table() : g.undirected().node_table();
  auto name = [&](std::uint64_t i) {
    const auto n = nodes.name_at(i);
    if (!n) qvx::internal_failure("edge_boundary: pair outside the store");
    return *n;
  };
  for (const auto& [a, b] : pairs) {
    // An undirected multigraph has a multigraph_store; when that is null the graph is the directed
    // kind, since simple graphs returned above. The order of a and b is kept, which matters for
    // the directed store.
    const std::uint64_t k = g.multigraph_store() != nullptr
                                ? g.multigraph_store()->edge_keys_or_empty(name(a), name(b)).size()
                                : g.multidigraph_store()->edge_keys_or_empty(name(a), name(b)).size();
    // The result stays aligned with pairs and no entry is zero, so no pair vanishes from the
    // boundary: key sets of size 3, 0 and 1 give 3, 1 and 1.
    out.push_back(k == 0 ? 1 : k);
  }
  return out;
}

// The kernel finds pairs of dense indices on the simple projection; the conversion step then turns
// them into node objects and repeats each pair for its parallel edges.
PyObject* edge_boundary(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kEdgeBoundarySig, args, nargs, kwnames, a);
    CutSets sets(a[1], a[2]);
    // Passing no weight chooses the plain branch of run_cut_entry. The lambdas capture sets by
    // reference, which holds because the kernel and the conversion both finish before this call
    // returns.
    return run_cut_entry(
               a[0], std::nullopt,
               [&](GraphRef& g) {
                 // The keys are made here, not inside the kernel, because the kernel runs without
                 // the interpreter lock.
                 sets.make_keys();
                 using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
                 // The two kernels are different lambda types, so each is wrapped in the same
                 // std::function to give prepare a single return type.
                 if (g.is_directed()) {
                   const qvx_classes::DiGraph* s = g.directed();
                   return std::function<Pairs()>(
                       [s, &sets] { return qvx::algo::edge_boundary_directed_kernel(*s, sets.keys1, sets.second()); });
                 }
                 const qvx_classes::Graph* s = &g.undirected();
                 return std::function<Pairs()>(
                     [s, &sets] { return qvx::algo::edge_boundary_kernel(*s, sets.keys1, sets.second()); });
               },
               [&](GraphRef& g, std::vector<std::pair<std::uint64_t, std::uint64_t>>&& pairs) {
                 // One tuple is created per pair, possibly very many; the pause covers the whole
                 // construction and ends with this scope.
                 py::GcPause pause;
                 const DenseDisplay shown(g);
                 const std::vector<std::uint64_t> counts = parallel_counts(g, pairs);
                 py::Ref out = py::checked(PyList_New(0));
                 for (std::size_t i = 0; i < pairs.size(); ++i) {
                   // The tuple is built once per pair and appended once per parallel edge, each
                   // append adding its own reference. A pair with three parallel edges puts the
                   // same tuple in the list three times; tuples are immutable, so sharing it
                   // changes nothing for the caller.
                   py::Ref t = py::checked(PyTuple_Pack(2, shown.at(pairs[i].first), shown.at(pairs[i].second)));
                   // A multigraph's parallel edges are each an edge of the boundary.
                   for (std::uint64_t k = counts.empty() ? 1 : counts[i]; k > 0; --k)
                     if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
                 }
                 return out;
               })
        .release();
  });
}

// The rows of the given nodes chained, each neighbour once at its first appearance, as its row shows
// it. With the interpreter lock held throughout: every neighbour becomes an object.
template <class State, class Store>
py::Ref chained_rows(const State& state, const Store& store, PyObject* iter) {
  const qvx_classes::NodeTable& nodes = store.node_table();
  const qvx::algo::detail::IndexRows rows = qvx::algo::detail::out_rows(store);
  // One flag per node, subscripted by dense index, so finding out whether a neighbour was already
  // listed takes constant time.
  std::vector<std::uint8_t> reported(nodes.live_count(), 0);
  py::Ref out = py::checked(PyList_New(0));
  // PyIter_Next returns null both at the end and on an error, so the loop ends the same way in
  // either case and the check after it tells them apart.
  while (py::Ref item = py::Ref::steal(PyIter_Next(iter))) {
    const std::string key = node_key_to_string(item.get());
    const std::optional<std::uint64_t> u = nodes.index_of(key);
    // A node that is not in the graph adds nothing and is no error. An item that cannot be turned
    // into a key is different: its failure leaves through the conversion above.
    if (!u) continue;
    // The given nodes are not filtered out. With rows a: b, c and b: a, c, the nodes [a, b] give
    // b, c, a: the second c is skipped, while a and b appear although both were asked for.
    for (const std::uint64_t v : rows.row(*u)) {
      if (reported[v] != 0) continue;
      reported[v] = 1;
      const std::optional<std::string_view> name = nodes.name_at(v);
      if (!name) qvx::internal_failure("node_boundary_rows: row entry outside the store");
      py::Ref shown = [&] {
        // The object shown comes from the row in which the neighbour is first met, so the order of
        // the given nodes can decide it. A DiGraph is read by successor rows, a Graph by adjacency
        // rows.
        if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
          return state.succ_row_key_object(key, *name);
        else
          return state.adj_row_key_object(key, *name);
      }();
      if (PyList_Append(out.get(), shown.get()) < 0) py::throw_already_set();
    }
  }
  // Without this check an exception raised by the iterator would be returned as a shortened list
  // with an error still pending.
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

PyObject* node_boundary_rows(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kNodeBoundaryRowsSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Any iterable will do here, unlike the cut functions, which take their node sets through
    // cut_set_items.
    py::Ref iter = py::checked(PyObject_GetIter(a[1]));
    if (g.is_multigraph()) {
      // Left to the package's Python layer: only the first item is looked at.
      py::Ref first = py::Ref::steal(PyIter_Next(iter.get()));
      // Null means either no items or a failed iterator; only the first case yields the empty
      // list.
      if (!first) {
        if (PyErr_Occurred()) py::throw_already_set();
        return PyList_New(0);
      }
      (void)node_key_to_string(first.get());
      // None tells the caller that no rows were computed. By now the first item has passed the key
      // conversion, so an unusable one has raised instead.
      Py_RETURN_NONE;
    }
    // Multigraphs have returned already, so the graph is a DiGraph or, below, a Graph.
    if (g.kind() == GraphKind::DiGraph)
      return chained_rows(*g.digraph_state(), *g.digraph_store(), iter.get()).release();
    return chained_rows(*g.graph_state(), *g.graph_store(), iter.get()).release();
  });
}

// An absent weight and an explicit None both mean counting edges; anything else has to be a str.
std::optional<std::string> optional_weight(PyObject* o) {
  if (o == nullptr || o == Py_None) return std::nullopt;
  return cut_str_arg(o, "weight");
}

// The kernel of a cut call on the class's store: its own, or its simple projection.
// A multigraph's store is its parallel edges folded by `fold` (summed).
template <class Result, class Undirected, class Directed>
auto cut_kernel(GraphRef& g, const std::optional<qvx_classes::ParallelFoldSpec>& fold,
                const qvx_classes::Graph*& ustore, const qvx_classes::DiGraph*& dstore, Undirected&& undirected,
                Directed&& directed) {
  // Exactly one of ustore and dstore is set, to the store the kernel will run on. A refused edge
  // comes back as dense indices, which have to be resolved against that same store.
  if (g.is_directed()) {
    dstore = fold ? g.directed_folded(*fold) : g.directed();
    // The store pointer is copied into the callable, so the callable does not depend on the
    // caller's dstore variable. The store itself has to stay in place until the kernel has run.
    return std::function<Result()>([s = dstore, k = std::forward<Directed>(directed)] { return k(*s); });
  }
  ustore = fold ? &g.undirected_folded(*fold) : &g.undirected();
  return std::function<Result()>([s = ustore, k = std::forward<Undirected>(undirected)] { return k(*s); });
}

[[noreturn]] void raise_refused(const GraphRef& g, const qvx_classes::Graph* ustore,
                                const qvx_classes::DiGraph* dstore, const qvx::algo::UnusableCutWeight& edge,
                                const std::string& weight) {
  // Relies on cut_kernel having set one of the two pointers, which it does before any kernel can
  // run and refuse an edge.
  if (dstore != nullptr) raise_unusable_cut_weight(g, *dstore, edge, weight);
  raise_unusable_cut_weight(g, *ustore, edge, weight);
}

// In IEEE arithmetic -0.0 + 0.0 is 0.0 under the default rounding, and adding 0.0 leaves every
// other number as it was. A refusal held in the variant is not touched.
inline void plus_zero(qvx::algo::CutSizeResult& r) {
  if (auto* v = std::get_if<double>(&r)) *v += 0.0;
}
// The optional has to hold a value before it can be adjusted; an empty one is passed on for the
// finish step to report.
inline void plus_zero(qvx::algo::NormalizedCutResult& r) {
  if (auto* v = std::get_if<std::optional<double>>(&r))
    if (*v) **v += 0.0;
}

// The two weighted cut sizes share their whole road: the node sets, the weight (synced when given), the
// kernel of the graph's kind and the refusal of an unusable weight; `finish` makes the float.
template <class Result, class Undirected, class Directed, class Finish>
PyObject* weighted_cut_call(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Undirected&& undirected, Directed&& directed, Finish&& finish) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Node sets and weight are read before the graph, so a bad argument is reported first even
    // when g is not a graph.
    CutSets sets(a[1], a[2]);
    const std::optional<std::string> weight = optional_weight(a[3]);
    // The weight the kernel reads: for a multigraph without a weight, the count of each pair's
    // parallel edges that the fold writes.
    std::optional<std::string_view> w = weight ? std::optional<std::string_view>(*weight) : std::nullopt;
    // fold, ustore and dstore live in this frame because prepare fills them and a later step needs
    // them: cut_kernel reads the fold, convert reads the two stores.
    std::optional<qvx_classes::ParallelFoldSpec> fold;
    const qvx_classes::Graph* ustore = nullptr;
    const qvx_classes::DiGraph* dstore = nullptr;
    return run_cut_entry(
               a[0], weight,
               [&](GraphRef& g) {
                 sets.make_keys();
                 // Two parallel edges weighing 2 and 3 become one pair carrying 5 under the
                 // weight's name. Simple graphs take neither branch and are read unfolded.
                 if (g.is_multigraph() && weight) {
                   fold = qvx_classes::weight_fold(qvx_classes::ParallelFold::Sum, *weight,
                                                   [name = std::string_view(*weight)](const qvx::runtime::AttrMap* attrs) {
                                                     return qvx::algo::detail::cut_weight(attrs, name);
                                                   });
                 } else if (g.is_multigraph()) {
                   fold = qvx_classes::parallel_count_fold();
                   // The kernel has to be pointed at the folded count. With w left empty it would
                   // be given no attribute to read, and a pair of three parallel edges would not
                   // bring its count of 3.
                   w = qvx_classes::kParallelCountAttr;
                 }
                 // The lambdas hold sets and w by reference, so the kernel sees the keys and the
                 // attribute name settled above. The fold has to be chosen before this call, since
                 // cut_kernel uses it at once to pick the store.
                 return cut_kernel<Result>(
                     g, fold, ustore, dstore,
                     [&](const qvx_classes::Graph& s) { return undirected(s, sets.keys1, sets.second(), w); },
                     [&](const qvx_classes::DiGraph& s) { return directed(s, sets.keys1, sets.second(), w); });
               },
               [&](GraphRef& g, Result&& r) {
                 // A refusal is dealt with before the number is read: finish takes the numeric
                 // alternative with std::get, which would throw std::bad_variant_access on a
                 // refusal.
                 if (const auto* refused = std::get_if<qvx::algo::UnusableCutWeight>(&r))
                   raise_refused(g, ustore, dstore, *refused, *weight);
                 // A weighted sum starts from -0.0; a count is never negative zero.
                 if (!weight) plus_zero(r);
                 return finish(r);
               })
        .release();
  });
}

PyObject* cut_size(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return weighted_cut_call<qvx::algo::CutSizeResult>(
      kCutSizeSig, args, nargs, kwnames,
      [](const qvx_classes::Graph& s, const auto& k1, const auto& k2, auto w) {
        return qvx::algo::cut_size_kernel(s, k1, k2, w);
      },
      [](const qvx_classes::DiGraph& s, const auto& k1, const auto& k2, auto w) {
        return qvx::algo::cut_size_directed_kernel(s, k1, k2, w);
      },
      [](const qvx::algo::CutSizeResult& r) { return py::checked(PyFloat_FromDouble(std::get<double>(r))); });
}

PyObject* normalized_cut_size(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return weighted_cut_call<qvx::algo::NormalizedCutResult>(
      kNormalizedCutSig, args, nargs, kwnames,
      [](const qvx_classes::Graph& s, const auto& k1, const auto& k2, auto w) {
        return qvx::algo::normalized_cut_size_kernel(s, k1, k2, w);
      },
      [](const qvx_classes::DiGraph& s, const auto& k1, const auto& k2, auto w) {
        return qvx::algo::normalized_cut_size_directed_kernel(s, k1, k2, w);
      },
      [](const qvx::algo::NormalizedCutResult& r) {
        // The kernel runs without the interpreter lock, so it reports an undefined quotient as an
        // empty optional and the Python error is raised here, where the lock is held again.
        const std::optional<double> value = std::get<std::optional<double>>(r);
        if (!value) qvx::throw_error(ErrorKind::ZeroDivision, "division by zero");
        return py::checked(PyFloat_FromDouble(*value));
      });
}

// CPython takes the part of each docstring before the "--" line as the function's text signature,
// so its parameter names and defaults have to agree with the py::Signature objects above.
PyMethodDef kBoundaryFunctions[] = {
    {"edge_boundary", py::as_cfunction(&edge_boundary), METH_FASTCALL | METH_KEYWORDS,
     "edge_boundary(g, nbunch1, nbunch2=None)\n--\n\nThe edges from nbunch1 to the rest of the graph, or to "
     "nbunch2, as (u, v) tuples."},
    {"node_boundary_rows", py::as_cfunction(&node_boundary_rows), METH_FASTCALL | METH_KEYWORDS,
     "node_boundary_rows(g, nodes)\n--\n\nThe rows of the given nodes chained, each neighbour once; None for "
     "the multigraph classes with nodes given."},
    {"cut_size", py::as_cfunction(&cut_size), METH_FASTCALL | METH_KEYWORDS,
     "cut_size(g, nbunch1, nbunch2=None, weight=None)\n--\n\nThe number (or total weight) of the edges "
     "joining the two node sets."},
    {"normalized_cut_size", py::as_cfunction(&normalized_cut_size), METH_FASTCALL | METH_KEYWORDS,
     "normalized_cut_size(g, nbunch1, nbunch2=None, weight=None)\n--\n\nThe cut size times the sum of the "
     "reciprocal volumes of the two sets."},
};

// The constructor does the work, during static initialisation. It has to stay below the table,
// since objects of one source file are initialised in the order they are defined.
const FunctionTableRegistration kRegisterBoundaries(kBoundaryFunctions);

}  // namespace

}  // namespace qvx::python
