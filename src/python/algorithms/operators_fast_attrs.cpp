// The products that carry their factors' edge attributes. The strong and tensor products pair two
// values on a diagonal edge, which the store cannot hold: their dicts go straight into the result's
// live edge dicts, marked as the authoritative data. The cartesian, lexicographic and corona
// products copy one factor edge's map per product edge, natively. Each serves only factors whose
// stores hold every edge attribute as Python sees it, and returns None otherwise.

#include <Python.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/operators/fast_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/operators_fast.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

using algo::ProductKind;
using qvx::runtime::AttrMap;

namespace {

PyObject* none() { Py_RETURN_NONE; }

// Whether a live edge dict holds exactly what the store holds for its edge: the same names in
// the same order, each value of the same kind and the same value (a float by its bits). Runs no
// Python code.
bool live_dict_is_stored_map(PyObject* d, const AttrMap& m) {
  if (!PyDict_Check(d) || static_cast<std::size_t>(PyDict_GET_SIZE(d)) != m.size()) return false;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  const AttrMap::Entry* e = m.begin();
  while (PyDict_Next(d, &pos, &k, &v)) {
    if (!PyUnicode_CheckExact(k)) return false;
    Py_ssize_t n = 0;
    const char* text = PyUnicode_AsUTF8AndSize(k, &n);
    if (text == nullptr) {
      PyErr_Clear();
      return false;
    }
    if (e->key() != std::string_view(text, static_cast<std::size_t>(n))) return false;
    const auto& stored = e->value();
    if (stored.is_bool()) {
      if (!PyBool_Check(v) || (v == Py_True) != stored.as_bool()) return false;
    } else if (stored.is_int()) {
      if (!PyLong_CheckExact(v)) return false;
      int overflow = 0;
      const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
      if (overflow != 0 || x != stored.as_int()) return false;
    } else if (stored.is_float()) {
      if (!PyFloat_CheckExact(v)) return false;
      const double a = PyFloat_AS_DOUBLE(v), b = stored.as_float();
      if (std::memcmp(&a, &b, sizeof a) != 0) return false;
    } else {
      return false;
    }
    ++e;
  }
  return true;
}

// Whether the store holds every edge attribute as Python sees it: no live dict was ever handed
// out; or every stored value is a bool or a number and, after the watch was drained, either no
// dict was marked written or every live dict still holds exactly its edge's stored map (a dict
// handed out and marked dirty without a write changes nothing).
template <class State>
bool edge_mirror_is_store_faithful(State& s) {
  if (s.edge_dicts.empty()) return true;
  s.drain_edge_attr_watch();
  for (const auto& e : s.inner.edges_ordered()) {
    if (e.attrs == nullptr) continue;
    for (const auto& entry : *e.attrs) {
      const auto& v = entry.value();
      if (!v.is_bool() && !v.is_int() && !v.is_float()) return false;
    }
  }
  if (!s.edges_dirty.load(std::memory_order_acquire)) return true;
  const auto& store = s.inner.edge_store();
  bool same = true;
  s.edge_dicts.for_each([&](std::size_t pos, PyObject* d) {
    same = same && pos < store.size() && live_dict_is_stored_map(d, store.at_position(pos).second);
  });
  return same;
}

// Both Graphs (their states set) or both DiGraphs; false for any other pair.
struct Factors {
  bool directed = false;
};
std::optional<Factors> simple_factors(const GraphRef& g, const GraphRef& h) {
  if (g.kind() == GraphKind::Graph && h.kind() == GraphKind::Graph) return Factors{false};
  if (g.kind() == GraphKind::DiGraph && h.kind() == GraphKind::DiGraph) return Factors{true};
  return std::nullopt;
}

bool faithful(const GraphRef& g) {
  return g.graph_state() ? edge_mirror_is_store_faithful(*g.graph_state())
                         : edge_mirror_is_store_faithful(*g.digraph_state());
}

// The one attribute name over both factors' edges, none, or nullopt-with-flag for two or more.
struct NameOption {
  bool several = false;
  std::optional<std::string> name;
};
template <class Store>
void collect_names(const Store& s, std::unordered_set<std::string>& names) {
  for (const auto& e : s.edges_ordered()) {
    if (e.attrs == nullptr) continue;
    for (const auto& entry : *e.attrs) {
      names.emplace(entry.key());
      if (names.size() > 1) return;
    }
  }
}
NameOption attribute_name(const GraphRef& g, const GraphRef& h) {
  std::unordered_set<std::string> names;
  auto collect = [&](const GraphRef& x) {
    if (x.graph_store()) collect_names(*x.graph_store(), names);
    else collect_names(*x.digraph_store(), names);
  };
  collect(g);
  if (names.size() < 2) collect(h);
  NameOption out;
  out.several = names.size() > 1;
  if (names.size() == 1) out.name = *names.begin();
  return out;
}

// The dicts the strong and tensor passes attach, all of the result's edge-dict class.
class DictMaker {
 public:
  DictMaker(WatchCell& watch, const std::optional<std::string>& name) : watch_(watch) {
    if (name)
      name_ = py::checked(PyUnicode_FromStringAndSize(name->data(), static_cast<Py_ssize_t>(name->size())));
  }
  // One factor edge's value under the name, if it has one.
  py::Ref single(const AttrMap* m) const {
    py::Ref d = new_edge_attr_dict(watch_);
    if (const auto* v = value(m)) set(d, cgse_value_to_py(*v));
    return d;
  }
  // (g's value or None, h's value or None), unless neither has one.
  py::Ref paired(const AttrMap* a, const AttrMap* b) const {
    py::Ref d = new_edge_attr_dict(watch_);
    const auto *va = value(a), *vb = value(b);
    if (va == nullptr && vb == nullptr) return d;
    py::Ref x = va ? cgse_value_to_py(*va) : py::Ref::borrow(Py_None);
    py::Ref y = vb ? cgse_value_to_py(*vb) : py::Ref::borrow(Py_None);
    set(d, py::checked(PyTuple_Pack(2, x.get(), y.get())));
    return d;
  }

 private:
  const qvx::runtime::CgseValue* value(const AttrMap* m) const {
    return (name_ && m != nullptr) ? m->get(std::string_view(PyUnicode_AsUTF8(name_.get()))) : nullptr;
  }
  void set(const py::Ref& d, py::Ref v) const {
    if (PyDict_SetItem(d.get(), name_.get(), v.get()) < 0) py::throw_already_set();
  }
  WatchCell& watch_;
  py::Ref name_;
};

template <class State>
class DictPasses {
 public:
  DictPasses(State& r, const operators::ShownNodes& nodes, const std::optional<std::string>& name)
      : r_(r),
        names_(nodes.names),
        make_(r.edge_attr_watch, name),
        by_position_(r.inner.node_table().live_count() == nodes.names.size()) {
    r_.edge_dicts.reserve(r_.inner.edge_count());
  }
  // The dict of the result's edge between product positions p and q, replacing an earlier one.
  void put(std::uint64_t p, std::uint64_t q, py::Ref d) {
    if (p >= names_.size() || q >= names_.size()) qvx::internal_failure("index out of bounds");
    // Unless names repeated, product position p is the result's dense index p.
    auto pos = by_position_ ? r_.inner.edge_position_dense(p, q) : r_.inner.edge_position(names_[p], names_[q]);
    if (!pos) qvx::internal_failure("a product edge is in the store");
    py::Ref old = r_.edge_dicts.put(*pos, d.get());
  }
  const DictMaker& make() const { return make_; }

 private:
  State& r_;
  const std::vector<std::string>& names_;
  DictMaker make_;
  bool by_position_;
};

template <class Store>
std::vector<const AttrMap*> maps_of(const Store& s, const algo::IndexPairs& edges) {
  std::vector<const AttrMap*> out;
  out.reserve(edges.size());
  for (const auto& [a, b] : edges) out.push_back(s.edge_attrs_at_positions(a, b));
  return out;
}

// The strong product's copies of h (each with h's edge dict) and layers of g (each with g's), before
// the paired edges.
template <class Passes>
void strong_layers(Passes& out, std::uint64_t ng, std::uint64_t nh, const algo::IndexPairs& eg,
                   const algo::IndexPairs& eh, const std::vector<const AttrMap*>& mg,
                   const std::vector<const AttrMap*>& mh) {
  for (std::uint64_t i = 0; i < ng; ++i)
    for (std::size_t e = 0; e < eh.size(); ++e)
      out.put(i * nh + eh[e].first, i * nh + eh[e].second, out.make().single(mh[e]));
  for (std::size_t e = 0; e < eg.size(); ++e)
    for (std::uint64_t j = 0; j < nh; ++j)
      out.put(eg[e].first * nh + j, eg[e].second * nh + j, out.make().single(mg[e]));
}

void undirected_passes(DictPasses<PyGraph>& out, const qvx_classes::Graph& g, const qvx_classes::Graph& h,
                       ProductKind kind) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const algo::IndexPairs eg = algo::row_edge_pairs(g), eh = algo::row_edge_pairs(h);
  const std::vector<const AttrMap*> mg = maps_of(g, eg), mh = maps_of(h, eh);
  if (kind == ProductKind::Strong) strong_layers(out, ng, nh, eg, eh, mg, mh);
  for (std::size_t e = 0; e < eg.size(); ++e)
    for (std::size_t f = 0; f < eh.size(); ++f) {
      const auto [i, l] = eg[e];
      const auto [j, k] = eh[f];
      out.put(i * nh + j, l * nh + k, out.make().paired(mg[e], mh[f]));
      out.put(l * nh + j, i * nh + k, out.make().paired(mg[e], mh[f]));
    }
}

void directed_passes(DictPasses<PyDiGraph>& out, const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h,
                     ProductKind kind) {
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  const algo::IndexPairs eg = algo::row_arc_pairs(g), eh = algo::row_arc_pairs(h);
  const std::vector<const AttrMap*> mg = maps_of(g, eg), mh = maps_of(h, eh);
  if (kind == ProductKind::Strong) strong_layers(out, ng, nh, eg, eh, mg, mh);
  // For each arc (i, l) of g, each arc (j, k) of h: node-major on both sides.
  for (std::size_t e = 0; e < eg.size(); ++e)
    for (std::size_t f = 0; f < eh.size(); ++f)
      out.put(eg[e].first * nh + eh[f].first, eg[e].second * nh + eh[f].second, out.make().paired(mg[e], mh[f]));
}

PyObject* paired_entry(const py::Signature& sig, ProductKind kind, const char* word, PyObject* const* args,
                       Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    const std::optional<Factors> f = simple_factors(g, h);
    if (!f || !faithful(g) || !faithful(h)) return none();
    const NameOption name = attribute_name(g, h);
    if (name.several) return none();
    operators::ProductStructure st = operators::product_structure(g, h, kind);
    if (!st.object) return none();
    py::GcPause pause;  // one dict per product edge, none of them garbage
    if (!f->directed) {
      if (!is_graph(st.object.get())) qvx::type_error(std::string(word) + " structure is not a Graph");
      with_exclusive_borrow(as_graph(st.object.get()), [&](PyGraph& r) {
        DictPasses<PyGraph> passes(r, st.nodes, name.name);
        undirected_passes(passes, *g.graph_store(), *h.graph_store(), kind);
        r.mark_mirror_dirty();
      });
    } else {
      if (!is_digraph(st.object.get())) qvx::type_error(std::string(word) + " structure is not a DiGraph");
      with_exclusive_borrow(as_digraph(st.object.get()), [&](PyDiGraph& r) {
        DictPasses<PyDiGraph> passes(r, st.nodes, name.name);
        directed_passes(passes, *g.digraph_store(), *h.digraph_store(), kind);
        r.mark_mirror_dirty();
      });
    }
    return st.object.release();
  });
}

const py::Signature kStrongAttrsSig("strong_product_edge_attrs_fast", {{"g", true}, {"h", true}});
const py::Signature kTensorAttrsSig("tensor_product_edge_attrs_fast", {{"g", true}, {"h", true}});
const py::Signature kCartesianAttrsSig("cartesian_product_edge_attrs_fast", {{"g", true}, {"h", true}});
const py::Signature kLexAttrsSig("lexicographic_product_edge_attrs_fast", {{"g", true}, {"h", true}});
const py::Signature kCoronaAttrsSig("corona_product_edge_attrs_fast", {{"g", true}, {"h", true}});

PyObject* strong_product_edge_attrs_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return paired_entry(kStrongAttrsSig, ProductKind::Strong, "strong", args, nargs, kwnames);
}
PyObject* tensor_product_edge_attrs_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return paired_entry(kTensorAttrsSig, ProductKind::Tensor, "tensor", args, nargs, kwnames);
}

// Cartesian and lexicographic: one copied map per product edge, built natively.
PyObject* copied_entry(const py::Signature& sig, ProductKind kind, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    const std::optional<Factors> f = simple_factors(g, h);
    if (!f || !faithful(g) || !faithful(h)) return none();
    if (f->directed) {
      const qvx_classes::DiGraph& gs = *g.digraph_store();
      const qvx_classes::DiGraph& hs = *h.digraph_store();
      const operators::ShownNodes nodes =
          operators::product_node_table(operators::pair_members(g, gs), operators::pair_members(h, hs), true);
      return operators::assembled_digraph(gs, nodes, algo::product_attr_edges(gs, hs, kind)).release();
    }
    const qvx_classes::Graph& gs = *g.graph_store();
    const qvx_classes::Graph& hs = *h.graph_store();
    const operators::ShownNodes nodes =
        operators::product_node_table(operators::pair_members(g, gs), operators::pair_members(h, hs), true);
    return operators::assembled_graph(gs, nodes, algo::product_attr_edges(gs, hs, kind)).release();
  });
}

PyObject* cartesian_product_edge_attrs_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return copied_entry(kCartesianAttrsSig, ProductKind::Cartesian, args, nargs, kwnames);
}
PyObject* lexicographic_product_edge_attrs_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  return copied_entry(kLexAttrsSig, ProductKind::Lexicographic, args, nargs, kwnames);
}

PyObject* corona_product_edge_attrs_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCoronaAttrsSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    GraphRef h = extract_graph_ref(a[1]);
    if (g.kind() != GraphKind::Graph || h.kind() != GraphKind::Graph) return none();
    // Only h's attributes are carried; a dict it handed out may hold what its store lacks.
    if (!h.graph_state()->edge_dicts.empty()) return none();
    const qvx_classes::Graph& gs = *g.graph_store();
    const qvx_classes::Graph& hs = *h.graph_store();
    const operators::ShownNodes nodes = operators::corona_nodes(g, gs, h, hs);
    return operators::assembled_graph(gs, nodes, algo::corona_attr_edges(gs, hs)).release();
  });
}

PyMethodDef kOperatorAttrFunctions[] = {
    {"cartesian_product_edge_attrs_fast", py::as_cfunction(&cartesian_product_edge_attrs_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "cartesian_product_edge_attrs_fast(g, h)\n--\n\nThe cartesian product with each edge's inherited attributes, "
     "or None."},
    {"lexicographic_product_edge_attrs_fast", py::as_cfunction(&lexicographic_product_edge_attrs_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "lexicographic_product_edge_attrs_fast(g, h)\n--\n\nThe lexicographic product with each edge's inherited "
     "attributes, or None."},
    {"tensor_product_edge_attrs_fast", py::as_cfunction(&tensor_product_edge_attrs_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "tensor_product_edge_attrs_fast(g, h)\n--\n\nThe tensor product with paired edge attributes, or None."},
    {"strong_product_edge_attrs_fast", py::as_cfunction(&strong_product_edge_attrs_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "strong_product_edge_attrs_fast(g, h)\n--\n\nThe strong product with inherited and paired edge attributes, or "
     "None."},
    {"corona_product_edge_attrs_fast", py::as_cfunction(&corona_product_edge_attrs_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "corona_product_edge_attrs_fast(g, h)\n--\n\nThe corona product with h's edge attributes on its copies, or "
     "None."},
};

const FunctionTableRegistration kRegisterOperatorAttrs(kOperatorAttrFunctions);

}  // namespace

}  // namespace qvx::python
