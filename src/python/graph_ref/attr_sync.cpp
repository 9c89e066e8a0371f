#include "python/graph_ref/attr_sync.hpp"

#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/convert/attr_match.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/borrow.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Whether the pending exception is the borrow conflict of a sync method: a RuntimeError (or
// subclass) whose text, qualified type name + ": " + str(), holds "Already borrowed". Leaves the
// exception pending either way. One whose str() itself fails is not the conflict.
bool pending_is_borrow_conflict() {
  if (!PyErr_ExceptionMatches(PyExc_RuntimeError)) return false;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  bool conflict = false;
  if (value != nullptr) {
    py::Ref s = py::Ref::steal(PyObject_Str(value));
    Py_ssize_t n = 0;
    const char* text = s ? PyUnicode_AsUTF8AndSize(s.get(), &n) : nullptr;
    if (text != nullptr) {
      std::string full = py::type_qualname(value);
      full.append(": ").append(text, static_cast<std::size_t>(n));
      conflict = full.find(py::kAlreadyBorrowed) != std::string::npos;
    }
    PyErr_Clear();
  }
  PyErr_Restore(type, value, tb);
  return conflict;
}

// NoMethod when `g` has no callable of that name (a failing lookup included).
enum class Called : std::uint8_t { Done, Busy, NoMethod };

Called call_sync_method(PyObject* g, const char* name) {
  py::Ref method = py::Ref::steal(PyObject_GetAttrString(g, name));
  if (!method) {
    PyErr_Clear();
    return Called::NoMethod;
  }
  if (!PyCallable_Check(method.get())) return Called::NoMethod;
  py::Ref result = py::Ref::steal(PyObject_CallNoArgs(method.get()));
  if (result) return Called::Done;
  if (pending_is_borrow_conflict()) {
    PyErr_Clear();
    return Called::Busy;
  }
  py::rethrow_python_error();
}

SyncOutcome outcome_of(Called c) noexcept { return c == Called::Busy ? SyncOutcome::Busy : SyncOutcome::Done; }

// Whether converting `d` gives `stored` (null: no attributes). The exact match runs no Python code;
// any other dict is converted, and one that cannot be is no agreement.
bool dict_says(PyObject* d, const qvx::runtime::AttrMap* stored) {
  static const qvx::runtime::AttrMap kNone;
  const qvx::runtime::AttrMap& m = stored != nullptr ? *stored : kNone;
  if (attr_dict_matches_map(d, m)) return true;
  try {
    return py_dict_to_attr_map(d) == m;
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
  } catch (const qvx::Error&) {
  }
  return false;
}

// What a node sync would push: every live node dict.
template <class S>
bool node_dicts_held(const S& s) {
  const auto& table = s.inner.node_table();
  for (const auto& [slot, d] : s.node_dicts.held())
    if (auto name = table.name_in_slot(slot))
      if (!dict_says(d.get(), s.inner.node_attrs(*name))) return false;
  return true;
}

// What an edge flush would push: nothing while the graph is clean once its watch is drained (as
// the flush itself decides), else the live dicts of the edges that still exist.
template <class S>
bool edge_dicts_held(S& s) {
  if constexpr (requires { s.keys.edge_py_attrs; }) {
    PreparedKeyedFlush p;
    try {
      p = prepare_keyed_flush(s);  // drains, converts the dicts it would write, writes nothing
    } catch (const py::ErrorAlreadySet&) {
      PyErr_Clear();
      return false;
    } catch (const qvx::Error&) {
      return false;
    }
    if (!p.needed) return true;
    for (std::size_t i = 0; i < p.held.size(); ++i) {
      const MultiEdgeRecord& rec = p.held[i].first;
      const qvx::runtime::AttrMap* stored = s.inner.edge_attrs(s.keys.name_of(rec.a), s.keys.name_of(rec.b), rec.key);
      if (stored != nullptr && !(p.maps[i] == *stored)) return false;
    }
    return true;
  } else {
    s.drain_edge_attr_watch();
    if (!s.edges_dirty.load(std::memory_order_acquire)) return true;
    const auto& store = s.inner.edge_store();
    for (const auto& [pos, d] : s.edge_dicts.held())
      if (pos < store.size() && !dict_says(d.get(), &store.at_position(pos).second)) return false;
    return true;
  }
}

template <class S>
bool state_holds_live_attrs(S& s, AttrSync which) {
  if (which == AttrSync::NodesAndEdges && !node_dicts_held(s)) return false;
  return edge_dicts_held(s);
}

[[noreturn]] void sync_blocked() { qvx::runtime_error(py::kAlreadyBorrowed); }

// `r` itself when its sync ran or when its store holds its live dicts anyway.
GraphRef vouched(GraphRef r, SyncOutcome synced, AttrSync which) {
  if (synced == SyncOutcome::Busy && !store_holds_live_attrs(r, which)) sync_blocked();
  return r;
}

}  // namespace

SyncOutcome invoke_sync_attrs_to_inner(PyObject* g) {
  return outcome_of(call_sync_method(g, "_qvx_sync_attrs_to_inner"));
}

SyncOutcome invoke_sync_edge_attrs_to_inner(PyObject* g) {
  const Called c = call_sync_method(g, "_qvx_sync_edge_attrs_to_inner");
  if (c == Called::NoMethod) return invoke_sync_attrs_to_inner(g);
  return outcome_of(c);
}

SyncOutcome invoke_attr_sync(PyObject* g, AttrSync which) {
  if (which == AttrSync::Edges) return invoke_sync_edge_attrs_to_inner(g);
  return invoke_sync_attrs_to_inner(g);
}

bool store_holds_live_attrs(const GraphRef& g, AttrSync which) {
  if (PyGraph* s = g.graph_state()) return state_holds_live_attrs(*s, which);
  if (PyDiGraph* s = g.digraph_state()) return state_holds_live_attrs(*s, which);
  if (PyMultiGraph* s = g.multigraph_state()) return state_holds_live_attrs(*s, which);
  if (PyMultiDiGraph* s = g.multidigraph_state()) return state_holds_live_attrs(*s, which);
  qvx::internal_failure("graph reference without a state");
}

GraphRef extract_synced_graph_ref(PyObject* g, AttrSync which) {
  const SyncOutcome own = invoke_attr_sync(g, which);
  py::Ref target;
  {
    GraphRef r = extract_graph_ref(g);
    if (r.object() == g) return vouched(std::move(r), own, which);
    target = py::Ref::borrow(r.object());
  }  // the borrow goes before the sync, which needs the graph exclusively
  // A wrapper whose own sync could not run may hold edits no store shows.
  if (own == SyncOutcome::Busy) sync_blocked();
  const SyncOutcome inner = invoke_attr_sync(target.get(), which);
  return vouched(downcast_graph_ref(target.get()), inner, which);
}

}  // namespace qvx::python
