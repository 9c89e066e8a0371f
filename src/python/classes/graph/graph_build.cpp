// Reading constructor input into a new Graph: iterators are read into normalised rows first (the
// first bad row ends the call, nothing is kept), lists go through the batches, and what remains is
// read item by item through a pending queue that reaches the store in one call per run.

#include "python/classes/graph/graph_build.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/classes/common/queued_ingestion.hpp"
#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/common/batch_stage.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

[[noreturn]] void invalid_edge_list() {
  qvx::throw_error(qvx::ErrorKind::GraphError, "Input is not a valid edge list");
}

// A new dict holding the items of `data`, as dict.update fills it.
py::Ref dict_copy_of(PyObject* data) {
  py::Ref d = py::checked(PyDict_New());
  if (PyDict_CheckExact(data)) {
    if (PyDict_Update(d.get(), data) < 0) py::throw_already_set();
  } else {
    py::Ref r = py::checked(PyObject_CallMethod(d.get(), "update", "O", data));
  }
  return d;
}

// One constructor row as a tuple (u, v) or (u, v, copy of the data). An exact 2-tuple is its own
// normal form and is kept as it is.
py::Ref normalize_ctor_edge_row(PyObject* row) {
  const bool exact = PyTuple_CheckExact(row);
  const Py_ssize_t n = exact ? PyTuple_GET_SIZE(row) : PyObject_Length(row);
  if (n < 0) py::throw_already_set();
  if (n != 2 && n != 3) qvx::throw_error(qvx::ErrorKind::GraphError, "invalid constructor edge row");
  py::Ref items[3];
  for (Py_ssize_t i = 0; i < n; ++i)
    items[i] = exact ? py::Ref::borrow(PyTuple_GET_ITEM(row, i)) : py::checked(PySequence_GetItem(row, i));
  for (int i = 0; i < 2; ++i) {
    if (items[i].get() == Py_None || PyObject_Hash(items[i].get()) == -1) {
      PyErr_Clear();
      qvx::throw_error(qvx::ErrorKind::GraphError, "invalid constructor edge endpoint");
    }
  }
  if (exact && n == 2) return py::Ref::borrow(row);
  if (n == 3) items[2] = dict_copy_of(items[2].get());
  py::Ref t = py::checked(PyTuple_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(t.get(), i, items[i].release());
  return t;
}

// The pre-built stage of an iterator argument: rows (int, int, dict) of exact ints, an exact dict
// of plain scalars and no unordered pair twice, indexed while they are read, so that a fresh graph
// is built from them in one commit. While it is live a row is neither normalised nor copied: its
// attributes are converted at once (a snapshot, as the copy would be), and should the stage drop
// (at the first row that does not qualify) the rows staged so far are materialised as the
// normalised tuples they stand for, their dicts rebuilt from the exact plain values.
struct IndexedGraphStage {
  bool live = true;
  qvx::runtime::detail::IntIndexMap index;        // endpoint value -> node index
  std::vector<PyObject*> objects;                 // first int object of each node (held by `ends`)
  std::vector<std::pair<py::Ref, py::Ref>> ends;  // each staged row's endpoint objects
  std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>> edges;
  qvx::runtime::detail::HashedSlots pairs;  // unordered pair -> edge position
  std::uint64_t node_rows = 0;
  bool self_loops = false;
  // Rows whose dicts are all empty are the plain batch's, which records its nodes apart: such a
  // stage is not committed, so an iterator builds what the list of its rows builds.
  bool any_attrs = false;

  // Stages the row, or drops the stage (false) without running user code: only exact tuples and
  // lists of exact ints and an exact dict are looked into.
  bool take(PyObject* row) {
    PyObject *u, *v, *d;
    if (PyTuple_CheckExact(row) && PyTuple_GET_SIZE(row) == 3) {
      u = PyTuple_GET_ITEM(row, 0), v = PyTuple_GET_ITEM(row, 1), d = PyTuple_GET_ITEM(row, 2);
    } else if (PyList_CheckExact(row) && PyList_GET_SIZE(row) == 3) {
      u = PyList_GET_ITEM(row, 0), v = PyList_GET_ITEM(row, 1), d = PyList_GET_ITEM(row, 2);
    } else {
      return false;
    }
    std::int64_t vals[2];
    if (!exact_int64(u, vals[0]) || !exact_int64(v, vals[1]) || !PyDict_CheckExact(d)) return false;
    qvx::runtime::AttrMap map;
    if (!plain_batch_attr_map(d, map)) return false;
    const auto ia = index.find(vals[0]), ib = index.find(vals[1]);
    const std::uint64_t a = ia ? *ia : objects.size();
    const std::uint64_t b = ib ? *ib : (vals[1] == vals[0] ? a : a == objects.size() ? a + 1 : objects.size());
    const std::uint64_t lo = std::min(a, b), hi = std::max(a, b);
    const std::uint64_t h = qvx::runtime::detail::mix_hash(lo * 0x9E3779B97F4A7C15ULL ^ hi);
    const bool fresh = pairs
                           .find_or_insert(h, edges.size(),
                                           [&](std::uint64_t e) {
                                             const auto& [x, y, m] = edges[e];
                                             return std::min(x, y) == lo && std::max(x, y) == hi;
                                           })
                           .second;
    if (!fresh) return false;
    if (!ia) {
      index.insert(vals[0], a);
      objects.push_back(u);
    }
    if (!ib && b == objects.size()) {
      index.insert(vals[1], b);
      objects.push_back(v);
    }
    if (!ia || !ib) ++node_rows;
    self_loops = self_loops || a == b;
    any_attrs = any_attrs || PyDict_GET_SIZE(d) > 0;
    ends.emplace_back(py::Ref::borrow(u), py::Ref::borrow(v));
    edges.emplace_back(a, b, std::move(map));
    return true;
  }

  // Appends the staged rows to `rows` as normalised tuples and drops the stage.
  void materialize(PyObject* rows) {
    for (std::size_t i = 0; i < edges.size(); ++i) {
      py::Ref d = attr_map_to_py_dict(std::get<2>(edges[i]));
      py::Ref t = py::checked(PyTuple_Pack(3, ends[i].first.get(), ends[i].second.get(), d.get()));
      if (PyList_Append(rows, t.get()) < 0) py::throw_already_set();
    }
    live = false;
    objects.clear();
    ends.clear();
    edges.clear();
  }
};

}  // namespace

namespace {

py::Ref read_rows(PyObject* data, IndexedGraphStage* stage) {
  py::Ref next = py::Ref::steal(PyObject_GetAttrString(data, "__next__"));
  if (!next) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
    PyErr_Clear();
    return {};
  }
  py::Ref it = py::checked(PyObject_GetIter(data));
  py::Ref rows = py::checked(PyList_New(0));
  for (;;) {
    try {
      py::Ref row = py::Ref::steal(PyIter_Next(it.get()));
      if (!row) {
        if (PyErr_Occurred()) py::throw_already_set();
        break;
      }
      if (stage != nullptr && stage->live) {
        if (stage->take(row.get())) continue;
        stage->materialize(rows.get());
      }
      py::Ref t = normalize_ctor_edge_row(row.get());
      if (PyList_Append(rows.get(), t.get()) < 0) py::throw_already_set();
    } catch (const py::ErrorAlreadySet&) {
      // Never keep a part of the input: the first bad row ends the call.
      PyErr_Clear();
      invalid_edge_list();
    } catch (const qvx::Error&) {
      invalid_edge_list();
    }
  }
  return rows;
}

}  // namespace

py::Ref read_incoming_rows(PyObject* data) { return read_rows(data, nullptr); }

void fill_from_incoming(PyGraph& s, PyObject* data) {
  IndexedGraphStage stage;
  py::Ref rows = read_rows(data, &stage);
  if (rows && stage.live) {
    const std::uint64_t n = stage.edges.size();
    if (n >= static_cast<std::uint64_t>(kMinBatchItems) && stage.any_attrs && fresh_int_stage_fits(s, stage.self_loops)) {
      commit_fresh_int_stage(s, stage.objects, std::move(stage.edges), stage.node_rows, n, stage.self_loops, true);
      return;
    }
    stage.materialize(rows.get());
  }
  PyObject* source = rows ? rows.get() : data;
  if (edge_batches(s, source, true) == BatchOutcome::Handled) return;
  read_items_queued(s, source);
}

}  // namespace qvx::python
