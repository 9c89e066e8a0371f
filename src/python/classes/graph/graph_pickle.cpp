// Pickling of Graph: `__getstate__` writes the nodes, edges, row orders, row-display overrides and the
// serialised policy; `__setstate__` replays nodes and edges into a graph built apart (pickle_frame.hpp)
// and then restores what a replay cannot: the policy with its ledger, row orders and overrides.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/common/pickle_reduce.hpp"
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

py::Ref build_state(PyGraph& s, PyObject* shared_empty = nullptr) {
  py::GcPause pause;
  py::Ref d = begin_state(s, shared_empty);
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

// Cells of edges the graph holds whose object has the member's key, kept in row order.
void restore_overrides(PyGraph& t, PyObject* cells) {
  const PairRefMap given = checked_override_cells(
      parse_override_cells(cells, "adj_py_keys"), "adj_py_keys", "edge",
      [&](const std::string& u, const std::string& v) { return t.inner.has_edge(u, v); });
  for (auto& [cell, obj] : adj_cells_in_row_order(given, t.inner)) t.adj_py_keys.insert_or_assign(std::move(cell), std::move(obj));
}

// The row orders and the row display overrides: one edge step for the rows, as the graph's
// counters have always shown it.
std::uint64_t restore_rows(PyGraph& t, PyObject* state) {
  std::uint64_t steps = 0;
  if (py::Ref rows = lookup(state, "adj_rows")) {
    t.inner.apply_slot_row_orders(read_state_rows(rows.get(), "adj_rows", t.inner.node_table()));
    ++steps;
  }
  if (py::Ref cells = lookup(state, "adj_py_keys")) restore_overrides(t, cells.get());
  return steps;
}

void restore_state(PyGraph& s, PyObject* state) {
  pickle_frame::restore_state(s, state, restore_rows,
                              [](PyGraph& g, qvx::runtime::RuntimePolicy p) { reset_for_state(g, std::move(p)); });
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

PyObject* reduce_ex(PyObject* self, PyObject* protocol) {
  return pickle_frame::reduce_ex(self, protocol, graph_type(), [](PyObject* g, PyObject* shared_empty) {
    return with_shared(g, [&](PyGraph& s) { return build_state(s, shared_empty); });
  });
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
