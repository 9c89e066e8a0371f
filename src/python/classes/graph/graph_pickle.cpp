// Pickling of Graph: `__getstate__` writes the nodes, edges, row orders, row-display overrides and the
// serialised policy; `__setstate__` replays nodes and edges through the ordinary insertion paths and
// then restores what a replay cannot: the policy with its ledger, row orders and overrides.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/common/row_orders.hpp"
#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using namespace pickle_frame;

py::Ref build_state(PyGraph& s) {
  py::GcPause pause;
  py::Ref d = begin_state(s);
  set_item(d.get(), "adj_rows", state_rows_list(s.inner.node_table(), s.inner.row_table()).get());
  if (!s.adj_py_keys.empty()) {
    // Node order, then row order: the same state for the same graph on every run.
    py::Ref cells = py::checked(PyList_New(0));
    for (const auto& [cell, obj] : adj_cells_in_row_order(s.adj_py_keys, s.inner))
      append(cells.get(), tuple_of({text_obj(cell.first).get(), text_obj(cell.second).get(), obj.get()}).get());
    set_item(d.get(), "adj_py_keys", cells.get());
  }
  return d;
}

// What a replay advanced, as the item-by-item replay into the receiving graph would have.
struct ReplaySteps {
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

// The edges of a state as a list the batch paths may take whole: exact 3-tuples whose third item
// is a plain dict. Anything else is left to the item-by-item replay.
bool batchable_edges(PyObject* list) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 3 || !PyDict_CheckExact(PyTuple_GET_ITEM(item, 2)))
      return false;
  }
  return true;
}

// Cells of edges the graph holds whose object has the member's key, in row order. Any other cell
// is refused: its object would show in a row where it stands for no node, or for another one.
void restore_overrides(PyGraph& t, PyObject* cells) {
  PairRefMap given;
  for (auto& [key, obj] : parse_override_cells(cells, "adj_py_keys")) {
    if (!t.inner.has_edge(key.first, key.second))
      qvx::value_error("adj_py_keys names no edge of the graph: " + key.first + " - " + key.second);
    if (node_key_to_string(obj.get()) != key.second)
      qvx::value_error("adj_py_keys object does not stand for its member " + key.second);
    given.insert_or_assign(std::move(key), std::move(obj));
  }
  for (auto& [cell, obj] : adj_cells_in_row_order(given, t.inner)) t.adj_py_keys.insert_or_assign(std::move(cell), std::move(obj));
}

// Rebuilds the state's contents into `t`, a fresh graph holding the restored policy. With `fast`,
// the edges go through the batch paths; false comes back when that could not reproduce the
// counters of an item-by-item replay (an edge brought a node of its own), and `t` must then be
// dropped.
bool replay_into(PyGraph& t, PyObject* state, bool fast, ReplaySteps& steps) {
  replay_graph_attrs(t, state);
  replay_nodes(t, state);
  steps.nodes = t.nodes_seq;
  if (py::Ref edges = lookup(state, "edges")) {
    py::Ref list = PyList_CheckExact(edges.get()) ? edges : py::Ref();
    if (fast && list && batchable_edges(list.get())) {
      const std::uint64_t nodes_before = t.inner.node_count();
      add_edges_from_impl(t, list.get(), nullptr);
      if (t.inner.node_count() != nodes_before) return false;
      steps.edges = static_cast<std::uint64_t>(PyList_GET_SIZE(list.get()));
    } else {
      const std::uint64_t e0 = t.edges_seq;
      replay_edge_items(t, edges.get());
      steps.nodes = t.nodes_seq;
      steps.edges = t.edges_seq - e0;
    }
  }
  if (py::Ref rows = lookup(state, "adj_rows")) {
    t.inner.apply_row_orders(parse_row_orders(rows.get(), "adj_rows"));
    ++steps.edges;
  }
  if (py::Ref cells = lookup(state, "adj_py_keys")) restore_overrides(t, cells.get());
  return true;
}

// The state is rebuilt apart and swapped in only once it is whole: a state that fails anywhere
// leaves the graph as it was.
void restore_state(PyGraph& s, PyObject* state) {
  qvx::runtime::RuntimePolicy policy = read_policy(state);

  // The state's own objects are young and many: collections while replaying would walk them all.
  py::GcPause pause;
  ReplaySteps steps;
  auto built = std::make_unique<PyGraph>(policy.clone());
  if (!replay_into(*built, state, true, steps)) {
    steps = ReplaySteps{};
    built = std::make_unique<PyGraph>(policy.clone());
    replay_into(*built, state, false, steps);
  }
  const std::uint64_t n0 = s.nodes_seq, e0 = s.edges_seq;
  reset_for_state(s, std::move(policy));
  s.adopt_contents(*built);
  // As if the items had been replayed into this graph: the reset's own step, then one per item.
  s.nodes_seq = std::max(s.nodes_seq, n0 + 1 + steps.nodes);
  s.edges_seq = std::max(s.edges_seq, e0 + 1 + steps.edges);
}

}  // namespace

void reset_for_state(PyGraph& s, qvx::runtime::RuntimePolicy policy) {
  s.dict_of_dicts_cache.reset();
  copies::reset_common_caches(s);
  s.replace_contents(std::move(policy));
}

namespace graph_methods {

QVX_GRAPH_NOARGS(getstate) {
  return py::guarded_object([&] { return with_shared(self, [](PyGraph& s) { return build_state(s).release(); }); });
}

const py::Signature kSetstateSig("Graph.__setstate__", {{"state", true}});
QVX_GRAPH_FASTCALL(setstate) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSetstateSig, args, nargs, kwnames, a);
    if (!PyDict_Check(a[0])) py::argument_error("state", py::cannot_convert(a[0], "PyDict"));
    with_exclusive(self, [&](PyGraph& s) { restore_state(s, a[0]); });
    Py_RETURN_NONE;
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
