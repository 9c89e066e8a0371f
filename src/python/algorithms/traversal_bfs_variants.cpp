// bfs_beam_edges_rust, bfs_labeled_edges_rust and generic_bfs_edges_rust: breadth-first edge
// streams over the undirected simple view of any graph (a DiGraph's edges followed both ways,
// parallel edges once), shown by the graph's display objects. A source that is not a node gives an
// empty list.

#include <Python.h>

#include <string>
#include <string_view>

#include "algorithms/traversal/bfs_variants.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

namespace {

// The undirected simple view of the graph argument (a projection is built with the lock held),
// the source's key, then run(view, key) with the lock released and finish(state, view, result).
template <class Run, class Finish>
PyObject* on_undirected_view(PyObject* graph, PyObject* source, Run&& run, Finish&& finish) {
  GraphRef g = extract_graph_ref(graph);
  // Held by reference, because finish still needs the view's node table after the search to
  // translate the indices a kernel returned.
  const qvx_classes::Graph& view = g.undirected();
  // The key is built while the lock is held, since converting reads a Python object. The kernel
  // sees only this string, which outlives the search. No membership check follows, unlike in
  // with_checked_source.
  const std::string key = node_key_to_string(source);
  // The lambda's scope ends the lock release: the interpreter lock is held again before finish
  // creates any Python object. The result is a mutable local, so finish can rewrite its indices in
  // place.
  auto found = [&] {
    py::ReleaseGil nogil;
    return run(view, key);
  }();
  return with_traversal_state(g, [&](auto& s) -> PyObject* { return finish(g, s, view, found); });
}

const py::Signature kBeamSig("bfs_beam_edges_rust", {{"g", true}, {"source", true}, {"width"}});
const py::Signature kLabeledSig("bfs_labeled_edges_rust", {{"g", true}, {"source", true}});
const py::Signature kGenericSig("generic_bfs_edges_rust", {{"g", true}, {"source", true}, {"depth_limit"}});

// The kernel returns pairs of node names rather than dense indices, so this function looks each
// display object up by name and needs neither index translation nor a display map.
PyObject* bfs_beam_edges_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kBeamSig, args, nargs, kwnames, a);
    // Converted before the graph argument is examined, so a bad width is reported ahead of a bad
    // graph.
    const std::uint64_t width =
        a[2] != nullptr ? py::arg_u64(a[2], "width") : 100;  // None too is converted, and refused
    return on_undirected_view(
        a[0], a[1],
        [&](const qvx_classes::Graph& view, std::string_view key) {
          return algo::bfs_beam_edges_kernel(view, key, width);
        },
        [](GraphRef& g, auto&, const qvx_classes::Graph&, const algo::NamePairs& pairs) -> PyObject* {
          py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
          for (std::size_t i = 0; i < pairs.size(); ++i) {
            // PyTuple_Pack takes its own references, so the temporaries holding the two display
            // objects may go away at the end of this statement.
            PyObject* t = PyTuple_Pack(2, g.node_display(pairs[i].first).get(), g.node_display(pairs[i].second).get());
            if (t == nullptr) py::throw_already_set();
            // The list takes over the reference to t. If a later tuple fails, releasing the list
            // frees the tuples already stored, and its unfilled slots are still null.
            PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
          }
          return out.release();
        });
  });
}

PyObject* bfs_labeled_edges_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kLabeledSig, args, nargs, kwnames, a);
    return on_undirected_view(
        a[0], a[1],
        [](const qvx_classes::Graph& view, std::string_view key) { return algo::bfs_labeled_edges_kernel(view, key); },
        [](GraphRef&, auto& s, const qvx_classes::Graph& view, std::vector<algo::LabeledEdge>& found) -> PyObject* {
          using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
          // The kernel numbers nodes by the view's table, while the display map is indexed by the
          // graph's own. With a projection, a node at 2 in the view and 5 in the graph has its
          // index changed from 2 to 5. Each endpoint must be fixed exactly once, as a second pass
          // would read 5 as a view index. Nothing runs when both tables are the same object.
          for_own_indices(view.node_table(), Rules::nodes(s), [&](auto&& fix) {
            for (algo::LabeledEdge& e : found) {
              fix(e.u);
              fix(e.v);
            }
          });
          // No edges and no source object are passed, so the caller's own source object is not
          // handed to the map.
          const TraversalDisplayMap shown = traversal_display_map(s, {}, std::nullopt, false);
          // The order must match the numeric values of the label enum, which index this array
          // below: value 1 yields "nontree". The three strings are created once and shared by all
          // the tuples.
          const py::Ref labels[] = {py::checked(PyUnicode_FromString("forward")),
                                    py::checked(PyUnicode_FromString("nontree")),
                                    py::checked(PyUnicode_FromString("reverse"))};
          py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.size())));
          for (std::size_t i = 0; i < found.size(); ++i) {
            const algo::LabeledEdge& e = found[i];
            PyObject* t = PyTuple_Pack(3, shown.at(e.u), shown.at(e.v), labels[static_cast<int>(e.label)].get());
            if (t == nullptr) py::throw_already_set();
            PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
          }
          return out.release();
        });
  });
}

PyObject* generic_bfs_edges_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kGenericSig, args, nargs, kwnames, a);
    // An omitted depth_limit, or None, leaves the search unlimited, whereas None for the beam
    // width is converted and refused.
    const std::uint64_t limit = a.has(2) ? py::arg_u64(a[2], "depth_limit") : algo::kNoDepthLimit;
    return on_undirected_view(
        a[0], a[1],
        [&](const qvx_classes::Graph& view, std::string_view key) {
          return algo::generic_bfs_edges_kernel(view, key, limit);
        },
        [](GraphRef&, auto& s, const qvx_classes::Graph& view, algo::TreeEdges& edges) -> PyObject* {
          using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
          // Must run before the list is built, because edge_tuple_list looks both endpoints up by
          // the graph's own indices.
          to_own_indices(view.node_table(), Rules::nodes(s), edges);
          return edge_tuple_list(edges, traversal_display_map(s, {}, std::nullopt, false));
        });
  });
}

// ---- registration, in the module's traversal block ----
PyMethodDef kBfsVariantFunctions[] = {
    {"bfs_labeled_edges_rust", py::as_cfunction(&bfs_labeled_edges_rust), METH_FASTCALL | METH_KEYWORDS,
     "bfs_labeled_edges_rust(g, source)\n--\n\nBFS with edge labeling."},
    {"bfs_beam_edges_rust", py::as_cfunction(&bfs_beam_edges_rust), METH_FASTCALL | METH_KEYWORDS,
     "bfs_beam_edges_rust(g, source, width=100)\n--\n\nBFS with beam width."},
    {"generic_bfs_edges_rust", py::as_cfunction(&generic_bfs_edges_rust), METH_FASTCALL | METH_KEYWORDS,
     "generic_bfs_edges_rust(g, source, depth_limit=None)\n--\n\nBFS edges with optional depth limit."},
};
// Constructed at static initialization. The method table has static storage too, as Python keeps
// pointers to its entries for as long as the functions exist.
const FunctionTableRegistration kRegisterBfsVariantFunctions(kBfsVariantFunctions);

}  // namespace

}  // namespace qvx::python
