// The operator fast paths the package tries before its own code: products, line graphs, corona,
// rooted and modular products and the Mycielskian step. Each returns a new graph or None (the
// package then builds the result itself). They run with the lock held: the result's nodes are
// tuples of the operands' objects, made one per product node, and nothing is made per edge.

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <utility>
#include <vector>

#include "algorithms/operators/fast_paths.hpp"
#include "algorithms/operators/operators.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/operators_fast.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

using algo::ProductKind;
using operators::PairMembers;
using operators::ShownNodes;

namespace operators {

// Builds a simple product in two steps that must agree on numbering: a node table with g as the
// outer factor, then edges given as positions in that table. Node i of g paired with node j of h
// sits at i * nh + j, where nh is h's node count, so with nh = 3 the pair (1, 2) is position 5.
// The table goes back beside the object because the edge-attribute products need it afterwards to
// find the edges they decorate.
ProductStructure product_structure(GraphRef& g, GraphRef& h, ProductKind kind) {
  ProductStructure out;
  // A directed and an undirected factor leave both members empty; callers test object, not nodes.
  if (g.is_directed() != h.is_directed()) return out;
  if (g.is_directed()) {
    const qvx_classes::DiGraph& gs = *g.directed();
    const qvx_classes::DiGraph& hs = *h.directed();
    out.nodes = product_node_table(pair_members(g, gs), pair_members(h, hs), true);
    out.object = assembled_digraph(gs, out.nodes, algo::product_edge_positions(gs, hs, kind));
    return out;
  }
  const qvx_classes::Graph& gs = g.undirected();
  const qvx_classes::Graph& hs = h.undirected();
  out.nodes = product_node_table(pair_members(g, gs), pair_members(h, hs), true);
  out.object = assembled_graph(gs, out.nodes, algo::product_edge_positions(gs, hs, kind));
  return out;
}

// The order of the tests matters. Directedness is compared first because multigraph_cartesian
// looks only at g's kind and then reads h as the same one.
py::Ref product_fast_path(GraphRef& g, GraphRef& h, ProductKind kind) {
  if (g.is_directed() != h.is_directed()) return {};
  // Both factors must be multigraphs here. A Graph paired with a MultiGraph falls through to the
  // next test and gives an empty result.
  if (kind == ProductKind::Cartesian && g.is_multigraph() && h.is_multigraph()) return multigraph_cartesian(g, h);
  // Any other product with a multigraph factor has parallel edges the simple result would drop: no
  // graph, so the caller builds it.
  if (g.is_multigraph() || h.is_multigraph()) return {};
  return product_structure(g, h, kind).object;
}

}  // namespace operators

namespace {

// Py_RETURN_NONE is a return statement, so it needs a function of its own before it can stand
// inside the conditional expression below.
PyObject* none() { Py_RETURN_NONE; }

// An empty Ref means "no fast result" and turns into None, not into an exception. Otherwise the
// one owned reference passes to the Python caller.
PyObject* or_none(py::Ref r) { return r ? r.release() : none(); }

// The order of the parameters decides what a[i] means in the handler, and their number has to
// match the handler's py::Bound<N>. Adding a parameter to a signature therefore means changing
// both.
const py::Signature kCartesianFastSig("cartesian_product_fast", {{"g", true}, {"h", true}});
const py::Signature kTensorFastSig("tensor_product_fast", {{"g", true}, {"h", true}});
const py::Signature kStrongFastSig("strong_product_fast", {{"g", true}, {"h", true}});
const py::Signature kLexFastSig("lexicographic_product_fast", {{"g", true}, {"h", true}});
const py::Signature kLineGraphFastSig("line_graph_fast", {{"g", true}});
const py::Signature kCoronaFastSig("corona_product_fast", {{"g", true}, {"h", true}});
const py::Signature kRootedFastSig("rooted_product_fast", {{"g", true}, {"h", true}, {"root", true}});
const py::Signature kModularFastSig("modular_product_fast", {{"g", true}, {"h", true}});
const py::Signature kMycielskianSig("mycielskian_step_fast", {{"m", true}});

// The shared body of the four product entries, which differ only in the signature they bind
// against and the kind they pass on.
PyObject* product_entry(const py::Signature& sig, ProductKind kind, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    return or_none(operators::product_fast_path(g, h, kind));
  });
}

PyObject* cartesian_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return product_entry(kCartesianFastSig, ProductKind::Cartesian, args, nargs, kwnames);
}
PyObject* tensor_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return product_entry(kTensorFastSig, ProductKind::Tensor, args, nargs, kwnames);
}
PyObject* strong_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return product_entry(kStrongFastSig, ProductKind::Strong, args, nargs, kwnames);
}
// Unlike the other three products, this one is not symmetric in its factors, so the order of g and
// h reaches the result.
PyObject* lexicographic_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return product_entry(kLexFastSig, ProductKind::Lexicographic, args, nargs, kwnames);
}

// The line graph's nodes: per entry (a, b) the tuple of the two display objects, under its key.
ShownNodes line_graph_nodes(const PairMembers& m, const algo::IndexPairs& entries) {
  // One name and one object may be stored per entry, so their combined size is tested before the
  // reserves below ask for the memory.
  algo::check_cells_fit(entries.size(), sizeof(std::string) + sizeof(py::Ref), "the line graph's nodes");
  ShownNodes out;
  // When the members decode to ints no tuples are made: shown stays empty and the names alone
  // describe the nodes. Code that indexes shown has to look at decoded first.
  out.decoded = operators::members_decode_to_ints(m);
  out.names.reserve(entries.size());
  if (!out.decoded) out.shown.reserve(entries.size());
  for (const auto& [a, b] : entries) {
    // PyTuple_Pack takes its own references to both objects, so m keeps its own and one display
    // object can appear in many tuples.
    if (!out.decoded) out.shown.push_back(py::checked(PyTuple_Pack(2, m.shown[a].get(), m.shown[b].get())));
    // A name is pushed for each entry in both modes, so names[i] stays the node of
    // plan.entries[i], which is the numbering the plan's edges rely on.
    out.names.push_back(algo::pair_node_name(m.texts[a], m.texts[b]));
  }
  return out;
}

// One plan supplies both halves of the result: its entries become the nodes and its edges join
// positions among those entries. The numbers inside an entry are positions in g's node order,
// which is also the order of the members taken from pair_members.
PyObject* line_graph_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kLineGraphFastSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Its nodes are endpoint pairs, which cannot tell parallel edges apart: no graph for either
    // multigraph class.
    if (g.is_multigraph()) return none();
    if (g.is_directed()) {
      const qvx_classes::DiGraph& s = *g.directed();
      const PairMembers m = operators::pair_members(g, s);
      algo::LineGraphPlan plan = algo::line_graph_plan(s);
      const ShownNodes nodes = line_graph_nodes(m, plan.entries);
      // The edges are moved out of the plan, which is why it is not const. The nodes were already
      // built from its entries and do not refer to it.
      return operators::assembled_digraph(s, nodes, std::move(plan.edges)).release();
    }
    const qvx_classes::Graph& s = g.undirected();
    const PairMembers m = operators::pair_members(g, s);
    algo::LineGraphPlan plan = algo::line_graph_plan(s);
    const ShownNodes nodes = line_graph_nodes(m, plan.entries);
    return operators::assembled_graph(s, nodes, std::move(plan.edges), operators::NodeBatch::WithAttrs).release();
  });
}

PyObject* corona_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCoronaFastSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    // Only two plain Graphs pass. The two dereferences of graph_store() below rest on this test.
    if (g.kind() != GraphKind::Graph || h.kind() != GraphKind::Graph) return none();
    const qvx_classes::Graph& gs = *g.graph_store();
    const qvx_classes::Graph& hs = *h.graph_store();
    // The nodes must come in the numbering the edge positions use: g's own nodes first, then one
    // copy of h per node of g. With 2 nodes in g and 3 in h there are 8 nodes, and h's node 1 in
    // the copy for g's node 1 is position 2 + 1 * 3 + 1 = 6.
    const ShownNodes nodes = operators::corona_nodes(g, gs, h, hs);
    return operators::assembled_graph(gs, nodes, algo::corona_edge_positions(gs, hs)).release();
  });
}

PyObject* rooted_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kRootedFastSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    // A multigraph factor's parallel edges would collapse in the simple result: no graph.
    if (g.is_directed() || h.is_directed() || g.is_multigraph() || h.is_multigraph()) return none();
    const qvx_classes::Graph& gs = g.undirected();
    const qvx_classes::Graph& hs = h.undirected();
    // The store knows nodes by string key, so the Python object given as root is converted the
    // same way before it is compared.
    const std::string root = node_key_to_string(a[2]);
    const std::vector<std::string_view> kh = hs.node_table().live_names();
    // Finds the root's position in h's live node order, since the edge builder takes a position
    // and not a name. With live names a, b, c the root b gives r = 1, while an unknown root runs
    // to r = 3, the size.
    std::uint64_t r = 0;
    while (r < kh.size() && kh[r] != root) ++r;
    // An unknown root, which includes any root when h is empty, gives None instead of an error.
    if (r == kh.size()) return none();
    const ShownNodes nodes =
        operators::product_node_table(operators::pair_members(g, gs), operators::pair_members(h, hs), true);
    return operators::assembled_graph(gs, nodes, algo::rooted_edge_positions(gs, hs, r)).release();
  });
}

PyObject* modular_product_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kModularFastSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    // Adjacency of a pair under parallel edges has no reading in a simple product: no graph.
    if (g.is_directed() || h.is_directed() || g.is_multigraph() || h.is_multigraph()) return none();
    const qvx_classes::Graph& gs = g.undirected();
    const qvx_classes::Graph& hs = h.undirected();
    // The same g-major table as the other products use: all pairs become nodes, including those
    // that end up without an edge.
    const ShownNodes nodes =
        operators::product_node_table(operators::pair_members(g, gs), operators::pair_members(h, hs), true);
    return operators::assembled_graph(gs, nodes, algo::modular_edge_positions(gs, hs)).release();
  });
}

PyObject* mycielskian_step_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kMycielskianSig, args, nargs, kwnames, a);
    // Other classes are turned away with None before the downcast, so that the downcast only meets
    // a Graph.
    if (!is_graph(a[0])) return none();
    // A Graph in the middle of a mutation is a borrow conflict, raised as complement raises it.
    GraphRef m = downcast_graph_ref(a[0]);
    const qvx_classes::Graph* s = m.graph_store();
    if (s == nullptr) return none();
    const std::uint64_t n = s->node_table().live_count();
    // Saturating arithmetic keeps 2n + 1 from wrapping round to a small number that would pass the
    // check. The plain 2 * n + 1 below relies on this line having run first.
    algo::check_cells_fit(algo::saturating_add(algo::saturating_mul(2, n), 1), sizeof(std::string) + sizeof(py::Ref),
                          "the Mycielskian's nodes");
    ShownNodes nodes;
    nodes.names.reserve(2 * n + 1);
    nodes.shown.reserve(2 * n + 1);
    // The bound is inclusive, giving 2n + 1 nodes: for n = 3 they are 0 to 6. The nodes of m are
    // not carried over as objects; each result node shows its own position as a Python int, and
    // its name is the same number as text.
    for (std::uint64_t j = 0; j <= 2 * n; ++j) {
      nodes.names.push_back(std::to_string(j));
      nodes.shown.push_back(py::checked(PyLong_FromUnsignedLongLong(j)));
    }
    return operators::assembled_graph(*s, nodes, algo::mycielskian_edges(*s)).release();
  });
}

// The flags fix the call shape (self, args, nargs, kwnames), so a handler's parameters and its
// flags must change together. Python reads the part of each doc string before the "--" line as the
// text signature, so it has to follow the Signature object of the same name.
PyMethodDef kOperatorFastFunctions[] = {
    {"cartesian_product_fast", py::as_cfunction(&cartesian_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "cartesian_product_fast(g, h)\n--\n\nThe cartesian product of g and h, or None where the package builds it."},
    {"tensor_product_fast", py::as_cfunction(&tensor_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "tensor_product_fast(g, h)\n--\n\nThe tensor product of g and h, or None where the package builds it."},
    {"strong_product_fast", py::as_cfunction(&strong_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "strong_product_fast(g, h)\n--\n\nThe strong product of g and h, or None where the package builds it."},
    {"lexicographic_product_fast", py::as_cfunction(&lexicographic_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "lexicographic_product_fast(g, h)\n--\n\nThe lexicographic product of g and h, or None where the package builds "
     "it."},
    {"line_graph_fast", py::as_cfunction(&line_graph_fast), METH_FASTCALL | METH_KEYWORDS,
     "line_graph_fast(g)\n--\n\nThe line graph of g, or None for a MultiGraph or MultiDiGraph."},
    {"corona_product_fast", py::as_cfunction(&corona_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "corona_product_fast(g, h)\n--\n\nThe corona product of two Graphs, or None."},
    {"rooted_product_fast", py::as_cfunction(&rooted_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "rooted_product_fast(g, h, root)\n--\n\nThe rooted product of two undirected graphs at h's node root, or None."},
    {"modular_product_fast", py::as_cfunction(&modular_product_fast), METH_FASTCALL | METH_KEYWORDS,
     "modular_product_fast(g, h)\n--\n\nThe modular product of two undirected graphs, or None."},
    {"mycielskian_step_fast", py::as_cfunction(&mycielskian_step_fast), METH_FASTCALL | METH_KEYWORDS,
     "mycielskian_step_fast(m)\n--\n\nOne Mycielski step of a Graph over the nodes 0 .. 2n, or None."},
};

// Registration happens through this object's construction during static initialisation; a handler
// missing from the table is not registered by it.
const FunctionTableRegistration kRegisterOperatorFast(kOperatorFastFunctions);

}  // namespace

}  // namespace qvx::python

namespace qvx::python::operators {

ShownNodes corona_nodes(const GraphRef& g, const qvx_classes::Graph& gs, const GraphRef& h,
                        const qvx_classes::Graph& hs) {
  const PairMembers gm = pair_members(g, gs), hm = pair_members(h, hs);
  // The loop below reads an object for each name, so it needs a table with shown filled. This call
  // leaves out the third argument that the simple products set to true.
  ShownNodes table = product_node_table(gm, hm);
  const std::vector<std::string_view> kg = gs.node_table().live_names();
  ShownNodes out;
  out.names.reserve(kg.size() + table.names.size());
  out.shown.reserve(kg.size() + table.names.size());
  for (std::size_t i = 0; i < kg.size(); ++i) {
    // The name is copied out of the store's view into an owned string, because the returned table
    // must not depend on the store's memory.
    out.names.emplace_back(kg[i]);
    out.shown.push_back(gm.shown[i]);
  }
  // Marks the first kg.size() entries as the ones that give way: where a product tuple has the
  // same key as a node of g, the tuple is shown. With 2 nodes in g, positions 0 and 1 are weak.
  out.weak = kg.size();
  // Product node p lands at kg.size() + p. Its parts are moved, since the local table is dropped
  // afterwards.
  for (std::size_t p = 0; p < table.names.size(); ++p) {
    out.names.push_back(std::move(table.names[p]));
    out.shown.push_back(std::move(table.shown[p]));
  }
  return out;
}

namespace {

// The displays and tuple texts of a multigraph's nodes in its node order.
template <class Store>
PairMembers keyed_members(const GraphRef& g, const std::vector<std::string_view>& names) {
  // Store appears in no parameter, so callers have to name it explicitly. Entry i of both vectors
  // belongs to names[i], and the texts are made from the displayed objects, not from the store's
  // keys.
  PairMembers m;
  m.shown.reserve(names.size());
  for (std::string_view n : names) m.shown.push_back(g.node_display(n));
  m.texts = tuple_member_texts(m.shown);
  return m;
}

// Builds the result natively, nodes then keyed edges, and only then attaches the Python objects
// the nodes show. State picks the Python class of the result and Item the store's edge record, and
// the two must belong to the same multigraph kind as Store.
template <class State, class Item, class Store>
py::Ref keyed_cartesian(const GraphRef& g, const Store& gs, const GraphRef& h, const Store& hs,
                        const char* missing_endpoint) {
  const std::vector<std::string_view> kg = gs.nodes_ordered(), kh = hs.nodes_ordered();
  const ShownNodes nodes = product_node_table(keyed_members<Store>(g, kg), keyed_members<Store>(h, kh));
  // Edges name their endpoints by key, so each factor gets a map from key to position. The map's
  // keys are views, valid only while the factor's store stays unchanged.
  auto index_of = [](const std::vector<std::string_view>& keys) {
    std::unordered_map<std::string_view, std::uint64_t> at;
    at.reserve(keys.size());
    for (std::uint64_t i = 0; i < keys.size(); ++i) at.emplace(keys[i], i);
    return at;
  };
  const auto ig = index_of(kg), ih = index_of(kh);
  // An endpoint missing from the node list means the store contradicts itself, so it is raised as
  // an internal failure and not answered with an empty result.
  auto find = [&](const std::unordered_map<std::string_view, std::uint64_t>& at, std::string_view k) {
    auto it = at.find(k);
    if (it == at.end()) qvx::internal_failure(missing_endpoint);
    return it->second;
  };
  const auto eg = gs.edges_ordered(), eh = hs.edges_ordered();
  // A self-loop of g at u and one of h at x are two loops at (u, x); with the same key the second
  // would land on the first. No graph then, rather than one that drops an edge.
  std::unordered_set<std::uint64_t> loop_keys;
  // Collecting the keys without their nodes is enough: the product pairs every node of g with
  // every node of h, so two loops with one key are bound to meet somewhere.
  for (const auto& e : eg)
    if (e.u == e.v) loop_keys.insert(e.key);
  if (!loop_keys.empty())
    for (const auto& e : eh)
      if (e.u == e.v && loop_keys.contains(e.key)) return {};
  // Each edge of g is repeated once per node of h and each edge of h once per node of g. With 2
  // and 3 nodes and 1 and 2 edges that makes 3 * 1 + 2 * 2 = 7 items. The sum saturates for the
  // check, and the plain arithmetic in the reserve follows it.
  const std::uint64_t ng = kg.size(), nh = kh.size();
  algo::check_cells_fit(algo::saturating_add(algo::saturating_mul(nh, eg.size()), algo::saturating_mul(ng, eh.size())),
                        sizeof(Item), "the product's edge list");
  std::vector<Item> items;
  items.reserve(nh * eg.size() + ng * eh.size());
  for (const auto& e : eg) {
    const std::uint64_t u = find(ig, e.u), v = find(ig, e.v);
    // Keeps h's node x fixed while g's edge is followed. For u = 0, v = 1, nh = 3 and x = 2 the
    // edge joins positions 2 and 5. The key is kept, so parallel edges stay apart, and the
    // attributes start empty.
    for (std::uint64_t x = 0; x < nh; ++x) items.push_back({nodes.names[u * nh + x], nodes.names[v * nh + x], e.key, {}});
  }
  // Here h's edge is the outer loop, g's node the inner one.
  for (const auto& e : eh) {
    const std::uint64_t x = find(ih, e.u), y = find(ih, e.v);
    // Keeps g's node u fixed while h's edge is followed: for u = 1, nh = 3, x = 0 and y = 2 it
    // joins positions 3 and 5.
    for (std::uint64_t u = 0; u < ng; ++u) items.push_back({nodes.names[u * nh + x], nodes.names[u * nh + y], e.key, {}});
  }
  // The result takes its runtime policy from g; h's is not consulted.
  auto state = std::make_unique<State>(gs.runtime_policy().clone());
  std::vector<std::string_view> views(nodes.names.begin(), nodes.names.end());
  // Nodes go in before edges so that the result keeps the table's node order and also holds the
  // product nodes no edge touches. The views point into nodes.names, which outlives both calls.
  state->inner.extend_nodes_with_attrs_unrecorded(views);
  state->inner.extend_keyed_edges_with_attrs_unrecorded(std::move(items));
  py::GcPause pause;
  state->node_key_map.reserve(nodes.names.size());
  // If a name repeats, the later object wins. The displaced reference is released at the end of
  // the iteration, once the map slot already holds its new object, because dropping the last
  // reference can run Python code.
  for (std::size_t p = 0; p < nodes.names.size(); ++p) {
    auto [it, fresh] = state->node_key_map.try_emplace(nodes.names[p], py::Ref());
    py::Ref old = std::exchange(it->second, nodes.shown[p]);
  }
  return new_binding_object(py::type_object(BindingClass<State>::id), std::move(state));
}

}  // namespace

// Both graphs must already be multigraphs of the same kind: only g's kind is tested, and h's state
// and store are dereferenced on the strength of it.
py::Ref multigraph_cartesian(GraphRef& g, GraphRef& h) {
  if (g.kind() == GraphKind::MultiGraph) {
    const PyMultiGraph& a = *g.multigraph_state();
    const PyMultiGraph& b = *h.multigraph_state();
    // One remapped key or row override in either factor is enough to decline, since the product is
    // built from what the stores hold.
    if (a.keys.has_remapped_int_key || b.keys.has_remapped_int_key || !a.row_overrides_empty() ||
        !b.row_overrides_empty())
      return {};
    return keyed_cartesian<PyMultiGraph, qvx_classes::MultiGraph::KeyedEdgeItem>(
        g, *g.multigraph_store(), h, *h.multigraph_store(), "multigraph edge endpoint must be an existing node");
  }
  const PyMultiDiGraph& a = *g.multidigraph_state();
  const PyMultiDiGraph& b = *h.multidigraph_state();
  if (a.keys.has_remapped_int_key || b.keys.has_remapped_int_key || !a.row_overrides_empty() ||
      !b.row_overrides_empty())
    return {};
  return keyed_cartesian<PyMultiDiGraph, qvx_classes::MultiDiGraph::KeyedEdgeItem>(
      g, *g.multidigraph_store(), h, *h.multidigraph_store(), "multidigraph edge endpoint must be an existing node");
}

}  // namespace qvx::python::operators
