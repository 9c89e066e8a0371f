// The in-edge emitters of `MultiDiGraph` over the whole graph, and the node-bunch emitters of both
// sides: one native pass, target-major for the in-edges (each node's predecessor row in row order,
// each pair's keys in key order). None while a predecessor (or, for the out-edge bunches, a
// successor) cell shows an object of its own, so that the Python layer takes its own path.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "python/classes/common/multi_emitters.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multidigraph_methods {

namespace {

using S = PyMultiDiGraph;
using multi_emitters::BunchSide;
using multi_emitters::EdgeTupleForm;

struct InEdge {
  std::string_view source, target;
  std::uint64_t key;
  std::uint64_t si, ti;  // dense indices
  const qvx::runtime::AttrMap* attrs;  // the stored map (the store does not change during a call)
};

// Every keyed edge, target-major, by slot: each node's predecessor row, each pair's keys in the
// order of its cell. Collected before any tuple is made: making a live dict changes the mirrors the
// walk would otherwise read.
std::vector<InEdge> in_edges_of(const S& s) {
  const auto& table = s.inner.node_table();
  const std::vector<std::uint64_t> dense = keyed_rows::slot_dense_map(s);
  const std::vector<std::uint64_t> order = multi_emitters::slots_in_node_order(s, dense);
  const auto& pred = s.inner.pred_rows();
  std::vector<InEdge> out;
  out.reserve(static_cast<std::size_t>(s.inner.edge_count()));
  for (std::uint64_t ti = 0; ti < order.size(); ++ti) {
    const std::uint64_t t = order[ti];
    const std::optional<std::string_view> tn = table.name_in_slot(t);
    if (!tn || t >= pred.size()) qvx::internal_failure("row references a live slot");
    for (const auto& entry : pred[t]) {
      const std::uint64_t src = entry.first;
      const std::optional<std::string_view> sn = table.name_in_slot(src);
      const auto* cell = keyed_rows::cell_between(s, src, t);
      if (!sn || src >= dense.size() || cell == nullptr) qvx::internal_failure("row references a live slot");
      cell->for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& m) {
        out.push_back(InEdge{*sn, *tn, k, dense[src], ti, &m});
      });
    }
  }
  return out;
}

// The tuples of `form`, appended to `into` (a list or list subclass), else in a new list.
py::Ref in_edge_tuples(S& s, const EdgeTupleForm& form, PyObject* into = nullptr) {
  py::GcPause pause;
  if (form.dicts && s.inner.edge_count() > 0) s.mark_mirror_dirty();
  const std::vector<InEdge> edges = in_edges_of(s);
  py::Ref objs = s.node_objects_tuple();
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
  py::Ref out = into != nullptr ? py::Ref::borrow(into) : py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const InEdge& e = edges[i];
    if (e.si >= n || e.ti >= n) qvx::internal_failure("index out of bounds");
    PyObject* src = PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.si));
    PyObject* tgt = PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.ti));
    py::Ref t = form.make(s, src, e.source, e.target, e.key, tgt, e.attrs);
    if (into == nullptr)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t.release());
    else if (PyList_Append(out.get(), t.get()) < 0)
      py::throw_already_set();
  }
  return out;
}

// The package's own list type for attribute-value listings, made empty.
py::Ref in_edge_data_view() {
  py::Ref pkg = py::checked(PyImport_ImportModule("quorvex"));
  py::Ref cls = py::checked(PyObject_GetAttrString(pkg.get(), "_InMultiEdgeDataView"));
  py::Ref view = py::checked(PyObject_CallNoArgs(cls.get()));
  if (!PyList_Check(view.get())) {
    PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyList'", Py_TYPE(view.get())->tp_name);
    py::throw_already_set();
  }
  return view;
}

}  // namespace

// The bare form reads only (shared borrow); the live-dict form hands the edges' dicts out, so the
// mirror is marked dirty (when there is an edge) under the exclusive borrow, and keeps its tuples
// for the counters they were built at.
template <bool Dicts>
PyObject* whole_in_edges(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto walk = [&](S& s) -> PyObject* {
      const bool keys = py::arg_bool(a[0], "keys");
      if (!s.pred_py_keys.empty()) Py_RETURN_NONE;
      const EdgeTupleForm form = EdgeTupleForm::of(Dicts ? Py_True : Py_False, keys, nullptr);
      if constexpr (!Dicts) {
        return in_edge_tuples(s, form).release();
      } else {
        // The dicts are handed out on a hit too: the mark comes first.
        if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
        using Caches = KeyedEdgeTupleCaches;
        const Caches::Stamp now{s.nodes_seq, s.edges_seq};
        if (py::Ref hit = Caches::hit(s.edge_tuples.in_data_tuples, now, keys)) return hit.release();
        py::Ref list = in_edge_tuples(s, form);
        Caches::keep(s.edge_tuples.in_data_tuples, Caches::Stamp{s.nodes_seq, s.edges_seq}, keys, list);
        return Caches::copy_of(list.get()).release();
      }
    };
    if constexpr (Dicts)
      return with_exclusive_as<S>(self, walk);
    else
      return with_shared_as<S>(self, walk);
  });
}

PyObject* native_mdg_in_edges_no_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_mdg_in_edges_no_data"), {{"keys", true}});
  return whole_in_edges<false>(sig, self, args, nargs, kwnames);
}

PyObject* native_mdg_in_edges_with_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_mdg_in_edges_with_data"), {{"keys", true}});
  return whole_in_edges<true>(sig, self, args, nargs, kwnames);
}

// The value of attribute `data` (or `default`) last. While no edge has a live dict and `data` is
// text, the values come from the store and the result is the package's `_InMultiEdgeDataView`; a
// nested dict value is always the edge's live one (its edge noted written).
PyObject* native_mdg_in_edges_data_key(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_mdg_in_edges_data_key"),
                                 {{"data", true}, {"default", true}, {"keys", true}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      const bool keys = py::arg_bool(a[2], "keys");
      if (!s.pred_py_keys.empty()) Py_RETURN_NONE;
      const EdgeTupleForm form = multi_emitters::value_form(a[0], a[1], keys);
      if (s.keys.edge_py_attrs.empty() && multi_emitters::name_text(a[0])) {
        py::Ref view = in_edge_data_view();
        return in_edge_tuples(s, form, view.get()).release();
      }
      // While no edge dict may hold an edit the store lacks, the list is kept as the out-edges' is.
      auto& cell = s.edge_tuples.in_value_tuples;
      return multi_emitters::kept_value_list(s, cell, form, [&] { return in_edge_tuples(s, form); }).release();
    });
  });
}

// The bare and the live-dict forms: only the live-dict form writes mirrors (exclusive borrow).
template <BunchSide Side, bool Dicts>
PyObject* bunch_plain(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const EdgeTupleForm form = EdgeTupleForm::of(Dicts ? Py_True : Py_False, py::arg_bool(a[1], "keys"), nullptr);
    const auto walk = [&](S& s) { return multi_emitters::nbunch_edges<S, Side>(s, a[0], form); };
    if constexpr (Dicts)
      return with_exclusive_as<S>(self, walk);
    else
      return with_shared_as<S>(self, walk);
  });
}

template <BunchSide Side>
PyObject* bunch_data_key(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool keys = py::arg_bool(a[3], "keys");
    return with_exclusive_as<S>(self, [&](S& s) {
      s.drain_edge_attr_watch();
      return multi_emitters::nbunch_edges<S, Side>(s, a[0], multi_emitters::value_form(a[1], a[2], keys));
    });
  });
}

#define QVX_MDG_BUNCH(name, body, ...)                                                                     \
  PyObject* native_mdg_##name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
    static const py::Signature sig(qualified_name<S>("_native_mdg_" #name), {__VA_ARGS__});              \
    return body(sig, self, args, nargs, kwnames);                                                         \
  }

QVX_MDG_BUNCH(in_edges_nbunch_no_data, (bunch_plain<BunchSide::In, false>), {"nbunch", true}, {"keys", true})
QVX_MDG_BUNCH(in_edges_nbunch_data, (bunch_plain<BunchSide::In, true>), {"nbunch", true}, {"keys", true})
QVX_MDG_BUNCH(in_edges_nbunch_data_key, bunch_data_key<BunchSide::In>, {"nbunch", true}, {"data", true},
              {"default", true}, {"keys", true})
QVX_MDG_BUNCH(out_edges_nbunch_no_data, (bunch_plain<BunchSide::Out, false>), {"nbunch", true}, {"keys", true})
QVX_MDG_BUNCH(out_edges_nbunch_data, (bunch_plain<BunchSide::Out, true>), {"nbunch", true}, {"keys", true})
QVX_MDG_BUNCH(out_edges_nbunch_data_key, bunch_data_key<BunchSide::Out>, {"nbunch", true}, {"data", true},
              {"default", true}, {"keys", true})

#undef QVX_MDG_BUNCH

}  // namespace qvx::python::multidigraph_methods
