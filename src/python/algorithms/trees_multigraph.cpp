// `multigraph_minimum_spanning_tree`: Kruskal over a MultiGraph's keyed parallel edges, returned as
// a new MultiGraph that keeps the chosen edges' keys, key objects and dicts. It serves one shape
// only and answers `None` for the rest (another class, row display overrides, a weight that is not
// a plain number), so that the package's Python layer takes its own path. Everything after the
// attribute sync runs with the interpreter lock held: it reads and writes Python objects throughout.

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "classes/multigraph_store.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/types.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Builds the forest in one pass: each edge becomes a record with a numeric weight, the records are
// sorted, and one is accepted whenever a union-find says its ends are still apart. The accepted
// records then drive a copy into a fresh MultiGraph, which first receives the graph attributes and
// the nodes in stored order, so nodes without a kept edge survive. The binding function only
// parses arguments and hands the work to a callback of the weighted entry. The answers of None are
// given before the copy starts, so no half-built graph is left behind.
const py::Signature kMultiSig("multigraph_minimum_spanning_tree", {{"g", true}, {"weight"}});

// Missing 1.0, a boolean 1.0 / 0.0, an integer or a finite float as itself; none for anything else.
std::optional<double> plain_weight(const qvx::runtime::AttrMap* attrs, std::string_view name) {
  if (attrs == nullptr) return 1.0;
  const qvx::runtime::CgseValue* v = attrs->get(name);
  if (v == nullptr) return 1.0;
  double x = 0.0;
  // A boolean is tested before an integer, so True counts as 1.0 and False as 0.0 whatever is_int
  // says of booleans.
  if (v->is_bool()) return v->as_bool() ? 1.0 : 0.0;
  if (v->is_int()) return static_cast<double>(v->as_int());
  if (!v->is_float()) return std::nullopt;
  x = v->as_float();
  // NaN compares unequal to every weight and less than none, which would break the strict order
  // the sort relies on. One such weight makes the whole call answer None.
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// An edge prepared for sorting. iu and iv are indices into the ordered node list and double as
// union-find slots; position is the edge's place in the stored order.
struct Record {
  qvx_classes::MultiNamedEdge edge;
  std::uint64_t iu, iv;
  double weight;
  std::uint64_t position;
};

py::Ref minimum_tree(PyMultiGraph& s, std::string_view weight) {
  if (!s.row_overrides_empty()) return py::Ref::borrow(Py_None);
  const qvx_classes::MultiGraph& store = s.inner;
  const std::vector<std::string_view> names = store.nodes_ordered();
  std::unordered_map<std::string_view, std::uint64_t> index;
  index.reserve(names.size());
  for (std::uint64_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  std::vector<Record> records;
  for (const qvx_classes::MultiNamedEdge& e : store.edges_ordered()) {
    const std::optional<double> w = plain_weight(e.attrs, weight);
    if (!w) return py::Ref::borrow(Py_None);
    // The size is read before the record is added, so the first edge gets position 0 and the next
    // one 1.
    records.push_back({e, index.at(e.u), index.at(e.v), *w, records.size()});
  }
  // Equal weights fall back to position, which makes the result repeatable although std::sort is
  // not stable: weights 2, 1, 1 at positions 0, 1, 2 are visited as 1, 2, 0.
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.position < b.position;
  });
  std::vector<std::uint64_t> parent(names.size());
  std::vector<std::uint8_t> rank(names.size(), 0);
  for (std::uint64_t i = 0; i < parent.size(); ++i) parent[i] = i;
  // Finds the root first, then walks the same path again and points its nodes straight at that
  // root. With 4 under 3, 3 under 2 and 2 under root 1, find(4) returns 1 and leaves both 4 and 3
  // directly under 1.
  auto find = [&](std::uint64_t x) {
    std::uint64_t r = x;
    while (parent[r] != r) r = parent[r];
    while (parent[x] != r) x = std::exchange(parent[x], r);
    return r;
  };
  // These pointers lead into records, which must not grow or be reordered from here on.
  std::vector<const Record*> kept;
  for (const Record& r : records) {
    const std::uint64_t ru = find(r.iu), rv = find(r.iv);
    // A self-loop has the same root at both ends, and a later parallel edge finds its ends already
    // joined, so both are dropped like an edge that closes a longer cycle.
    if (ru == rv) continue;
    // The root of lower rank goes under the other, which keeps the trees shallow. Rank rises only
    // when equals meet: 1 and 1 give 2, while 2 and 1 stay at 2. The bound of 255 keeps the
    // one-byte counter from wrapping to 0.
    if (rank[ru] < rank[rv]) {
      parent[ru] = rv;
    } else {
      parent[rv] = ru;
      if (rank[ru] == rank[rv] && rank[ru] < 255) ++rank[ru];
    }
    kept.push_back(&r);
  }

  auto out = std::make_unique<PyMultiGraph>(qvx::runtime::RuntimePolicy(store.mode()));
  if (s.graph_attrs) out->graph_attrs = py::checked(PyDict_Copy(s.graph_attrs.get()));
  for (std::string_view key : names) {
    const qvx::runtime::AttrMap* attrs = store.node_attrs(key);
    out->inner.add_node(key, attrs != nullptr ? *attrs : qvx::runtime::AttrMap{});
    auto shown = s.node_key_map.find(key);
    if (shown != s.node_key_map.end()) {
      auto [it, fresh] = out->node_key_map.try_emplace(key, py::Ref());
      it->second = py::Ref::borrow(shown->second.get());
    }
    // The copy is shallow: the new node gets its own dict, but values such as lists stay shared
    // with the source. The slot is looked up anew in the new graph instead of being carried over.
    const auto slot = s.slot_of(key);
    if (PyObject* live = slot ? s.node_dicts.at(*slot) : nullptr) {
      py::Ref copy = py::checked(PyDict_Copy(live));
      if (auto ns = out->slot_of(key)) py::Ref old = out->node_dicts.put(*ns, copy.get());
    }
  }
  for (const Record* r : kept) {
    const auto& e = r->edge;
    // The new store answers with the key it filed the edge under. Writes to the new graph use k,
    // while lookups in the source keep using e.key.
    const std::uint64_t k =
        out->store_add_keyed_edge(e.u, e.v, e.key, e.attrs != nullptr ? *e.attrs : qvx::runtime::AttrMap{});
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key))
      out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(e.u, e.v, k)),
                                               edge_attr_dict_from_dict(out->edge_attr_watch, live));
    out->keys.record_edge_py_key(e.u, e.v, k, s.py_edge_key_object(e.u, e.v, e.key).get());
  }
  return new_binding_object(py::type_object(BindingClass<PyMultiGraph>::id), std::move(out));
}

PyObject* multigraph_minimum_spanning_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kMultiSig, args, nargs, kwnames, a);
    const std::string weight(a[1] ? py::arg_str(a[1], "weight") : "weight");
    WeightedCall call;
    call.weight = weight;
    return run_weighted_entry(
               a[0], call, [](GraphRef&) { return [] { return true; }; },
               [&](GraphRef& g, bool&&) -> py::Ref {
                 // The tree is built in this second callback because it touches Python objects;
                 // the first callback returns a step that does nothing.
                 PyMultiGraph* s = g.multigraph_state();
                 if (g.kind() != GraphKind::MultiGraph || s == nullptr) return py::Ref::borrow(Py_None);
                 return minimum_tree(*s, weight);
               })
        .release();
  });
}

PyMethodDef kMultigraphTreeFunctions[] = {
    {"multigraph_minimum_spanning_tree", py::as_cfunction(&multigraph_minimum_spanning_tree),
     METH_FASTCALL | METH_KEYWORDS,
     "multigraph_minimum_spanning_tree(g, weight=\"weight\")\n--\n\nA minimum spanning forest of a MultiGraph over "
     "its keyed edges, as a new MultiGraph; None for a graph of another shape."},
};

const FunctionTableRegistration kRegisterMultigraphTree(kMultigraphTreeFunctions);

}  // namespace

}  // namespace qvx::python
