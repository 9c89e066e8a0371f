// The coordinate-list exports of MultiGraph and MultiDiGraph: one entry per keyed edge (a
// MultiGraph's mirrored too, a self-loop once), in the multigraph edge order, for the Python layer to
// sum into a matrix; and the non-finite weight scan it asks first. Simple graphs answer None.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "algorithms/shortest_paths/weight_scans.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/exports_common.hpp"
#include "python/algorithms/live_weights.hpp"
#include "python/algorithms/multi_live_reader.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::python {

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

// Three parallel columns: entry i is rows[i], cols[i], data[i]. push_edge extends all three
// together, which keeps them the same length.
struct Entries {
  std::vector<std::uint64_t> rows, cols;
  std::vector<double> data;
  explicit Entries(std::size_t n) {
    rows.reserve(n);
    cols.reserve(n);
    data.reserve(n);
  }
  // An undirected edge (0, 1) of weight 2.5 becomes (0, 1, 2.5) and (1, 0, 2.5). A self-loop (2,
  // 2) gets one entry, since a mirror would double it on the diagonal once entries are summed.
  // Parallel edges stay separate entries.
  void push_edge(bool directed, std::uint64_t a, std::uint64_t b, double w) {
    rows.push_back(a);
    cols.push_back(b);
    data.push_back(w);
    if (!directed && a != b) {
      rows.push_back(b);
      cols.push_back(a);
      data.push_back(w);
    }
  }
  PyObject* result() const {
    const py::Ref r = index_list(rows), c = index_list(cols), d = float_list(data);
    return py::checked(PyTuple_Pack(3, r.get(), c.get(), d.get())).release();
  }
};

template <class State>
constexpr bool kDirected = std::is_same_v<State, PyMultiDiGraph>;

// Walks the multigraph edge order; `pos` maps a name to a position (none: the edge is skipped), and
// `weigh(u, v, k, attrs)` gives the weight or none, which makes the export answer None.
template <class State, class Pos, class Weigh>
PyObject* walk_entries(const State& s, Pos&& pos, Weigh&& weigh) {
  constexpr bool directed = kDirected<State>;
  // An upper bound, so the pushes need no reallocation; undirected self-loops and skipped edges
  // only leave room unused.
  Entries out(directed ? s.inner.edge_count() : 2 * s.inner.edge_count());
  for (const auto& e : s.inner.edges_ordered()) {
    // Positions are looked up before the weight, so an edge with an end outside the node list is
    // dropped without its weight being read and cannot turn the answer into None.
    const auto pu = pos(e.u);
    if (!pu) continue;
    const auto pv = pos(e.v);
    if (!pv) continue;
    const std::optional<double> w = weigh(e.u, e.v, e.key, e.attrs);
    // One refused weight discards everything gathered so far; no partial lists come back.
    if (!w) Py_RETURN_NONE;
    out.push_edge(directed, *pu, *pv, *w);
  }
  return out.result();
}

// Positions in the store's node order.
class NodeOrder {
 public:
  // The keys view the store's own name text rather than copies, so this object must not be used
  // after the store's nodes change.
  explicit NodeOrder(const std::vector<std::string_view>& names) {
    at_.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) at_.emplace(names[i], i);
  }
  std::optional<std::uint64_t> operator()(std::string_view name) const {
    const auto it = at_.find(name);
    if (it == at_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string_view, std::uint64_t> at_;
};

// The coercing rule: numbers and float text as they are, anything else the default.
double coerced(const AttrMap* attrs, std::optional<std::string_view> name, double dflt) {
  // Without a name every edge gets the default, as does an edge that lacks the attribute. No
  // finiteness test is made here, unlike in the checked members.
  if (!name || attrs == nullptr) return dflt;
  const CgseValue* v = attrs->get(*name);
  if (v == nullptr) return dflt;
  return qvx::runtime::number_of_value(*v).value_or(dflt);
}

// Turns a refused weight into the empty optional that walk_entries and default_order_arrays answer
// with None; other kinds pass their value on.
std::optional<double> unless_refused(const ResolvedWeight& r) {
  if (r.kind == WeightKind::Refused) return std::nullopt;
  return r.w;
}

// None means "no weight attribute". Otherwise the view points into the str's own text, so it is
// good only while the call's arguments are alive.
std::optional<std::string_view> optional_name(PyObject* o, const char* param) {
  if (o == Py_None) return std::nullopt;
  return py::arg_str(o, param);
}

// ---- adjacency_arrays_multigraph ----

template <class State>
PyObject* coerced_arrays(const State& s, PyObject* nodelist, std::optional<std::string_view> name, double dflt) {
  // This lambda always yields a value, so the coercing export does not answer None for a
  // multigraph, whatever its weights are.
  auto weigh = [&](std::string_view, std::string_view, std::uint64_t, const AttrMap* attrs) {
    return std::optional<double>(coerced(attrs, name, dflt));
  };
  if constexpr (!kDirected<State>) {
    // The node list the Python layer passes is most often the node order itself: then the store's
    // dense walk gives the positions without hashing any endpoint.
    std::vector<std::string> keys;
    // Iterating may run Python code, so the list is read to its end before the views of the
    // store's names are taken below.
    py::Ref it = py::checked(PyObject_GetIter(nodelist));
    while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) keys.push_back(node_key_to_string(item.get()));
    // PyIter_Next returns null both at the end and on an error. Without this check a failed
    // iteration would pass as a shorter node list.
    if (PyErr_Occurred()) py::throw_already_set();
    const std::vector<std::string_view> order = s.inner.nodes_ordered();
    // Length and the name at each index must agree: against node order a, b, c the list [a, b, c]
    // takes the dense walk, while [a, c, b], a subset or a list with repeats goes through the map.
    bool same = keys.size() == order.size();
    for (std::size_t i = 0; same && i < keys.size(); ++i) same = keys[i] == order[i];
    if (same) {
      Entries out(2 * s.inner.edge_count());
      // e.u and e.v are already node-order positions, which fit the caller's list only because it
      // was just found equal to that order.
      for (const auto& e : s.inner.adjacency_arrays()) out.push_edge(false, e.u, e.v, coerced(e.attrs, name, dflt));
      return out.result();
    }
    // The map's keys view the strings held in `keys`, so that vector must not change while the map
    // is in use.
    std::unordered_map<std::string_view, std::uint64_t> at;
    at.reserve(keys.size());
    // try_emplace keeps the first index of a repeated node: [a, b, a] maps a to 0 and b to 1, and
    // index 2 gets no entries.
    for (std::size_t i = 0; i < keys.size(); ++i) at.try_emplace(keys[i], i);
    auto pos = [&](std::string_view n) -> std::optional<std::uint64_t> {
      const auto f = at.find(n);
      if (f == at.end()) return std::nullopt;
      return f->second;
    };
    return walk_entries(s, pos, weigh);
  } else {
    // FirstWins asks for the same treatment of repeated nodes as the map in the undirected branch.
    const NodePositions at = NodePositions::build(nodelist, NodePositions::Repeat::FirstWins);
    return walk_entries(s, [&](std::string_view n) { return at.find(n); }, weigh);
  }
}

PyObject* adjacency_arrays_multigraph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_arrays_multigraph",
                                 {{"g", true}, {"nodelist", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto name = optional_name(a[2], "weight_attr");
    const double dflt = py::arg_f64(a[3], "default_weight");
    // Without a weight name no attribute is read, so pushing the edge dicts into the store first
    // would be wasted work.
    GraphRef g = name ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    if (const PyMultiGraph* s = g.multigraph_state()) return coerced_arrays(*s, a[1], name, dflt);
    if (const PyMultiDiGraph* s = g.multidigraph_state()) return coerced_arrays(*s, a[1], name, dflt);
    Py_RETURN_NONE;
  });
}

// ---- the checked members over a node list ----

template <class State>
PyObject* checked_arrays(State& s, const NodePositions& at, std::string_view name, double dflt, bool live) {
  auto pos = [&](std::string_view n) { return at.find(n); };
  // This route sees only the stored attributes, so it depends on checked_entry having synced the
  // edge dicts; `live` must therefore mean the same thing in both functions.
  if (!live)
    return walk_entries(s, pos, [&](std::string_view, std::string_view, std::uint64_t, const AttrMap* attrs) {
      return unless_refused(stored_weight_of(attrs, name, dflt));
    });
  // One reader serves the whole walk. It gets the end names and the key as well as `attrs`,
  // because live dicts are looked up by them.
  const MultiLiveReader<State> read(s, name, dflt, MultiLiveReader<State>::When::Always);
  return walk_entries(s, pos, [&](std::string_view u, std::string_view v, std::uint64_t k, const AttrMap* attrs) {
    return unless_refused(read(u, v, k, attrs));
  });
}

// The shared body of both checked exports. It throws on bad arguments, so it has to run inside
// guarded_object, as both callers arrange.
PyObject* checked_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        bool live) {
  py::Bound<4> a;
  py::bind(sig, args, nargs, kwnames, a);
  const std::string_view name = py::arg_str(a[2], "weight_attr");
  const double dflt = py::arg_f64(a[3], "default_weight");
  // Built before the graph is extracted, so a bad node list ends the call before any sync is done.
  const NodePositions at = NodePositions::build(a[1], NodePositions::Repeat::FirstWins);
  // The live member reads the dicts themselves; the stored one has them pushed first.
  GraphRef g = live ? extract_graph_ref(a[0]) : extract_synced_graph_ref(a[0], AttrSync::Edges);
  if (PyMultiGraph* s = g.multigraph_state()) return checked_arrays(*s, at, name, dflt, live);
  if (PyMultiDiGraph* s = g.multidigraph_state()) return checked_arrays(*s, at, name, dflt, live);
  Py_RETURN_NONE;
}

PyObject* adjacency_arrays_multigraph_finite_checked(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                     PyObject* kwnames) {
  static const py::Signature sig("adjacency_arrays_multigraph_finite_checked",
                                 {{"g", true}, {"nodelist", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&] { return checked_entry(sig, args, nargs, kwnames, false); });
}

PyObject* adjacency_arrays_multigraph_live_finite_checked(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                          PyObject* kwnames) {
  static const py::Signature sig("adjacency_arrays_multigraph_live_finite_checked",
                                 {{"g", true}, {"nodelist", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&] { return checked_entry(sig, args, nargs, kwnames, true); });
}

// ---- node order ----

template <class State>
PyObject* default_order_arrays(State& s, std::string_view name, double dflt) {
  // Nothing on this path syncs the edge dicts into the store, so weights changed there reach the
  // result only through this reader.
  const MultiLiveReader<State> read(s, name, dflt, MultiLiveReader<State>::When::WhileDirty);
  if constexpr (!kDirected<State>) {
    // The store's dense walk: node-order positions without hashing; names only for live lookups.
    const std::vector<std::string_view> names = s.inner.nodes_ordered();
    Entries out(2 * s.inner.edge_count());
    for (const auto& e : s.inner.adjacency_arrays()) {
      // `names` and the walk's positions both follow node order, so e.u and e.v index it directly.
      const std::optional<double> w = unless_refused(read(names[e.u], names[e.v], e.key, e.attrs));
      if (!w) Py_RETURN_NONE;
      out.push_edge(false, e.u, e.v, *w);
    }
    return out.result();
  }
  // This tail stands outside the `if constexpr`, so it is instantiated for MultiGraph too and must
  // compile for both states, though only a MultiDiGraph gets here at run time.
  const NodeOrder pos(s.inner.nodes_ordered());
  return walk_entries(s, pos, [&](std::string_view u, std::string_view v, std::uint64_t k, const AttrMap* attrs) {
    return unless_refused(read(u, v, k, attrs));
  });
}

PyObject* adjacency_arrays_multigraph_default_order_live_finite_checked(PyObject*, PyObject* const* args,
                                                                        Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_arrays_multigraph_default_order_live_finite_checked",
                                 {{"g", true}, {"weight_attr", true}, {"default_weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view name = py::arg_str(a[1], "weight_attr");
    const double dflt = py::arg_f64(a[2], "default_weight");
    GraphRef g = extract_graph_ref(a[0]);
    if (PyMultiGraph* s = g.multigraph_state()) return default_order_arrays(*s, name, dflt);
    if (PyMultiDiGraph* s = g.multidigraph_state()) return default_order_arrays(*s, name, dflt);
    Py_RETURN_NONE;
  });
}

// ---- the scan ----

PyObject* graph_has_nonfinite_edge_weight_multigraph(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                     PyObject* kwnames) {
  static const py::Signature sig("graph_has_nonfinite_edge_weight_multigraph", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view name = py::arg_str(a[1], "weight_attr");
    // The scan reads the store alone, so the edge dicts are pushed into it first, while the GIL is
    // still held.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    // Stays empty when neither multigraph store is present, which keeps "not a multigraph" (None)
    // apart from "no non-finite weight found" (False).
    std::optional<bool> hit;
    if (const auto* s = g.multigraph_store()) {
      // The GIL is given up for this block only and is back before the result object is made. No
      // Python object may be touched between here and the closing brace.
      py::ReleaseGil nogil;
      hit = qvx::algo::scan_nonfinite_edge_weight_multigraph(*s, name);
    } else if (const auto* s = g.multidigraph_store()) {
      py::ReleaseGil nogil;
      hit = qvx::algo::scan_nonfinite_edge_weight_multidigraph(*s, name);
    }
    if (!hit) Py_RETURN_NONE;
    return py_bool(*hit);
  });
}

// The METH_FASTCALL | METH_KEYWORDS flags must match the four-parameter form of these functions:
// as_cfunction hides their real type, so a mismatch would not show at compile time.
PyMethodDef kMultiCooFunctions[] = {
    {"adjacency_arrays_multigraph", py::as_cfunction(&adjacency_arrays_multigraph), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_arrays_multigraph(g, nodelist, weight_attr, default_weight)\n--\n\n"
     "(rows, cols, data), one entry per keyed edge, weights coerced; None for simple graphs."},
    {"adjacency_arrays_multigraph_finite_checked", py::as_cfunction(&adjacency_arrays_multigraph_finite_checked),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_arrays_multigraph_finite_checked(g, nodelist, weight_attr, default_weight)\n--\n\n"
     "As adjacency_arrays_multigraph; None at a weight that is not a finite number."},
    {"adjacency_arrays_multigraph_live_finite_checked",
     py::as_cfunction(&adjacency_arrays_multigraph_live_finite_checked), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_arrays_multigraph_live_finite_checked(g, nodelist, weight_attr, default_weight)\n--\n\n"
     "As the finite-checked member, reading the live edge dicts."},
    {"adjacency_arrays_multigraph_default_order_live_finite_checked",
     py::as_cfunction(&adjacency_arrays_multigraph_default_order_live_finite_checked), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_arrays_multigraph_default_order_live_finite_checked(g, weight_attr, default_weight)\n--\n\n"
     "(rows, cols, data) in node order, live weights, None at a weight that is not a finite number."},
    {"graph_has_nonfinite_edge_weight_multigraph", py::as_cfunction(&graph_has_nonfinite_edge_weight_multigraph),
     METH_FASTCALL | METH_KEYWORDS,
     "graph_has_nonfinite_edge_weight_multigraph(g, weight_attr)\n--\n\n"
     "Whether some stored weight of a multigraph is not a finite number; None for simple graphs."},
};
// Runs during static initialisation, so adding a function takes only a new entry in the table
// above.
const FunctionTableRegistration kRegisterMultiCooFunctions(kMultiCooFunctions);

}  // namespace

}  // namespace qvx::python
