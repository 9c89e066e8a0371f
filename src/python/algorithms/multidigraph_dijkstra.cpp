// The Dijkstra entries of MultiDiGraph: multidigraph_dijkstra_path_target,
// multidigraph_dijkstra_path_length_target, multidigraph_single_source_dijkstra and
// multidigraph_single_source_dijkstra_path_length. They search the graph's shared least-weight
// adjacency, or its keyed storage when no adjacency can serve, and answer None where the package's
// Python layer must take its own road: another graph class, or a weight the strict keyed reading
// rejects met by the keyed search.
//
// The prologue, in order: arguments, the edge-attribute sync, the graph argument, the canonical
// keys, the source check of the single-source entries (every class), the class test. The
// adjacency is fetched with the interpreter lock held; the search runs without it.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/multidigraph_dijkstra.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/multidigraph_weight_cache.hpp"
#include "python/algorithms/settled_dicts.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::algo::MultiDiGraphSearchStatus;
using qvx::algo::MultiDiGraphWeightedAdjacency;
using qvx::algo::SharedWeightedAdjacency;
using qvx_classes::MultiDiGraph;

// The kernel of one call: none for a graph of another class, else cached(adjacency) when the shared
// adjacency serves, keyed(store) otherwise.
template <class Outcome, class Cached, class Keyed>
auto multidigraph_kernel(GraphRef& g, std::string_view weight, Cached cached, Keyed keyed) {
  // Null for a graph of another class. That case is carried into the returned callable instead of
  // being answered here, so both cases share one return type and the empty outcome becomes None in
  // the finishing step.
  const MultiDiGraph* store = g.multidigraph_store();
  SharedWeightedAdjacency adj;
  // The lookup needs the graph's state object, so it waits for the class test. An empty handle is
  // a normal answer and sends the search to the keyed storage.
  if (store != nullptr) adj = cached_multidigraph_weighted_adjacency(*g.multidigraph_state(), weight);
  // The callable owns its adjacency handle and is mutable so that it can drop it after the search.
  // The two searches are copied in, but they refer to the caller's key strings, which must
  // therefore outlive the callable.
  return [store, adj = std::move(adj), cached, keyed]() mutable -> std::optional<Outcome> {
    if (store == nullptr) return std::nullopt;
    std::optional<Outcome> out;
    if (adj) {
      out.emplace(cached(*adj));
      adj.reset();  // a search that has ended holds the entry no longer
    } else {
      out.emplace(keyed(*store));
    }
    return out;
  };
}

// Returns a view, not a copy. The default literal lasts for the whole program, while the other
// case needs the argument object to stay alive as long as the view is read.
std::string_view weight_arg(PyObject* o) { return o == nullptr ? std::string_view("weight") : py::arg_str(o, "weight"); }

// An omitted cutoff and an explicit None both mean no limit. A cutoff of 0.0 is still a limit,
// because the optional and not the number tells the two apart.
std::optional<double> cutoff_arg(PyObject* o) {
  if (o == nullptr || o == Py_None) return std::nullopt;
  return py::arg_f64(o, "cutoff");
}

// The message shows the canonical key strings, not the caller's node objects.
[[noreturn]] void no_path_between(const std::string& sk, const std::string& tk) {
  qvx::throw_error(ErrorKind::GraphNoPath, "No path between " + sk + " and " + tk + ".");
}

// A target entry: `cached` / `keyed` run the search, `convert(g, outcome)` makes the Found result.
template <class Outcome, class Cached, class Keyed, class Convert>
PyObject* target_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Cached cached, Keyed keyed, Convert convert) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = weight_arg(a[3]);
    // Filled by prepare, read by the search through references, and read again by finish for the
    // error message. They live out here because prepare has returned by the time the search runs.
    std::string sk, tk;
    auto prepare = [&](GraphRef& g) {
      // The source is converted before the target, so if both conversions fail the source's error
      // is the one raised.
      sk = node_key_to_string(a[1]);
      tk = node_key_to_string(a[2]);
      return multidigraph_kernel<Outcome>(
          g, weight, [&](const MultiDiGraphWeightedAdjacency& adj) { return cached(adj, sk, tk); },
          [&](const MultiDiGraph& s) { return keyed(s, sk, tk, weight); });
    };
    auto finish = [&](GraphRef& g, std::optional<Outcome> r) -> py::Ref {
      // Covers both ways of having no native answer: an empty optional for another graph class,
      // and NotAnswerable from a search. The emptiness test must come first, since the status is
      // read through the optional.
      if (!r || r->status == MultiDiGraphSearchStatus::NotAnswerable) return py::Ref::borrow(Py_None);
      // An unreachable target raises instead of giving None, because None tells the Python layer
      // to take its own road. Past this line convert sees neither NoPath nor NotAnswerable.
      if (r->status == MultiDiGraphSearchStatus::NoPath) no_path_between(sk, tk);
      return convert(g, *r);
    };
    // The edge sync asked for here comes before prepare, so a keyed search reads weights that
    // include the edits made through Python.
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, finish).release();
  });
}

PyObject* multidigraph_dijkstra_path_target(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // A function-local static is built on the first call and reused by later ones. Its order fixes
  // the slots target_entry reads: source in a[1], target in a[2], weight in a[3].
  static const py::Signature sig("multidigraph_dijkstra_path_target",
                                 {{"g", true}, {"source", true}, {"target", true}, {"weight", false}});
  using Outcome = qvx::algo::MultiDiGraphPathOutcome;
  return target_entry<Outcome>(
      sig, args, nargs, kwnames,
      [](const MultiDiGraphWeightedAdjacency& adj, const std::string& s, const std::string& t) {
        return qvx::algo::multidigraph_dijkstra_path_search_cached(adj, s, t);
      },
      [](const MultiDiGraph& g, const std::string& s, const std::string& t, std::string_view w) {
        return qvx::algo::multidigraph_dijkstra_path_search(g, s, t, w);
      },
      [](GraphRef& g, const Outcome& r) {
        // The list starts with null slots, one per path node, and the loop fills them in path
        // order. PyList_SET_ITEM takes over the reference it is given, hence the release(). If
        // node_display throws midway, the Ref drops the partly filled list, which CPython allows.
        py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(r.path.size())));
        for (std::size_t i = 0; i < r.path.size(); ++i)
          PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), g.node_display(r.path[i]).release());
        return list;
      });
}

PyObject* multidigraph_dijkstra_path_length_target(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                   PyObject* kwnames) {
  static const py::Signature sig("multidigraph_dijkstra_path_length_target",
                                 {{"g", true}, {"source", true}, {"target", true}, {"weight", false}});
  using Outcome = qvx::algo::MultiDiGraphLengthOutcome;
  // Same road as the path entry, but the outcome carries only a number, so the conversion needs no
  // node objects and ignores the graph reference.
  return target_entry<Outcome>(
      sig, args, nargs, kwnames,
      [](const MultiDiGraphWeightedAdjacency& adj, const std::string& s, const std::string& t) {
        return qvx::algo::multidigraph_dijkstra_length_search_cached(adj, s, t);
      },
      [](const MultiDiGraph& g, const std::string& s, const std::string& t, std::string_view w) {
        return qvx::algo::multidigraph_dijkstra_length_search(g, s, t, w);
      },
      [](GraphRef&, const Outcome& r) { return length_to_py(r.length); });
}

// The names of a sweep's indices: the adjacency's positions, or the store's slots.
struct SweepResult {
  // The settled indices mean nothing alone: the same number can stand for different nodes in the
  // two index spaces, so the sweep travels together with the handle that tells which one applies.
  qvx::algo::MultiDiGraphSweep sweep;
  SharedWeightedAdjacency names;  // set: the cached sweep's index space
};

// A single-source entry; `with_paths` adds the paths dict.
PyObject* single_source_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                              bool with_paths) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The slots differ from the target entries: weight is a[2] here and cutoff is a[3].
    const std::string_view weight = weight_arg(a[2]);
    const std::optional<double> cutoff = cutoff_arg(a[3]);
    std::string sk;
    auto prepare = [&](GraphRef& g) {
      sk = node_key_to_string(a[1]);
      // Needs sk, so it follows the key conversion. The target entries make no such check and
      // leave an unknown node to their search.
      require_node_in_store(g, sk, "Source");
      const MultiDiGraph* store = g.multidigraph_store();
      SharedWeightedAdjacency adj;
      if (store != nullptr) adj = cached_multidigraph_weighted_adjacency(*g.multidigraph_state(), weight);
      // sk is held by reference and lives in the enclosing call, while the weight view and the
      // cutoff are copied. Unlike the target entries' callable, this one does not drop its
      // adjacency after the search.
      return [store, adj = std::move(adj), &sk, weight, cutoff]() -> std::optional<SweepResult> {
        if (store == nullptr) return std::nullopt;
        // The handle is copied into the result because the settled positions must still be turned
        // into names after the search. Dropping it here could free the names before finish reads
        // them.
        if (adj) return SweepResult{qvx::algo::multidigraph_dijkstra_search_cached(*adj, sk, cutoff), adj};
        // The null handle marks the settled indices as slots of the store.
        return SweepResult{qvx::algo::multidigraph_dijkstra_search(*store, sk, weight, cutoff), nullptr};
      };
    };
    auto finish = [&](GraphRef& g, std::optional<SweepResult> r) -> py::Ref {
      if (!r || !r->sweep.answerable) return py::Ref::borrow(Py_None);
      // The dereference relies on the test above: a result is present only if the store was not
      // null when the search was prepared.
      const MultiDiGraph& store = *g.multidigraph_store();
      const MultiDiGraphWeightedAdjacency* adj = r->names.get();
      // The returned views point into the adjacency or the store and are not copies. The raw
      // adjacency pointer stays valid because r holds the handle until finish returns.
      const SettledNameFn name_of = [adj, &store](std::uint32_t i) -> std::string_view {
        if (adj != nullptr) return adj->names.at(i);
        const auto name = store.node_table().name_in_slot(i);
        // An empty slot would mean that the sweep and the store disagree about which nodes exist.
        // That is a broken invariant and not a caller's mistake, hence an internal failure.
        if (!name) qvx::internal_failure("a settled slot holds a node");
        return *name;
      };
      py::Ref dist = py::Ref::steal(distances_to_py_dict(g, r->sweep.settled, name_of, a[1]));
      // The length entry stops here and skips the cost of building the paths. Both dicts come from
      // the same settled list, so the paths need no second search.
      if (!with_paths) return dist;
      py::Ref paths = py::Ref::steal(predecessor_paths_to_py_dict(g, r->sweep.settled, name_of, a[1]));
      // PyTuple_Pack takes its own references, so dist and paths may release theirs on return.
      return py::checked(PyTuple_Pack(2, dist.get(), paths.get()));
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, finish).release();
  });
}

PyObject* multidigraph_single_source_dijkstra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("multidigraph_single_source_dijkstra",
                                 {{"g", true}, {"source", true}, {"weight", false}, {"cutoff", false}});
  return single_source_entry(sig, args, nargs, kwnames, true);
}

PyObject* multidigraph_single_source_dijkstra_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                          PyObject* kwnames) {
  static const py::Signature sig("multidigraph_single_source_dijkstra_path_length",
                                 {{"g", true}, {"source", true}, {"weight", false}, {"cutoff", false}});
  return single_source_entry(sig, args, nargs, kwnames, false);
}

// METH_FASTCALL with METH_KEYWORDS makes the interpreter pass an argument array, a count and the
// keyword names, so a function added to this table must have that same four-parameter shape.
PyMethodDef kMultiDiGraphDijkstraFunctions[] = {
    {"multidigraph_dijkstra_path_target", py::as_cfunction(&multidigraph_dijkstra_path_target),
     METH_FASTCALL | METH_KEYWORDS,
     "multidigraph_dijkstra_path_target(g, source, target, weight='weight')\n--\n\n"
     "A least-weight path of a MultiDiGraph; None when the native search cannot answer."},
    {"multidigraph_dijkstra_path_length_target", py::as_cfunction(&multidigraph_dijkstra_path_length_target),
     METH_FASTCALL | METH_KEYWORDS,
     "multidigraph_dijkstra_path_length_target(g, source, target, weight='weight')\n--\n\n"
     "The least path weight of a MultiDiGraph; None when the native search cannot answer."},
    {"multidigraph_single_source_dijkstra", py::as_cfunction(&multidigraph_single_source_dijkstra),
     METH_FASTCALL | METH_KEYWORDS,
     "multidigraph_single_source_dijkstra(g, source, weight='weight', cutoff=None)\n--\n\n"
     "(distances, paths) from source in a MultiDiGraph; None when the native search cannot answer."},
    {"multidigraph_single_source_dijkstra_path_length",
     py::as_cfunction(&multidigraph_single_source_dijkstra_path_length), METH_FASTCALL | METH_KEYWORDS,
     "multidigraph_single_source_dijkstra_path_length(g, source, weight='weight', cutoff=None)\n--\n\n"
     "Distances from source in a MultiDiGraph; None when the native search cannot answer."},
};

const FunctionTableRegistration kRegisterMultiDiGraphDijkstraFunctions(kMultiDiGraphDijkstraFunctions);

}  // namespace

}  // namespace qvx::python
