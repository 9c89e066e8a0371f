// Edge lists, self-loops, rows, key sets and the dict exports of `MultiDiGraph`: the bodies the
// multigraph classes share, over the successor rows.

#include "python/classes/common/multi_emitters.hpp"
#include "python/classes/common/multi_exports.hpp"
#include "python/classes/common/multi_methods.hpp"
#include "python/classes/common/row_emitters.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/views/multi_views.hpp"

namespace qvx::python::multidigraph_methods {

using S = PyMultiDiGraph;

PyObject* native_edge_view(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // The callback does nothing: the shared borrow is taken only as a test and has ended before
    // the view is built, because the view is made from the Python object and not from the state
    // behind it.
    with_shared_as<S>(self, [](S&) { return 0; });  // refused while the graph is borrowed exclusively
    return views::make_multidigraph_edge_view(self).release();
  });
}

PyObject* native_edge_view_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_edge_view_list<S>(self, args, nargs, kwnames);
}

PyObject* native_selfloop_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_selfloop_edges<S>(self, args, nargs, kwnames);
}

PyObject* native_selfloop_nodes(PyObject* self, PyObject* unused) {
  return multi_emitters::native_selfloop_nodes<S>(self, unused);
}

PyObject* native_generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_generate_adjlist_lines<S>(self, args, nargs, kwnames);
}

PyObject* native_neighbors_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_neighbors_iter<S>(self, args, nargs, kwnames);
}

PyObject* native_to_dict_of_dicts_live(PyObject* self, PyObject* unused) {
  return multi_exports::native_to_dict_of_dicts_live<S>(self, unused);
}

PyObject* native_node_keys(PyObject* self, PyObject* unused) { return row_emitters::node_keys<S>(self, unused); }

PyObject* nbunch_present(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return row_emitters::nbunch_present<S>(self, args, nargs, kwnames);
}

PyObject* native_edge_key_set(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_methods::native_edge_key_set<S>(self, args, nargs, kwnames);
}

// Tells whether the successor rows are other than plain, hence the negation of out_rows_plain. The
// predecessor rows are not asked about, so False says nothing of what they show.
PyObject* native_has_succ_py_keys(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) { return row_emitters::py_bool(!keyed_rows::out_rows_plain(s)); });
  });
}

}  // namespace qvx::python::multidigraph_methods

namespace qvx::python::multidigraph_methods {

namespace {

// The member names of n's row on one side, in row order; none for an absent node.
std::optional<std::vector<std::string_view>> side_names(const S& s, std::string_view n, bool pred) {
  // An absent node gives no value, while a present node without edges on that side gives an empty
  // list; native_row_dict relies on the difference to raise KeyError. The results are string views
  // that own no text, so use them within the borrow they were read under.
  return pred ? s.inner.predecessors(n) : s.inner.successors(n);
}

// The row's owner n comes first on both sides. Do not swap the two for predecessors, as the edge
// lookups, which want source before target, require.
py::Ref side_shown(const S& s, std::string_view n, std::string_view m, bool pred) {
  return pred ? s.pred_row_key_object(n, m) : s.succ_row_key_object(n, m);
}

}  // namespace

PyObject* native_predecessors_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_predecessors_iter"), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return row_emitters::node_row_iter<S>(self, a[0], "pred", "digraph", [](S& s, std::uint64_t slot) {
      const std::optional<std::string_view> u = s.inner.node_table().name_in_slot(slot);
      if (!u) qvx::internal_failure("row references a live slot");
      return NeighborRowDicts::row_dict(s.neighbor_row_dicts[1], s.nodes_seq, s.edges_seq, slot, [&] {
        std::vector<py::Ref> shown;
        // value_or returns the vector by value, so the loop keeps it alive after the temporary
        // optional is gone, and a missing row is walked as an empty one.
        for (std::string_view p : s.inner.predecessors(*u).value_or(std::vector<std::string_view>()))
          shown.push_back(s.pred_row_key_object(*u, p));
        return shown;
      });
    });
  });
}

// {member: {key: live edge dict}} of n's row on one side; KeyError(n) for an absent node. The edge
// dicts handed out are the edges' live ones (made now where missing), and the mirror is marked
// dirty, so that edits through them reach the store.
template <bool Pred>
PyObject* native_row_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(
      qualified_name<S>(Pred ? "_native_predecessor_row_dict" : "_native_successor_row_dict"), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // The borrow is exclusive although the method looks like a read: marking the mirror and
    // materializing attribute dicts both change the state.
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      NodeKeyBuffer buf;
      const std::string_view n = node_key_to_string_inline(a[0], buf);
      const std::optional<std::vector<std::string_view>> names = side_names(s, n, Pred);
      if (!names) py::raise_key_error(a[0]);
      // A node without edges on this side hands out no edge dicts, so nothing could be edited
      // through the result and the mirror keeps its mark as it was.
      if (!names->empty()) s.mark_mirror_dirty();
      py::Ref out = py::checked(PyDict_New());
      for (std::string_view m : *names) {
        // Turns the row's owner and member back into source and target. With n = "a" and member
        // "b", the predecessor form looks up the edge b to a (u = "b", v = "a") and the successor
        // form a to b.
        const std::string_view u = Pred ? m : n, v = Pred ? n : m;
        py::Ref keyed = py::checked(PyDict_New());
        for (std::uint64_t k : s.pair_keys(u, v)) {
          py::Ref key = s.py_edge_key_object(u, v, k);
          py::Ref live = s.materialize_edge_py_attrs(u, v, k);
          // PyDict_SetItem takes its own references, so the Ref locals still drop theirs. On
          // failure the throw unwinds through them and frees the half-built dicts.
          if (PyDict_SetItem(keyed.get(), key.get(), live.get()) < 0) py::throw_already_set();
        }
        py::Ref shown = side_shown(s, n, m, Pred);
        if (PyDict_SetItem(out.get(), shown.get(), keyed.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  });
}

PyObject* native_successor_row_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return native_row_dict<false>(self, args, nargs, kwnames);
}

PyObject* native_predecessor_row_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return native_row_dict<true>(self, args, nargs, kwnames);
}

// [(node, [predecessor as n's row shows it, ...]), ...] in node order.
PyObject* native_predecessor_keys_bulk(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [&](S& s) -> PyObject* {
      const std::vector<std::string_view> nodes = s.inner.nodes_ordered();
      // The list starts with null slots, so every index must be filled before it is handed out.
      // For nodes 1 and 2 with one edge 1 to 2 the result is [(1, []), (2, [1])].
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(nodes.size())));
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::vector<std::string_view> preds = side_names(s, nodes[i], true).value_or(std::vector<std::string_view>());
        py::Ref row = py::checked(PyList_New(static_cast<Py_ssize_t>(preds.size())));
        for (std::size_t j = 0; j < preds.size(); ++j)
          PyList_SET_ITEM(row.get(), static_cast<Py_ssize_t>(j), side_shown(s, nodes[i], preds[j], true).release());
        py::Ref node = s.py_node_key(nodes[i]);
        // PyTuple_Pack adds references of its own, so node and row are still released here,
        // whereas PyList_SET_ITEM steals the tuple, which is why that one is released into it.
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyTuple_Pack(2, node.get(), row.get())).release());
      }
      return out.release();
    });
  });
}

// A new set of every node's display object.
PyObject* native_node_key_set(PyObject* self, PyObject* unused) {
  return py::guarded_object([&] {
    // node_keys reports failure as a null pointer with the Python error set. The check turns that
    // into the exception guarded_object expects, before PySet_New could be given null, which it
    // would take as a request for an empty set.
    py::Ref keys = py::Ref::steal(row_emitters::node_keys<S>(self, unused));
    if (!keys) py::throw_already_set();
    return py::checked(PySet_New(keys.get())).release();
  });
}

}  // namespace qvx::python::multidigraph_methods
