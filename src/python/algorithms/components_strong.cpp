// The strong-connectivity functions of the module: strongly connected components (in search order
// and by Kosaraju's method), their count, attracting components, the condensation and
// semiconnectedness. Only the directed classes are accepted.
//
// Every function takes its graph argument (a shared borrow for the call), refuses the undirected
// classes before anything else, runs its kernel with the interpreter lock released, and shows the
// members through the graph's display objects. A MultiDiGraph is searched on its compressed
// snapshot where a search of its own exists, else through its directed simple form.

#include <Python.h>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/components/strong.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/member_fetch.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/graph_ref/component_items.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/iterate.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using IndexComponents = algo::Components<std::uint64_t>;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Indexed by the SigIndex values below, so entry order is part of the contract: a new entry needs
// its enumerator at the same position in both lists.
const py::Signature kGraphOnly[] = {
    py::Signature("strongly_connected_components", {{"g", true}}),
    py::Signature("is_strongly_connected", {{"g", true}}),
    py::Signature("kosaraju_strongly_connected_components", {{"g", true}}),
    py::Signature("number_strongly_connected_components", {{"g", true}}),
    py::Signature("attracting_components", {{"g", true}}),
    py::Signature("number_attracting_components", {{"g", true}}),
    py::Signature("condensation", {{"g", true}}),
    py::Signature("condensation_rdz_ordered", {{"g", true}}),
    py::Signature("is_semiconnected", {{"g", true}}),
};
// Each value is a position in kGraphOnly: kScc is 0 and kCond is 6, which selects the
// "condensation" signature. Reordering one list alone would bind arguments under another
// function's name.
enum SigIndex { kScc, kIsSc, kKosaraju, kNscc, kAc, kNac, kCond, kCondRdz, kSemi };

// The directed graph argument; the undirected classes raise `message`.
GraphRef directed_argument(SigIndex which, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           const char* message) {
  // One slot, for the required g. is_attracting_component takes a second argument and so does its
  // own binding and kind check instead of coming here.
  py::Bound<1> a;
  py::bind(kGraphOnly[which], args, nargs, kwnames, a);
  GraphRef g = extract_graph_ref(a[0]);
  // Callers rely on this refusal: afterwards a null digraph_store() is taken to mean a
  // MultiDiGraph, and multidigraph_store() is dereferenced without a further test.
  if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, message);
  return g;
}

// The simple directed store a name-sorted kernel runs on: the DiGraph's own, or the MultiDiGraph's
// directed simple form (asked for with the lock held).
const qvx_classes::DiGraph& simple_store(GraphRef& g) {
  // A DiGraph is used in place, with no conversion. The caller receives a plain reference and owns
  // nothing through it, so g has to stay alive for as long as the store is read.
  if (auto* s = g.digraph_store()) return *s;
  // Parallel edges collapse in this form. That leaves reachability unchanged, and components,
  // attracting components and semiconnectedness depend on nothing else.
  const qvx_classes::DiGraph* d = g.directed();
  // Undirected classes were refused earlier, so a null here is a broken internal state and not a
  // user error.
  if (d == nullptr) qvx::internal_failure("a directed graph without a directed form");
  return *d;
}

// Components by dense index of a store whose names are `names`, as a list of sets or lists.
PyObject* shown_components(const GraphRef& g, const IndexComponents& comps, const std::vector<std::string_view>& names,
                           bool as_sets) {
  // The list starts with empty slots that the loop fills in turn. If building an item throws, the
  // Ref drops the partly filled list, which the interpreter can free with slots still null.
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(comps.size())));
  for (std::size_t k = 0; k < comps.size(); ++k) {
    // Component members are positions in `names`, so the names must come from the same store the
    // kernel searched. For a MultiDiGraph run through its simple form, that means the simple
    // form's names.
    py::Ref item = as_sets ? component_to_py_set_scc_b(g, comps[k], names)
                           : biconnected_to_py_list_a(g, comps[k], names);
    // PyList_SET_ITEM takes over the reference, hence release(). Letting the Ref keep it as well
    // would drop the object twice.
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), item.release());
  }
  return out.release();
}

// Components by dense index as a list of sets of the graph's display objects. Every node is in one
// component, so each display object is made once, straight into its set: from the graph's
// node-objects tuple when that is current, else from the key; nothing is kept once the result is
// dropped (a search must not leave a reference per node behind in a cache).
template <class State>
PyObject* component_sets(State& s, const IndexComponents& comps) {
  // Stays null when there is no current tuple, and that null selects the key-based path everywhere
  // below.
  py::Ref tuple;
  {
    // Held just long enough to copy the reference. The copy is a strong one, so the tuple survives
    // even if the cache entry is replaced while the sets are being built.
    std::lock_guard<std::mutex> lk(s.node_keys_tuple_lock);
    // The stamp must equal the store's present node sequence. A tuple from an earlier node set
    // could pair an index with the wrong object, or be too short for it.
    if (s.node_keys_tuple && s.node_keys_tuple->ref && s.node_keys_tuple->stamp == s.nodes_seq)
      tuple = s.node_keys_tuple->ref;
  }
  // The names are collected only when the tuple is missing, which saves a pass over the node table
  // otherwise. They are views that own no text, so they must not outlive the store's keys.
  const std::vector<std::string_view> names = tuple ? std::vector<std::string_view>{} : s.inner.node_table().live_names();
  // The bound for member indices, whichever of the two sources is in use.
  const std::uint64_t n = tuple ? static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple.get())) : names.size();
  // Members come in search order, what they are shown from scattered over memory: each member's
  // object, or its key's text (and two steps ahead where that text is named), is fetched ahead of
  // need, so that making and hashing it does not wait on memory.
  constexpr std::size_t kAhead = kMemberAhead;
  // Called once per member before that member is shown. It is purely a hint for speed: near the
  // end of a component the conditions fail and nothing is fetched, without changing the result.
  auto fetch_ahead = [&](const std::vector<std::uint64_t>& members, std::size_t j) {
    if (tuple) {
      fetch_member_ahead(tuple.get(), members, j);
      return;
    }
    // Two stages, because reading a name's address needs its view first. If kAhead were 8, then at
    // j = 0 the view of member 16 is fetched, and at j = 8 that view is at hand to fetch its text.
    // The index is tested against n here since the check in the main loop has not yet reached this
    // member.
    if (j + 2 * kAhead < members.size() && members[j + 2 * kAhead] < n)
      qvx::runtime::detail::prefetch_line(&names[members[j + 2 * kAhead]]);
    // This stage really reads names[...] to obtain the text pointer, so an index outside the bound
    // would be an invalid read and not just a wasted hint.
    if (j + kAhead < members.size() && members[j + kAhead] < n)
      qvx::runtime::detail::prefetch_line(names[members[j + kAhead]].data());
  };
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(comps.size())));
  // List position k is component k, which preserves the order in which the search produced the
  // components.
  for (std::size_t k = 0; k < comps.size(); ++k) {
    py::Ref set = py::checked(PySet_New(nullptr));
    const std::vector<std::uint64_t>& members = comps[k];
    for (std::size_t j = 0; j < members.size(); ++j) {
      fetch_ahead(members, j);
      const std::uint64_t i = members[j];
      // Must precede both lookups below, as neither PyTuple_GET_ITEM in a release build nor the
      // vector's operator[] checks its index.
      if (i >= n) qvx::internal_failure("index out of bounds");
      if (tuple) {
        // The item is borrowed from the tuple and PySet_Add takes its own reference, so nothing is
        // released here. Adding hashes the object, which can run Python code and fail.
        if (PySet_Add(set.get(), PyTuple_GET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i))) < 0) py::throw_already_set();
        continue;
      }
      // A fresh reference that ends with this iteration, leaving the set as the holder.
      py::Ref shown = s.py_node_key(names[i]);
      if (PySet_Add(set.get(), shown.get()) < 0) py::throw_already_set();
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), set.release());
  }
  return out.release();
}

PyObject* strongly_connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Errors inside the body travel as C++ exceptions, which must not unwind through the
  // interpreter's C frames. The guard around the lambda is the boundary where they stop, and the
  // other entry points use it the same way.
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = directed_argument(
        kScc, args, nargs, kwnames,
        "strongly_connected_components is not defined for undirected graphs. Use connected_components instead.");
    IndexComponents comps;
    if (auto* s = g.digraph_store()) {
      {
        // The block ends before component_sets runs, because creating lists and sets needs the
        // interpreter lock again. Nothing within such a block may touch a Python object.
        py::ReleaseGil nogil;
        comps = algo::preorder_strongly_connected_components(*s);
      }
      // The search needs just the store, but showing members needs the enclosing state, which
      // holds the node-objects tuple and the display keys.
      return component_sets(*g.digraph_state(), comps);
    }
    {
      py::ReleaseGil nogil;
      comps = algo::multidigraph_preorder_strongly_connected_components(*g.multidigraph_store());
    }
    // The same template serves both classes. The indices come from the multigraph's own store, so
    // they are matched with that state's names and not with those of a simple form.
    return component_sets(*g.multidigraph_state(), comps);
  });
}

PyObject* is_strongly_connected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = directed_argument(kIsSc, args, nargs, kwnames,
                                   "is_strongly_connected is not defined for undirected graphs. Use is_connected instead.");
    // The node count is read from whichever store exists, and serves both the empty-graph test and
    // the target the two searches have to reach.
    const std::uint64_t n =
        g.digraph_store() ? g.digraph_store()->node_table().live_count() : g.multidigraph_store()->node_count();
    // An empty graph is an error here, whereas the counting functions return a number. It is
    // raised before the lock is released, so the exception leaves with the lock held.
    if (n == 0)
      qvx::throw_error(ErrorKind::GraphPointlessConcept, "Connectivity is undefined for the null graph.");
    bool connected = false;
    {
      // For a DiGraph two searches must both reach all n nodes, and the second is skipped when the
      // first falls short. One node that reaches all others and is reached by all is enough, since
      // any u gets to any v through it. With edges a->b and a->c, a reaches everything but nothing
      // returns to it, so the answer is False.
      py::ReleaseGil nogil;
      if (auto* s = g.digraph_store())
        connected = algo::reaches_all_nodes(*s, n, 0) && algo::reaches_all_nodes(*s, n, 1);
      else
        connected = algo::multidigraph_is_strongly_connected(*g.multidigraph_store());
    }
    return Py_NewRef(connected ? Py_True : Py_False);
  });
}

PyObject* kosaraju_strongly_connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = directed_argument(kKosaraju, args, nargs, kwnames,
                                   "kosaraju_strongly_connected_components is not defined for undirected graphs.");
    // Asked for before the lock is released, as building or fetching the simple form requires it.
    // The kernel then works on the plain store.
    const qvx_classes::DiGraph& s = simple_store(g);
    IndexComponents comps;
    {
      py::ReleaseGil nogil;
      comps = algo::kosaraju_strongly_connected_components_kernel(s);
    }
    // Names are taken from s, the store that was searched, while g supplies the display objects.
    // The final false selects lists over sets.
    return shown_components(g, comps, s.node_table().live_names(), false);
  });
}

PyObject* number_strongly_connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = directed_argument(kNscc, args, nargs, kwnames,
                                   "number_strongly_connected_components is not defined for undirected graphs.");
    // Remains 0 for an empty MultiDiGraph, whose snapshot is not requested at all.
    std::uint64_t count = 0;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.digraph_store()) {
        count = algo::count_strongly_connected_components(*s);
      } else {
        // The object returned by csr_snapshot() lives to the end of the full expression, so the
        // snapshot stays valid throughout the count.
        const auto& m = *g.multidigraph_store();
        const std::uint64_t n = m.node_count();
        if (n != 0) count = algo::multidigraph_count_strongly_connected_components(*m.csr_snapshot(), n);
      }
    }
    return py::checked(PyLong_FromUnsignedLongLong(count)).release();
  });
}

PyObject* attracting_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = directed_argument(kAc, args, nargs, kwnames,
                                   "attracting_components is not defined for undirected graphs.");
    // An attracting component is one that no edge leaves. With a->b, b->c and c->b the components
    // are {a} and {b, c}, and {b, c} alone is attracting.
    const qvx_classes::DiGraph& s = simple_store(g);
    IndexComponents comps;
    {
      py::ReleaseGil nogil;
      comps = algo::attracting_components_kernel(s);
    }
    return shown_components(g, comps, s.node_table().live_names(), false);
  });
}

PyObject* number_attracting_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = directed_argument(kNac, args, nargs, kwnames,
                                   "number_attracting_components is not defined for undirected graphs.");
    // The kernel yields a number directly, so no names are collected and no member objects are
    // made.
    const qvx_classes::DiGraph& s = simple_store(g);
    std::uint64_t count = 0;
    {
      py::ReleaseGil nogil;
      count = algo::number_attracting_components_kernel(s);
    }
    return py::checked(PyLong_FromUnsignedLongLong(count)).release();
  });
}

const py::Signature kIsAttractingSig("is_attracting_component", {{"g", true}, {"component", true}});

PyObject* is_attracting_component(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIsAttractingSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Tested before the second argument is iterated, so an undirected graph raises without
    // consuming a one-shot iterator.
    if (!g.is_directed())
      qvx::throw_error(ErrorKind::GraphNotImplemented, "is_attracting_component is not defined for undirected graphs.");
    // Owned copies of the key text, one per item yielded with duplicates kept. The kernel can
    // therefore read them without the lock and without reaching back to Python objects.
    std::vector<std::string> keys;
    py::for_each_item(a[1], [&](PyObject* item) {
      ensure_hashable_unless_scalar(item);  // an unhashable item names no node: the TypeError of a lookup
      keys.push_back(node_key_to_string(item));
    });
    // Taken after the iteration, because iterating the argument may run arbitrary Python code. The
    // store reference is thus not held across that code.
    const qvx_classes::DiGraph& s = simple_store(g);
    bool attracting = false;
    {
      py::ReleaseGil nogil;
      attracting = algo::is_attracting_component_kernel(s, keys);
    }
    return Py_NewRef(attracting ? Py_True : Py_False);
  });
}

// ---- condensation ----

// A new DiGraph state for components 0..k-1 with a copy of `policy`: each node the decimal text of
// its number shown by the Python int, `node_attrs(i)` its attribute dict (null: none yet).
template <class NodeAttrs>
std::unique_ptr<PyDiGraph> component_graph_state(const qvx::runtime::RuntimePolicy& policy, std::uint64_t k,
                                                 NodeAttrs&& node_attrs) {
  // Must run with the lock held, as it creates Python ints and may call node_attrs, which builds
  // dicts and sets.
  auto out = std::make_unique<PyDiGraph>(policy.clone());
  // For k = 3 this adds the keys "0", "1" and "2", shown as 0, 1 and 2. All nodes exist before a
  // caller adds edges, so a component without edges still appears.
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::string key = std::to_string(i);
    out->node_key_map.emplace(key, py::checked(PyLong_FromUnsignedLongLong(i)));
    out->inner.add_node(key, {});
    // A null result leaves the node without a stored dict. The slot lookup has to follow add_node,
    // since the key has no slot before that.
    if (py::Ref attrs = node_attrs(i)) {
      auto slot = out->slot_of(key);
      if (!slot) qvx::internal_failure("a component node is in the condensation");
      out->node_dicts.put(*slot, attrs.get());
    }
  }
  return out;
}

// mapping[display object of every member] = its component number, in component order.
py::Ref component_mapping(const GraphRef& g, const IndexComponents& comps, const std::vector<std::string_view>& names) {
  // With names a, b, c and components [[2, 0], [1]], the result is {c: 0, a: 0, b: 1}. The numbers
  // must agree with the node keys that component_graph_state makes from the same positions.
  py::Ref mapping = py::checked(PyDict_New());
  for (std::size_t c = 0; c < comps.size(); ++c) {
    // One int object is shared by all members of the component; PyDict_SetItem takes its own
    // reference for each entry.
    py::Ref number = py::checked(PyLong_FromSize_t(c));
    for (const std::uint64_t i : comps[c]) {
      if (i >= names.size()) qvx::internal_failure("index out of bounds");
      py::Ref shown = g.node_display(names[i]);
      if (PyDict_SetItem(mapping.get(), shown.get(), number.get()) < 0) py::throw_already_set();
    }
  }
  return mapping;
}

// Ownership of the state passes to the new Python object, so anything still to be written into the
// state has to be written before this call.
py::Ref new_digraph(std::unique_ptr<PyDiGraph> state) {
  return new_binding_object(py::type_object(py::ClassId::DiGraph), std::move(state));
}

PyObject* condensation(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g =
        directed_argument(kCond, args, nargs, kwnames, "condensation is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = simple_store(g);
    algo::CondensedPicture picture;
    {
      py::ReleaseGil nogil;
      picture = algo::condensation_kernel(s);
    }
    // The callback returns null, so nodes here carry no 'members' attribute; the mapping is
    // returned beside the graph instead of being stored in it. Edge endpoints below use the same
    // decimal keys, so an edge (0, 2) joins "0" and "2".
    auto out = component_graph_state(s.runtime_policy(), picture.components.size(), [](std::uint64_t) { return py::Ref{}; });
    // One record per edge, as a user adding them one by one would leave.
    for (const auto& [a, b] : picture.edges) out->inner.add_edge(std::to_string(a), std::to_string(b), {});
    py::Ref mapping = component_mapping(g, picture.components, s.node_table().live_names());
    py::Ref graph = new_digraph(std::move(out));
    // PyTuple_Pack takes its own references to both objects, and the two Refs give theirs up on
    // return.
    return py::checked(PyTuple_Pack(2, graph.get(), mapping.get())).release();
  });
}

PyObject* condensation_rdz_ordered(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g =
        directed_argument(kCondRdz, args, nargs, kwnames, "condensation is not defined for undirected graphs.");
    IndexComponents comps;
    IndexPairs edges;
    // This pointer and the views in `names` refer into the graph's own store, which g gives access
    // to until the result is complete.
    const qvx::runtime::RuntimePolicy* policy = nullptr;
    std::vector<std::string_view> names;
    if (auto* s = g.digraph_store()) {
      {
        py::ReleaseGil nogil;
        // The components must come first: the edge kernel receives them to turn edges between
        // nodes into edges between component numbers.
        comps = algo::preorder_strongly_connected_components(*s);
        edges = algo::condensation_edges(*s, comps);
      }
      policy = &s->runtime_policy();
      names = s->node_table().live_names();
    } else {
      const auto& m = *g.multidigraph_store();
      {
        py::ReleaseGil nogil;
        comps = algo::multidigraph_preorder_strongly_connected_components(m);
        // An empty graph has no edges to condense, so `edges` stays empty and no snapshot is asked
        // for.
        if (m.node_count() != 0) edges = algo::multidigraph_condensation_edges(*m.csr_snapshot(), m.node_count(), comps);
      }
      policy = &m.runtime_policy();
      names = m.node_table().live_names();
    }
    py::Ref mapping = component_mapping(g, comps, names);
    // The lambda captures locals by reference, which holds because component_graph_state calls it
    // during construction and does not keep it. Each node's 'members' set is built from the same
    // comps[i] that gave the mapping its number i.
    auto out = component_graph_state(*policy, comps.size(), [&](std::uint64_t i) {
      py::Ref attrs = py::checked(PyDict_New());
      py::Ref members = component_to_py_set_scc_b(g, comps[i], names);
      if (PyDict_SetItemString(attrs.get(), "members", members.get()) < 0) py::throw_already_set();
      return attrs;
    });
    // The edges between components are one batch.
    std::vector<std::pair<std::string, std::string>> pairs;
    // The size is known, so the vector is allocated once. The texts match the node keys already
    // added to the graph.
    pairs.reserve(edges.size());
    for (const auto& [a, b] : edges) pairs.emplace_back(std::to_string(a), std::to_string(b));
    out->inner.extend_edges_unrecorded(std::move(pairs));
    // Has to precede the move into new_digraph, after which `out` no longer holds the state. The
    // dict takes its own reference to the mapping.
    if (PyDict_SetItemString(out->graph_attrs.get(), "mapping", mapping.get()) < 0) py::throw_already_set();
    return new_digraph(std::move(out)).release();
  });
}

PyObject* is_semiconnected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g =
        directed_argument(kSemi, args, nargs, kwnames, "is_semiconnected is not defined for undirected graphs.");
    // Semiconnected is weaker than strongly connected: a->b alone qualifies, since a reaches b,
    // while a->b with a->c does not, because neither b nor c reaches the other.
    const qvx_classes::DiGraph& s = simple_store(g);
    bool semi = false;
    {
      py::ReleaseGil nogil;
      semi = algo::is_semiconnected_kernel(s);
    }
    return Py_NewRef(semi ? Py_True : Py_False);
  });
}

// ---- registration ----
PyMethodDef kStrongComponentFunctions[] = {
    {"strongly_connected_components", py::as_cfunction(&strongly_connected_components), METH_FASTCALL | METH_KEYWORDS,
     "strongly_connected_components(g)\n--\n\nThe strongly connected components of a directed graph, as sets, in "
     "the order the search completes them."},
    {"is_strongly_connected", py::as_cfunction(&is_strongly_connected), METH_FASTCALL | METH_KEYWORDS,
     "is_strongly_connected(g)\n--\n\nWhether every node of a directed graph reaches every other."},
    {"kosaraju_strongly_connected_components", py::as_cfunction(&kosaraju_strongly_connected_components),
     METH_FASTCALL | METH_KEYWORDS,
     "kosaraju_strongly_connected_components(g)\n--\n\nThe strongly connected components found by Kosaraju's "
     "two passes, as lists."},
    {"number_strongly_connected_components", py::as_cfunction(&number_strongly_connected_components),
     METH_FASTCALL | METH_KEYWORDS,
     "number_strongly_connected_components(g)\n--\n\nThe number of strongly connected components."},
    {"attracting_components", py::as_cfunction(&attracting_components), METH_FASTCALL | METH_KEYWORDS,
     "attracting_components(g)\n--\n\nThe strongly connected components that no edge leaves, as sorted lists."},
    {"number_attracting_components", py::as_cfunction(&number_attracting_components), METH_FASTCALL | METH_KEYWORDS,
     "number_attracting_components(g)\n--\n\nThe number of attracting components."},
    {"is_attracting_component", py::as_cfunction(&is_attracting_component), METH_FASTCALL | METH_KEYWORDS,
     "is_attracting_component(g, component)\n--\n\nWhether the given nodes form one attracting component."},
    {"condensation", py::as_cfunction(&condensation), METH_FASTCALL | METH_KEYWORDS,
     "condensation(g)\n--\n\nThe graph of strongly connected components, numbered by their smallest node keys, "
     "and the mapping of every node to its component."},
    {"condensation_rdz_ordered", py::as_cfunction(&condensation_rdz_ordered), METH_FASTCALL | METH_KEYWORDS,
     "condensation_rdz_ordered(g)\n--\n\nThe graph of strongly connected components in search order, with the "
     "node attribute 'members' and the graph attribute 'mapping'."},
    {"is_semiconnected", py::as_cfunction(&is_semiconnected), METH_FASTCALL | METH_KEYWORDS,
     "is_semiconnected(g)\n--\n\nWhether of every two nodes one reaches the other."},
};

// Constructed during static initialisation, after the table defined above it in the same file. The
// table has static lifetime, which matters because Python function objects keep pointing at their
// PyMethodDef entry.
const FunctionTableRegistration kRegisterStrongComponents(kStrongComponentFunctions);

}  // namespace

}  // namespace qvx::python
