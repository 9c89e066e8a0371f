// The spanning-tree result graphs.

#include "python/algorithms/trees_graph.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
#include "python/graph_ref/path_items.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"
#include <cmath>

namespace qvx::python {

namespace {

// Turns spanning-tree results into new Python graph objects and reads or refuses the edge weights
// the forests depend on. Callers fold parallel edges with spanning_fold, run check_edge_weights,
// and after the kernel hand the chosen edges to one of the builders. Each builder fills a fresh
// state with nodes first and edges second, keeping two views in step: the attribute maps in
// `inner` and the Python dicts in `node_dicts` and `edge_dicts`. Dicts are entered by store
// position, so a node or edge must be in the store before its dict can be placed.
void put_display(NodeDisplayMap& m, std::string_view key, py::Ref obj) {
  // A key already present keeps its entry here, and a new key gets an empty Ref that the next line
  // fills.
  auto [it, inserted] = m.try_emplace(key, py::Ref());
  // The old object is moved out and released only at scope end. Dropping a reference can run
  // Python code, and by then the entry already holds its new value.
  py::Ref old = std::exchange(it->second, std::move(obj));
}

// Empty, or one item: `weight` holding an exact float or an exact int that fits 64 bits. Such a
// dict says no more than the stored map, so the result can take the map and make its dict later.
bool is_plain_weight_dict(PyObject* d, std::string_view weight) {
  // Size decides first: {} is plain, and a dict with two or more items never is, so the key is
  // only looked up in a dict of one item.
  const Py_ssize_t size = PyDict_Size(d);
  if (size == 0) return true;
  if (size != 1) return false;
  py::Ref key = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
  PyObject* v = PyDict_GetItemWithError(d, key.get());
  // A null result means either an absent key or a failed lookup, and only the error indicator
  // tells them apart. An absent key means the single item is some other attribute, which the
  // caller must carry over as a dict.
  if (v == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return false;
  }
  // Exact types only: a bool or a subclass of float or int fails both checks, so its dict is
  // copied and the object keeps its type.
  if (PyFloat_CheckExact(v)) return true;
  if (!PyLong_CheckExact(v)) return false;
  // Overflow is reported through the flag without a Python error. For example 2**63 - 1 leaves it
  // 0 and counts as plain, while 2**63 sets it to 1 and the dict is not plain.
  int overflow = 0;
  (void)PyLong_AsLongLongAndOverflow(v, &overflow);
  if (overflow == 0 && PyErr_Occurred()) py::throw_already_set();
  return overflow == 0;
}

// A new edge dict of `state` holding d's items, entered for the edge (u, v) the store just took.
void mirror_edge_dict(PyGraph& state, std::string_view u, std::string_view v, PyObject* d) {
  // The dict is made through the state's own edge_attr_watch and then filled, where a bare
  // PyDict_Copy would give a dict made without that watch.
  py::Ref nd = new_edge_attr_dict(state.edge_attr_watch);
  if (PyDict_Update(nd.get(), d) < 0) py::throw_already_set();
  // The edge must already have been added to state.inner, since its position there is the slot for
  // the dict. A missing position is an internal failure, not a user error.
  const auto pos = state.inner.edge_position(u, v);
  if (!pos) qvx::internal_failure("an added edge is in the store");
  py::Ref old = state.edge_dicts.put(*pos, nd.get());
}

// Builds the edge as a tuple with its data, so items 0 to 2 are the two node objects and the
// attributes. A message then reads like: NaN found as an edge weight. Edge ('a', 'b', {'weight':
// nan}).
[[noreturn]] void refuse_edge(const GraphRef& g, std::string_view u, std::string_view v, const char* what) {
  py::Ref item = spanning_edge_to_py_tuple(g, u, v, true);
  std::string msg = what;
  msg += " Edge (";
  msg += py::repr_of(PyTuple_GET_ITEM(item.get(), 0));
  msg += ", ";
  msg += py::repr_of(PyTuple_GET_ITEM(item.get(), 1));
  msg += ", ";
  msg += py::repr_of(PyTuple_GET_ITEM(item.get(), 2));
  msg += ")";
  qvx::value_error(std::move(msg));
}

}  // namespace

// A missing map or key is no fault, because spanning_fold reads such an edge as 1.0. A value that
// yields no number is Unusable just as an infinity is, and NaN is kept apart so that each caller
// can choose to refuse, skip or accept it.
WeightFault weight_fault(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  if (attrs == nullptr) return WeightFault::None;
  const qvx::runtime::CgseValue* v = attrs->get(weight);
  if (v == nullptr) return WeightFault::None;
  const auto x = qvx::runtime::number_of_value(*v);
  if (!x || std::isinf(*x)) return WeightFault::Unusable;
  return std::isnan(*x) ? WeightFault::NaN : WeightFault::None;
}

// How NaN weights of parallel edges take part in the choice among them.
// The lightest (or heaviest) parallel edge of each pair under the kernel's reading; a refused weight
// keeps its edge so that the check below names it.
qvx_classes::ParallelFoldSpec spanning_fold(bool minimum, std::string_view weight, SpanningNan nan) {
  qvx_classes::ParallelFoldSpec spec;
  spec.fold = minimum ? qvx_classes::ParallelFold::Min : qvx_classes::ParallelFold::Max;
  spec.weight = weight;
  spec.skip_nan = nan == SpanningNan::Skip;
  // The reader keeps `weight` as a string_view, so the text behind it must outlive the returned
  // spec. It returns nullopt for a refused weight, NaN for one to skip, and otherwise the number
  // to compare.
  spec.read = [weight, nan](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
    switch (weight_fault(attrs, weight)) {
      case WeightFault::Unusable:
        return std::nullopt;
      case WeightFault::NaN:
        if (nan == SpanningNan::Refuse) return std::nullopt;
        // Under Skip the NaN is passed on for spec.skip_nan to act on. Under AsOne it competes as
        // 1.0, so for a minimum it counts as lighter than a parallel edge of 2.0.
        return nan == SpanningNan::Skip ? std::nan("") : 1.0;
      case WeightFault::None:
        break;
    }
    // Here the weight is either missing, which reads as 1.0, or a number that weight_fault has
    // accepted.
    const qvx::runtime::CgseValue* v = attrs != nullptr ? attrs->get(weight) : nullptr;
    if (v == nullptr) return 1.0;
    return qvx::runtime::number_of_value(*v).value_or(1.0);
  };
  return spec;
}

// The first refused weight in edge order raises; NaN only when it is not to be ignored.
void check_edge_weights(const GraphRef& g, const qvx_classes::Graph& p, std::string_view weight, bool ignore_nan) {
  // One pass over the edge store in storage order first: only a graph with a refused weight pays
  // for the walk in edge order that finds the edge to name.
  const auto& edges = p.edge_store();
  // The scan stops at the first refused weight but cannot name it: storage order may differ from
  // the edge order in which the error is promised.
  bool any = false;
  for (std::size_t i = 0; i < edges.size() && !any; ++i) {
    const WeightFault f = weight_fault(&edges.at_position(i).second, weight);
    any = f == WeightFault::Unusable || (f == WeightFault::NaN && !ignore_nan);
  }
  if (!any) return;
  // With ignore_nan false, an infinite and a NaN weight are equal here: whichever edge comes first
  // in edge order decides the message.
  for (const qvx_classes::EdgeTriple& e : p.edges_ordered()) {
    const WeightFault f = weight_fault(e.attrs, weight);
    if (f == WeightFault::Unusable)
      refuse_edge(g, e.u, e.v, "Infinite or non-numeric edge weight.");
    if (f == WeightFault::NaN && !ignore_nan) refuse_edge(g, e.u, e.v, "NaN found as an edge weight.");
  }
}

void raise_partition_nan(const GraphRef& g, std::string_view u, std::string_view v) {
  PyGraph* s = g.graph_state();
  if (s == nullptr) qvx::internal_failure("the partition kernels read a Graph");
  py::Ref pu = s->py_node_key(u);
  py::Ref pv = s->py_node_key(v);
  const auto pos = s->inner.edge_position(u, v);
  // An edge may have no live dict, and is then shown with {}. The copy also keeps the printed dict
  // apart from the graph's own while repr calls run Python code.
  PyObject* live = pos ? s->edge_dicts.at(*pos) : nullptr;
  py::Ref d = live != nullptr ? py::checked(PyDict_Copy(live)) : py::checked(PyDict_New());
  qvx::value_error("NaN found as an edge weight. Edge (" + py::repr_of(pu.get()) + ", " + py::repr_of(pv.get()) + ", " +
                   py::repr_of(d.get()) + ")");
}

// Positions in `p` are used to index src->edge_dicts, so when g holds a Graph state, p must share
// that state's edge positions. Each forest edge takes one of two routes: the stored map alone, or
// a dict copy plus a map derived from it.
py::Ref spanning_tree_graph(GraphRef& g, const qvx_classes::Graph& p, const algo::SpanningForest& forest,
                            std::string_view weight) {
  auto state = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(p.mode()));
  PyGraph* src = g.graph_state();
  // lazy_int_node_stop travels together with the display entries copied below. A node without an
  // entry in the source's map gets none here either, so the new state starts from the same pair.
  if (src != nullptr) state->lazy_int_node_stop = src->lazy_int_node_stop;
  for (std::string_view key : p.nodes()) {
    state->inner.add_node(key, {});
    if (src != nullptr) {
      auto it = src->node_key_map.find(key);
      if (it != src->node_key_map.end()) put_display(state->node_key_map, key, py::Ref::borrow(it->second.get()));
    } else {
      put_display(state->node_key_map, key, g.node_display(key));
    }
  }
  bool fast = false;
  if (src != nullptr) {
    // The watch is drained before edges_dirty is read, so the flag is not tested while edits still
    // wait there. If it is set, the stored maps may lag behind the dicts and every edge takes the
    // dict route.
    src->drain_edge_attr_watch();
    fast = !src->edges_dirty.load();
  }
  for (const algo::SpanningEdge& e : forest.edges) {
    if (fast) {
      const auto pos = p.edge_position(e.u, e.v);
      const qvx::runtime::AttrMap* stored = p.edge_attrs(e.u, e.v);
      if (pos && stored != nullptr) {
        PyObject* live = src->edge_dicts.at(*pos);
        // An edge with no dict, or with just {'weight': 2.5}, is copied as a map without creating
        // a Python dict. One holding {'weight': 2.5, 'color': 'red'} goes on to the slower route,
        // which keeps its objects.
        if (live == nullptr || is_plain_weight_dict(live, weight)) {
          state->inner.add_edge(e.u, e.v, *stored);
          continue;
        }
      }
    }
    // The map and the new dict both come from this one dict, so they agree. Without a dict the
    // edge gets an empty map and no mirror.
    py::Ref d = g.edge_attrs_py(e.u, e.v);
    state->inner.add_edge(e.u, e.v, d ? py_dict_to_attr_map(d.get()) : qvx::runtime::AttrMap{});
    if (d) mirror_edge_dict(*state, e.u, e.v, d.get());
  }
  return new_graph_object(graph_type(), std::move(state));
}

py::Ref tree_graph_from_edges(GraphRef& source, const std::vector<std::pair<std::string, std::string>>& edges) {
  PyGraph* src = source.graph_state();
  if (src == nullptr) qvx::internal_failure("tree graphs are built from a Graph");
  const qvx_classes::Graph& s = src->inner;
  // Cloned a second time before anything is inserted. The state's own clone serves during the
  // build, and this one replaces it at the end.
  qvx::runtime::RuntimePolicy policy = s.runtime_policy().clone();
  auto state = std::make_unique<PyGraph>(s.runtime_policy().clone());
  if (src->graph_attrs) state->graph_attrs = py::checked(PyDict_Copy(src->graph_attrs.get()));
  for (std::string_view key : s.nodes()) {
    put_display(state->node_key_map, key, src->py_node_key(key));
    const auto slot = src->slot_of(key);
    PyObject* live = slot ? src->node_dicts.at(*slot) : nullptr;
    if (live != nullptr) {
      // One copy serves both views: the store's map is derived from it and it becomes the new
      // node's dict, so later edits to the source's dict items do not reach the tree.
      py::Ref copy = py::checked(PyDict_Copy(live));
      state->inner.add_node(key, py_dict_to_attr_map(copy.get()));
      if (auto ns = state->slot_of(key)) py::Ref old = state->node_dicts.put(*ns, copy.get());
    } else {
      // No live dict means the stored map is the only record of the attributes, so it is copied
      // and no dict is made.
      const qvx::runtime::AttrMap* stored = s.node_attrs(key);
      state->inner.add_node(key, stored != nullptr ? *stored : qvx::runtime::AttrMap{});
    }
  }
  for (const auto& [u, v] : edges) {
    // The keys must be spelled as in the source store. The lookup gives the source's slot, while
    // mirror_edge_dict finds the slot in the new graph, and the two generally differ.
    const auto pos = s.edge_position(u, v);
    PyObject* live = pos ? src->edge_dicts.at(*pos) : nullptr;
    if (live != nullptr) {
      py::Ref d = py::checked(PyDict_Copy(live));
      state->inner.add_edge(u, v, py_dict_to_attr_map(d.get()));
      mirror_edge_dict(*state, u, v, d.get());
    } else {
      const qvx::runtime::AttrMap* stored = s.edge_attrs(u, v);
      state->inner.add_edge(u, v, stored != nullptr ? *stored : qvx::runtime::AttrMap{});
    }
  }
  // Puts the policy from entry in place of the one that took part in the inserts above, so
  // building the tree does not show in it.
  state->inner.set_runtime_policy(std::move(policy));
  return new_graph_object(graph_type(), std::move(state));
}

namespace {

// The iterators' result graphs, written once over the binding state: `src` is g's own state, `find`
// gives g's dict of an edge in the direction the result holds it.
template <class State, class FindEdge>
std::unique_ptr<State> iterator_graph_state(GraphRef& g, State* src, const std::vector<std::string>& names,
                                            const std::vector<py::Ref>& held,
                                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
                                            FindEdge&& find) {
  // Unlike tree_graph_from_edges, the policy cloned here is not replaced at the end, so it stays
  // the one the inserts below ran under.
  auto state = std::make_unique<State>(src->inner.runtime_policy().clone());
  if (src->graph_attrs) state->graph_attrs = py::checked(PyDict_Copy(src->graph_attrs.get()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& key = names[i];
    // The source can change between two yields. A node it has lost is shown by the object in held,
    // matched by index, and any other node by g's current object.
    const bool gone = !g.has_node_key(key) && i < held.size();
    put_display(state->node_key_map, key, gone ? py::Ref::borrow(held[i].get()) : g.node_display(key));
    py::Ref live = g.node_attrs_py(key);
    py::Ref copy = live ? py::checked(PyDict_Copy(live.get())) : py::checked(PyDict_New());
    state->inner.add_node(key, py_dict_to_attr_map(copy.get()));
    if (auto slot = state->slot_of(key)) py::Ref old = state->node_dicts.put(*slot, copy.get());
  }
  for (const auto& [a, b] : edges) {
    // Edges are index pairs into names: with names a, b, c the pair (0, 2) is the edge from a to
    // c. The checked at() throws on an index out of range.
    const std::string &u = names.at(a), &v = names.at(b);
    py::Ref d = new_edge_attr_dict(state->edge_attr_watch);
    if (py::Ref live = find(u, v))
      if (PyDict_Update(d.get(), live.get()) < 0) py::throw_already_set();
    // A refusal throws: a yielded graph never lacks one of its edges.
    state->inner.add_edge(u, v, py_dict_to_attr_map(d.get()));
    const auto pos = state->inner.edge_position(u, v);
    if (!pos) qvx::internal_failure("an added edge is in the store");
    py::Ref old = state->edge_dicts.put(*pos, d.get());
  }
  return state;
}

}  // namespace

py::Ref tree_graph_for_iterator(GraphRef& g, const std::vector<std::string>& names, const std::vector<py::Ref>& held,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  PyGraph* src = g.graph_state();
  if (src == nullptr) qvx::internal_failure("the iterator's trees are built from a Graph");
  // The source is undirected, so the lookup needs no care about which end comes first.
  auto find = [&](std::string_view u, std::string_view v) { return g.edge_attrs_py(u, v); };
  return new_graph_object(graph_type(), iterator_graph_state(g, src, names, held, edges, find));
}

py::Ref arborescence_graph_for_iterator(GraphRef& g, const std::vector<std::string>& names,
                                        const std::vector<py::Ref>& held,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  PyDiGraph* src = g.digraph_state();
  if (src == nullptr) qvx::internal_failure("the iterator's arborescences are built from a DiGraph");
  // By direction only: an edge g now holds the other way round lends no dict.
  auto find = [&](std::string_view u, std::string_view v) { return g.edge_attrs_py_found(u, v); };
  return new_digraph_object(digraph_type(), iterator_graph_state(g, src, names, held, edges, find));
}

}  // namespace qvx::python
