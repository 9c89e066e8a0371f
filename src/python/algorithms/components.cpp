// The connectivity functions of the module: connected components of the undirected classes and
// weakly connected components of the directed ones.
//
// Every function takes its graph argument (a shared borrow for the call), refuses the classes it is
// not defined for before anything else, runs its kernel with the interpreter lock released, and
// shows the members through the graph's mirrors: by dense index from the graph's node-objects tuple
// (each display object made once per node change), or by key where the class keeps no tuple.

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/components/blocks.hpp"
#include "algorithms/components/components.hpp"
#include "python/algorithms/component_prechecks.hpp"
#include "python/algorithms/member_fetch.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/component_items.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace {

using IndexComponents = algo::Components<std::uint64_t>;

// Signatures of the functions whose single argument is the graph, looked up by `SigIndex`.
// `node_connected_component` takes two arguments and has its own further down.
const py::Signature kGraphOnly[] = {
    py::Signature("connected_components", {{"g", true}}),
    py::Signature("number_connected_components", {{"g", true}}),
    py::Signature("is_connected", {{"g", true}}),
    py::Signature("is_weakly_connected", {{"g", true}}),
    py::Signature("weakly_connected_components", {{"g", true}}),
    py::Signature("number_weakly_connected_components", {{"g", true}}),
};
// The values are positions in `kGraphOnly`: kIsWc is 3, and entry 3 is is_weakly_connected. Adding
// or moving a name in one list without the other would bind calls under the wrong function's
// signature.
enum SigIndex { kCc, kNcc, kIsC, kIsWc, kWcc, kNwcc };

// Binds under the chosen signature and extracts the graph. It accepts every graph class; refusing
// the wrong ones is left to the caller's next step.
GraphRef graph_argument(SigIndex which, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(kGraphOnly[which], args, nargs, kwnames, a);
  return extract_graph_ref(a[0]);
}

// Once this has passed, a graph without a `graph_store` has to be a multigraph. The entry points
// below rely on that when they dereference `multigraph_store` without a test.
void refuse_directed(const GraphRef& g) {
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
}

// The counterpart for directed functions: after it, a null `digraph_store` means the multi
// directed class. The message is a parameter because some callers point the user to the undirected
// function.
void refuse_undirected(const GraphRef& g, const char* message) {
  if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, message);
}

// Connectivity of zero nodes is an error here, not false. The kernels are not asked, since a plain
// false could not be told from a graph that is really disconnected.
[[noreturn]] void null_graph() {
  qvx::throw_error(ErrorKind::GraphPointlessConcept, "Connectivity is undefined for the null graph.");
}

// The accessors are tried one by one, and the count comes from the first store that is there. A
// reference with none of the four is a broken invariant, not a user error.
std::uint64_t node_count(const GraphRef& g) {
  if (auto* s = g.graph_store()) return s->node_table().live_count();
  if (auto* s = g.digraph_store()) return s->node_table().live_count();
  if (auto* s = g.multigraph_store()) return s->node_count();
  if (auto* s = g.multidigraph_store()) return s->node_count();
  qvx::internal_failure("graph reference without a store");
}

// The node-objects tuple of the graph's binding state (display objects by dense index), or empty
// for a class without one.
py::Ref display_tuple(const GraphRef& g) {
  // The multi directed class has no branch and yields an empty reference. Callers that need
  // positions must therefore test the result or have refused that class beforehand.
  if (PyGraph* s = g.graph_state()) return s->node_objects_tuple();
  if (PyDiGraph* s = g.digraph_state()) return s->node_objects_tuple();
  if (PyMultiGraph* s = g.multigraph_state()) return s->node_objects_tuple();
  return {};
}

// Returns a borrowed reference owned by the tuple, so a caller that stores it in a list slot must
// take a new one. PyTuple_GET_ITEM itself checks nothing, hence the range test before it.
PyObject* shown_at(PyObject* display, std::uint64_t i) {
  if (i >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(display))) qvx::internal_failure("index out of bounds");
  return PyTuple_GET_ITEM(display, static_cast<Py_ssize_t>(i));
}

// One component by dense index as a new set or list of display objects, in member order.
py::Ref shown_component(PyObject* display, const std::vector<std::uint64_t>& members, bool as_set) {
  // PySet_Add takes its own reference, unlike the list slots further down, which consume the one
  // they are given.
  if (as_set) {
    py::Ref out = py::checked(PySet_New(nullptr));
    for (const std::uint64_t i : members)
      if (PySet_Add(out.get(), shown_at(display, i)) < 0) py::throw_already_set();
    return out;
  }
  // Sized exactly and filled in place, so the list keeps the order in which the kernel found the
  // members.
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(members.size())));
  for (std::size_t k = 0; k < members.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), Py_NewRef(shown_at(display, members[k])));
  return out;
}

// The components of a search by runs, as sets.
PyObject* shown_component_sets(const GraphRef& g, const algo::ComponentRuns& runs) {
  // The tuple is held in a local for the whole loop, because `shown_at` hands out references
  // borrowed from it.
  py::Ref display = display_tuple(g);
  if (!display) qvx::internal_failure("components by index need the node-objects tuple");
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(runs.count())));
  for (std::size_t k = 0; k < runs.count(); ++k) {
    py::Ref set = py::checked(PySet_New(nullptr));
    // All runs are read out of one result object, so `runs` has to outlive the members taken from
    // it here.
    const auto members = runs.component(k);
    for (std::size_t j = 0; j < members.size(); ++j) {
      fetch_member_ahead(display.get(), members, j);
      if (PySet_Add(set.get(), shown_at(display.get(), members[j])) < 0) py::throw_already_set();
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), set.release());
  }
  return out.release();
}

// Shows the components of the multigraph kernel as sets and those of the weakly connected kernel
// as lists; `as_sets` is the only difference between the two uses.
PyObject* shown_components(const GraphRef& g, const IndexComponents& comps, bool as_sets) {
  py::Ref display = display_tuple(g);
  if (!display) qvx::internal_failure("components by index need the node-objects tuple");
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(comps.size())));
  for (std::size_t k = 0; k < comps.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), shown_component(display.get(), comps[k], as_sets).release());
  return out.release();
}

// The integer rows of a multigraph for its revision, shared with the store's cache.
std::shared_ptr<const algo::IndexRowVectors> multigraph_rows(const qvx_classes::MultiGraph& g) {
  // The shared pointer keeps the rows alive independently of the cache. Callers dereference the
  // temporary inside the kernel call, and it lives until that whole expression has ended.
  return g.int_adj_rows();
}

// A simple graph is searched on its store and comes back as runs, a multigraph on its integer rows
// and comes back as vectors. Both results hold dense indices, so both are shown through the
// node-objects tuple.
PyObject* connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(kCc, args, nargs, kwnames);
    refuse_directed(g);
    if (auto* s = g.graph_store()) {
      algo::ComponentRuns runs;
      {
        py::ReleaseGil nogil;
        runs = algo::component_search_runs(*s);
      }
      return shown_component_sets(g, runs);
    }
    IndexComponents comps;
    {
      py::ReleaseGil nogil;
      comps = algo::multigraph_connected_component_indices(*multigraph_rows(*g.multigraph_store()));
    }
    return shown_components(g, comps, true);
  });
}

PyObject* number_connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(kNcc, args, nargs, kwnames);
    refuse_directed(g);
    // Declared outside the block so that it survives the release of the lock; the Python int is
    // made only after the lock is back.
    std::uint64_t count = 0;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store())
        count = algo::bfs_number_connected_components(*s).value;
      else
        count = algo::multigraph_number_connected_components(*multigraph_rows(*g.multigraph_store()));
    }
    return py::checked(PyLong_FromUnsignedLongLong(count)).release();
  });
}

const py::Signature kNodeCcSig("node_connected_component", {{"g", true}, {"n", true}});

// The key is turned into text and its presence checked while the lock is held, as both steps work
// with the Python object. The search then needs only the C++ string and the store.
PyObject* node_connected_component(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kNodeCcSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    const std::string key = node_key_to_string(a[1]);
    // An absent node ends the call here, so an empty result never has to stand for a missing one.
    // The original object is passed along with its key text.
    require_node_in_graph_ref(g, key, a[1], "Node");
    std::vector<std::uint64_t> members;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store()) {
        members = algo::node_connected_component_indices(*s, key);
      } else {
        // The multigraph search starts from an index, not a key, so the key is resolved first. If
        // there were no index, `members` would stay empty and the result would be an empty list.
        const auto& m = *g.multigraph_store();
        if (auto start = m.node_index_of(key)) members = algo::multigraph_node_connected_component_indices(*start, *multigraph_rows(m));
      }
    }
    // Shown as a list, not a set, because the discovery order with n at its head is part of the
    // result.
    py::Ref display = display_tuple(g);
    return shown_component(display.get(), members, false).release();
  });
}

PyObject* is_connected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(kIsC, args, nargs, kwnames);
    refuse_directed(g);
    // This comes after the class check, so an empty directed graph is told that its type is not
    // supported, not that it has no nodes.
    if (node_count(g) == 0) null_graph();
    bool connected = false;
    if (auto* s = g.graph_store()) {
      using qvx::runtime::LogLevel;
      // The level is tested first so that the message strings are built only when they will be
      // written. The write happens before the kernel, with the lock still held.
      if (qvx::runtime::log_enabled(LogLevel::Info, "quorvex"))
        qvx::runtime::log_write(LogLevel::Info, "quorvex",
                                "is_connected: nodes=" + std::to_string(s->node_table().live_count()) +
                                    " edges=" + std::to_string(s->edge_count()));
      // This helper releases the lock by itself, which is why only the multigraph branch has its
      // own scope for it.
      connected = bfs_is_connected_nogil(*s);
    } else {
      py::ReleaseGil nogil;
      connected = algo::multigraph_is_connected(*multigraph_rows(*g.multigraph_store()));
    }
    return Py_NewRef(connected ? Py_True : Py_False);
  });
}

// Follows the same order as `is_connected`: class check, empty check, then the kernel. The multi
// directed kernel works on the store itself, without integer rows.
PyObject* is_weakly_connected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(kIsWc, args, nargs, kwnames);
    refuse_undirected(g, "is_weakly_connected is not defined for undirected graphs. Use is_connected instead.");
    if (node_count(g) == 0) null_graph();
    bool connected = false;
    if (auto* s = g.digraph_store()) {
      connected = is_weakly_connected_nogil(*s);
    } else {
      py::ReleaseGil nogil;
      connected = algo::multidigraph_is_weakly_connected(*g.multidigraph_store());
    }
    return Py_NewRef(connected ? Py_True : Py_False);
  });
}

PyObject* weakly_connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(kWcc, args, nargs, kwnames);
    refuse_undirected(
        g, "weakly_connected_components is not defined for undirected graphs. Use connected_components instead.");
    if (auto* s = g.digraph_store()) {
      IndexComponents comps;
      {
        py::ReleaseGil nogil;
        comps = algo::weakly_connected_component_indices(*s);
      }
      return shown_components(g, comps, false);
    }
    // These components hold views of node names, not copies, so the graph reference `g` has to
    // stay in place until the loop below has shown the last of them.
    algo::Components<std::string_view> named;
    {
      py::ReleaseGil nogil;
      named = algo::multidigraph_weakly_connected_components(*g.multidigraph_store());
    }
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(named.size())));
    // The multi directed class has no node-objects tuple, so its members are shown by name here,
    // while the simple directed class goes through `shown_components`.
    for (std::size_t k = 0; k < named.size(); ++k)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), component_to_py_list_wcc(g, named[k]).release());
    return out.release();
  });
}

// Counts without showing members, so neither the tuple nor the names are touched. An undirected
// graph is refused, while an empty directed one goes on to the kernel, unlike in
// `is_weakly_connected`.
PyObject* number_weakly_connected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(kNwcc, args, nargs, kwnames);
    refuse_undirected(g, "number_weakly_connected_components is not defined for undirected graphs.");
    std::uint64_t count = 0;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.digraph_store())
        count = algo::number_weakly_connected_components_kernel(*s);
      else
        count = algo::multidigraph_number_weakly_connected_components(*g.multidigraph_store());
    }
    return py::checked(PyLong_FromUnsignedLongLong(count)).release();
  });
}

// ---- cut structure ----

const py::Signature kArticulationSig("articulation_points", {{"g", true}});
const py::Signature kBridgesSig("bridges", {{"g", true}});
const py::Signature kBiconnectedSig("is_biconnected", {{"g", true}});
const py::Signature kLocalBridgesSig("local_bridges_rust", {{"g", true}});
// The root is not marked as required and may be absent, so this function binds its arguments
// itself instead of using `graph_of`.
const py::Signature kChainSig("chain_decomposition", {{"g", true}, {"root"}});
const py::Signature kBlocksSig("biconnected_components", {{"g", true}});
const py::Signature kBlockEdgesSig("biconnected_component_edges", {{"g", true}});

// Does for a signature given by reference what `graph_argument` does for one picked by index.
// Class checks are again up to the caller.
GraphRef graph_of(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(sig, args, nargs, kwnames, a);
  return extract_graph_ref(a[0]);
}

// Dense indices of `store`, shown as the graph's objects: by index from the node-objects tuple when
// the indices are the graph's own (its store, or a multigraph's integer rows), else by name.
class IndexShower {
 public:
  // A null store says that the indices come from a multigraph's integer rows, which match its own
  // tuple. A store that is not the graph's own, such as the undirected view of another class, may
  // number nodes differently, so no tuple is fetched and names are used.
  IndexShower(const GraphRef& g, const qvx_classes::Graph* store) : g_(g), store_(store) {
    if (store_ == nullptr || store_ == g.graph_store()) display_ = display_tuple(g);
  }
  // Returns an owned reference on both paths. The name path reads `store_`, so a null store is
  // acceptable only for a graph that does have a tuple.
  py::Ref at(std::uint64_t i) const {
    if (display_) return py::Ref::borrow(shown_at(display_.get(), i));
    auto name = store_->node_table().name_at(i);
    if (!name) qvx::internal_failure("index out of bounds");
    return g_.node_display(*name);
  }
  // Each `at` result is released into the tuple slot, which takes over that reference. If the
  // second one throws, the half-filled tuple is freed with its first item.
  py::Ref pair(const algo::IndexPair& p) const {
    py::Ref t = py::checked(PyTuple_New(2));
    PyTuple_SET_ITEM(t.get(), 0, at(p.first).release());
    PyTuple_SET_ITEM(t.get(), 1, at(p.second).release());
    return t;
  }
  py::Ref pairs(const std::vector<algo::IndexPair>& ps) const {
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(ps.size())));
    for (std::size_t k = 0; k < ps.size(); ++k) PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), pair(ps[k]).release());
    return out;
  }
  py::Ref nodes(const std::vector<std::uint64_t>& is) const {
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(is.size())));
    for (std::size_t k = 0; k < is.size(); ++k) PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), at(is[k]).release());
    return out;
  }
  // Builds the outer list for nested results. `f` must return an owned reference for each item, as
  // the list slot consumes it.
  template <class T, class F>
  py::Ref each(const std::vector<T>& items, F&& f) const {
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
    for (std::size_t k = 0; k < items.size(); ++k) PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), f(items[k]).release());
    return out;
  }

 private:
  // Held by reference, so an IndexShower must not outlive the graph reference it was made from.
  const GraphRef& g_;
  const qvx_classes::Graph* store_;
  py::Ref display_;
};

// A multigraph is searched only when it has nodes; otherwise `found` stays empty and the answer is
// an empty list.
PyObject* articulation_points(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kArticulationSig, args, nargs, kwnames);
    refuse_directed(g);
    std::vector<std::uint64_t> found;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store())
        found = algo::low_link_search(*s).articulation;
      else if (g.multigraph_store()->node_count() > 0)
        found = algo::low_link_search(*multigraph_rows(*g.multigraph_store())).articulation;
    }
    // For a multigraph `graph_store` is null, which tells the shower that the indices are the
    // multigraph's own.
    return IndexShower(g, g.graph_store()).nodes(found).release();
  });
}

PyObject* bridges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kBridgesSig, args, nargs, kwnames);
    refuse_directed(g);
    // Bridges are searched on the undirected simple form, where parallel edges count as one. For a
    // multigraph the result therefore still needs the filter below.
    const qvx_classes::Graph& store = g.undirected();
    std::vector<algo::IndexPair> found;
    {
      py::ReleaseGil nogil;
      found = algo::bridges_in_edge_order(store);
      // Parallel edges between the same two nodes are never a bridge: removing one disconnects nothing.
      if (const auto* m = g.multigraph_store()) {
        const auto& t = store.node_table();
        // Parallel edges are counted by node name because the positions belong to the simple form,
        // not to the multigraph. With a-b twice and b-c once, the search gives both pairs; a-b has
        // a count of 2 and is erased, b-c has 1 and stays.
        std::erase_if(found, [&](const algo::IndexPair& p) { return m->pair_key_count(*t.name_at(p.first), *t.name_at(p.second)) > 1; });
      }
    }
    // The store that was searched is passed, not `graph_store`, so a multigraph's pairs are shown
    // by name and never looked up in a tuple with another numbering.
    return IndexShower(g, &store).pairs(found).release();
  });
}

PyObject* is_biconnected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kBiconnectedSig, args, nargs, kwnames);
    refuse_directed(g);
    // Starts as false, which is the answer for a multigraph of zero or one node, since the kernel
    // is skipped for those.
    bool answer = false;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store())
        answer = algo::is_biconnected_kernel(*s);
      else if (g.multigraph_store()->node_count() > 1)
        answer = algo::multigraph_is_biconnected(*multigraph_rows(*g.multigraph_store()));
    }
    return Py_NewRef(answer ? Py_True : Py_False);
  });
}

PyObject* local_bridges_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kLocalBridgesSig, args, nargs, kwnames);
    // No class is refused: a directed graph is examined through its undirected form, and the pairs
    // are shown through that same store.
    const qvx_classes::Graph& store = g.undirected();
    std::vector<algo::IndexPair> found;
    {
      py::ReleaseGil nogil;
      found = algo::local_bridges_kernel(store);
    }
    return IndexShower(g, &store).pairs(found).release();
  });
}

PyObject* chain_decomposition(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kChainSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    std::optional<std::string> root;
    // Both an omitted root and an explicit None leave the optional empty, and the kernel then gets
    // no root. Otherwise the key text is made here, while the lock is held.
    if (a.has(1) && a[1] != Py_None) root = node_key_to_string(a[1]);
    std::vector<std::vector<algo::IndexPair>> chains;
    {
      py::ReleaseGil nogil;
      // The kernel gets a view into `root`, which is declared outside the block and so stays alive
      // for the whole call.
      chains = algo::chain_decomposition_kernel(store, root ? std::optional<std::string_view>(*root) : std::nullopt);
    }
    const IndexShower shown(g, &store);
    // One shower serves both levels: `each` makes the outer list and `pairs` one list of edges per
    // chain.
    return shown.each(chains, [&](const auto& chain) { return shown.pairs(chain); }).release();
  });
}

// Blocks can share nodes. In the path a-b-c the blocks are {a, b} and {b, c}, so b is listed twice
// and the lists do not partition the graph.
PyObject* biconnected_components(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kBlocksSig, args, nargs, kwnames);
    refuse_directed(g);
    std::vector<std::vector<std::uint64_t>> blocks;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store())
        blocks = algo::biconnected_component_nodes(*s);
      else
        blocks = algo::biconnected_component_nodes(*multigraph_rows(*g.multigraph_store()));
    }
    // Either kernel numbers the nodes as the graph itself does, so passing `graph_store`, null for
    // a multigraph, selects the tuple in both cases.
    const IndexShower shown(g, g.graph_store());
    return shown.each(blocks, [&](const auto& b) { return shown.nodes(b); }).release();
  });
}

// Runs like `biconnected_components`, but each block is a list of index pairs and is shown with
// `pairs` instead of `nodes`.
PyObject* biconnected_component_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kBlockEdgesSig, args, nargs, kwnames);
    refuse_directed(g);
    std::vector<std::vector<algo::IndexPair>> blocks;
    {
      py::ReleaseGil nogil;
      if (auto* s = g.graph_store())
        blocks = algo::biconnected_edge_search(*s);
      else
        blocks = algo::biconnected_edge_search(*multigraph_rows(*g.multigraph_store()));
    }
    const IndexShower shown(g, g.graph_store());
    return shown.each(blocks, [&](const auto& b) { return shown.pairs(b); }).release();
  });
}

// ---- registration ----
PyMethodDef kComponentFunctions[] = {
    {"connected_components", py::as_cfunction(&connected_components), METH_FASTCALL | METH_KEYWORDS,
     "connected_components(g)\n--\n\nThe connected components of an undirected graph, as sets, in the node order of "
     "their first nodes."},
    {"number_connected_components", py::as_cfunction(&number_connected_components), METH_FASTCALL | METH_KEYWORDS,
     "number_connected_components(g)\n--\n\nThe number of connected components of an undirected graph."},
    {"node_connected_component", py::as_cfunction(&node_connected_component), METH_FASTCALL | METH_KEYWORDS,
     "node_connected_component(g, n)\n--\n\nThe nodes of n's component in breadth-first discovery order, n first."},
    {"is_connected", py::as_cfunction(&is_connected), METH_FASTCALL | METH_KEYWORDS,
     "is_connected(g)\n--\n\nWhether an undirected graph is connected."},
    {"is_weakly_connected", py::as_cfunction(&is_weakly_connected), METH_FASTCALL | METH_KEYWORDS,
     "is_weakly_connected(g)\n--\n\nWhether a directed graph is connected once edge directions are ignored."},
    {"weakly_connected_components", py::as_cfunction(&weakly_connected_components), METH_FASTCALL | METH_KEYWORDS,
     "weakly_connected_components(g)\n--\n\nThe weakly connected components of a directed graph, as lists in "
     "discovery order."},
    {"number_weakly_connected_components", py::as_cfunction(&number_weakly_connected_components),
     METH_FASTCALL | METH_KEYWORDS,
     "number_weakly_connected_components(g)\n--\n\nThe number of weakly connected components of a directed graph."},
    {"articulation_points", py::as_cfunction(&articulation_points), METH_FASTCALL | METH_KEYWORDS,
     "articulation_points(g)\n--\n\nThe cut vertices of an undirected graph, in the order the search finishes them."},
    {"bridges", py::as_cfunction(&bridges), METH_FASTCALL | METH_KEYWORDS,
     "bridges(g)\n--\n\nThe cut edges of an undirected graph, in edge order."},
    {"is_biconnected", py::as_cfunction(&is_biconnected), METH_FASTCALL | METH_KEYWORDS,
     "is_biconnected(g)\n--\n\nWhether an undirected graph of two or more nodes is connected without cut vertices."},
    {"local_bridges_rust", py::as_cfunction(&local_bridges_rust), METH_FASTCALL | METH_KEYWORDS,
     "local_bridges_rust(g)\n--\n\nThe edges whose endpoints have no common neighbour, in edge order."},
    {"chain_decomposition", py::as_cfunction(&chain_decomposition), METH_FASTCALL | METH_KEYWORDS,
     "chain_decomposition(g, root=None)\n--\n\nThe chain decomposition of the graph's undirected form."},
    {"biconnected_components", py::as_cfunction(&biconnected_components), METH_FASTCALL | METH_KEYWORDS,
     "biconnected_components(g)\n--\n\nThe blocks of an undirected graph as lists of nodes, deeper blocks first."},
    {"biconnected_component_edges", py::as_cfunction(&biconnected_component_edges), METH_FASTCALL | METH_KEYWORDS,
     "biconnected_component_edges(g)\n--\n\nThe blocks of an undirected graph as lists of edges."},
};

// Registers the whole table as a side effect of static initialisation, so a function missing from
// the table above is compiled but not exposed.
const FunctionTableRegistration kRegisterComponents(kComponentFunctions);

}  // namespace

}  // namespace qvx::python
