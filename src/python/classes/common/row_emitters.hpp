#pragma once
// One-call answers over every node's row, written once for the classes with at most one edge per
// (ordered or unordered) pair: the node-keys tuple, the filter of a bunch to present nodes, the
// nested adjacency dict of live edge dicts, one edge's live dict, and the body lines of the
// adjacency-list text. What differs between the classes comes from `RowEmitRules<State>`:
//
//   static const qvx_classes::RowTable& rows(const S&);            the rows the adjacency walks
//   static const qvx_classes::RowPositions* positions(const S&);   their edge-store positions, or null
//   static std::optional<std::size_t> edge_at(const S&, slot, member slot);
//   static bool has_overrides(const S&);                           some row cell shows its own object
//   static py::Ref cell(const S&, owner name, member name);        the object a row cell shows
//   static constexpr bool kEdgeOncePerPair;                        undirected: a line lists each edge once
//   static constexpr bool kDictShowsOverrides;                     the adjacency dict keys cells by `cell`
//
// Included by the files that build the classes' type tables.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classes/row_table.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/classes/graph_head.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

template <class State>
struct RowEmitRules;

namespace row_emitters {

inline PyObject* py_bool(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

// str(o) appended as UTF-8.
inline void append_str(std::string& out, PyObject* o) {
  py::Ref text = py::checked(PyObject_Str(o));
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(text.get(), &n);
  if (p == nullptr) py::throw_already_set();
  out.append(p, static_cast<std::size_t>(n));
}

// The display object of every node, in node order; the same tuple while the nodes stand still.
template <class S>
PyObject* node_keys(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return with_shared_as<S>(self, [](S& s) { return s.node_objects_tuple().release(); }); });
}

// The elements of `nbunch` that are nodes, as given, repeats kept; None at the first unhashable
// one (the Python layer's own filter then raises the exact error).
template <class S>
PyObject* nbunch_present(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_nbunch_present"), {{"nbunch", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<S>(self, [&](S& s) -> PyObject* {
      py::Ref it = py::checked(PyObject_GetIter(a[0]));
      py::Ref out = py::checked(PyList_New(0));
      while (py::Ref x = py::Ref::steal(PyIter_Next(it.get()))) {
        if (PyObject_Hash(x.get()) == -1) {
          PyErr_Clear();
          Py_RETURN_NONE;
        }
        bool present = false;
        if (std::int64_t v = 0; exact_int64(x.get(), v) && v >= 0 && s.node_index_matches_int(v)) {
          present = true;
        } else {
          NodeKeyBuffer buf;
          present = s.has_key(node_key_to_string_inline(x.get(), buf));
        }
        if (present && PyList_Append(out.get(), x.get()) < 0) py::throw_already_set();
      }
      if (PyErr_Occurred()) py::throw_already_set();
      return out.release();
    });
  });
}

// {node: {member: live edge dict}} over every row: every edge dict is handed out.
template <class S>
PyObject* adjacency_dict(PyObject* self, PyObject*) {
  using R = RowEmitRules<S>;
  return py::guarded_object([&] {
    return with_exclusive_as<S>(self, [](S& s) {
      if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
      py::Ref objs = s.node_objects_tuple();
      const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
      const auto& table = s.inner.node_table();
      const std::optional<std::vector<std::uint64_t>> dense = table.slot_dense_map();
      const qvx_classes::RowTable& rows = R::rows(s);
      const qvx_classes::RowPositions* positions = R::positions(s);
      const bool cells = R::kDictShowsOverrides && R::has_overrides(s);
      py::Ref outer = py::checked(PyDict_New());
      std::uint64_t k = 0;
      for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
        if (!table.is_live(slot)) continue;
        if (k >= n) qvx::internal_failure("index out of bounds");
        const auto& row = rows.row(slot);
        py::Ref inner = py::checked(PyDict_New());
        const std::span<const std::uint32_t> at_row =
            positions != nullptr ? positions->row(slot) : std::span<const std::uint32_t>();
        for (std::size_t j = 0; j < row.size(); ++j) {
          const std::uint64_t t = row[j];
          const std::uint64_t dt = dense ? (t < dense->size() ? (*dense)[t] : n) : t;
          if (dt >= n) qvx::internal_failure("adj_indices entries are valid node slots");
          std::size_t pos;
          if (positions != nullptr) {
            pos = at_row[j];
          } else {
            auto at = R::edge_at(s, slot, t);
            if (!at) qvx::internal_failure("adjacency entries have matching edge storage");
            pos = *at;
          }
          py::Ref attrs = s.materialize_edge_at(pos);
          py::Ref key;
          if (cells) {
            auto owner = table.name_in_slot(slot), member = table.name_in_slot(t);
            if (!owner || !member) qvx::internal_failure("adj_indices entries are valid node slots");
            key = R::cell(s, *owner, *member);
          } else {
            key = py::Ref::borrow(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(dt)));
          }
          if (PyDict_SetItem(inner.get(), key.get(), attrs.get()) < 0) py::throw_already_set();
        }
        if (PyDict_SetItem(outer.get(), PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(k)), inner.get()) < 0)
          py::throw_already_set();
        ++k;
      }
      return outer.release();
    });
  });
}

// The live dict of the edge (u, v), or None when there is none (the caller raises its KeyError).
template <class S>
PyObject* edge_attr_dict_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_edge_attr_dict_fast"), {{"u", true}, {"v", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      NodeKeyBuffer bu, bv;
      const std::string_view ku = node_key_to_string_inline(a[0], bu);
      const std::string_view kv = node_key_to_string_inline(a[1], bv);
      auto pos = s.inner.edge_position(ku, kv);
      if (!pos) Py_RETURN_NONE;
      s.mark_edge_dirty_at(*pos);
      return s.materialize_edge_at(*pos).release();
    });
  });
}

// One line per node in node order: str of the node, then the delimiter and str of each row member
// (undirected: only the members not met before in node order, so each edge stands once).
template <class S>
PyObject* generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  using R = RowEmitRules<S>;
  static const py::Signature sig(qualified_name<S>("_native_generate_adjlist_lines"), {{"delimiter", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view delimiter = py::arg_str(a[0], "delimiter");
    return with_shared_as<S>(self, [&](S& s) {
      py::Ref objs = s.node_objects_tuple();
      const std::uint64_t n = s.inner.node_count();
      if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get())) != n)
        qvx::internal_failure("the node-keys tuple lists every node");
      const bool overrides = R::has_overrides(s);
      const auto& table = s.inner.node_table();
      std::vector<std::string_view> names;
      if (overrides) names = table.live_names();
      // The text of each node's display object, made once.
      std::vector<std::string> texts(n);
      std::vector<char> made(n, 0);
      auto text_of = [&](std::uint64_t i) -> const std::string& {
        if (!made[i]) {
          append_str(texts[i], PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(i)));
          made[i] = 1;
        }
        return texts[i];
      };
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
      std::string line;
      for (std::uint64_t i = 0; i < n; ++i) {
        auto row = qvx_classes::row_at_position(table, R::rows(s), i);
        if (!row) qvx::internal_failure("index out of bounds");
        line = text_of(i);
        for (std::uint64_t w : *row) {
          if (w >= n) qvx::internal_failure("index out of bounds");
          if (R::kEdgeOncePerPair && w < i) continue;
          line.append(delimiter);
          if (overrides)
            append_str(line, R::cell(s, names[i], names[w]).get());
          else
            line.append(text_of(w));
        }
        PyObject* text = PyUnicode_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
        if (text == nullptr) py::throw_already_set();
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), text);
      }
      return out.release();
    });
  });
}

// Whether a writer of canonical keys prints the same body lines: no display object and no row cell
// showing its own object.
template <class S>
PyObject* adjlist_canonical_body_safe(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self,
                             [](S& s) { return py_bool(s.node_key_map.empty() && !RowEmitRules<S>::has_overrides(s)); });
  });
}

// ---- one node's row ----

// The slot of the node `n` names, by its canonical key formed without allocating where it fits.
template <class S>
std::optional<std::uint64_t> slot_of_object(S& s, PyObject* n) {
  NodeKeyBuffer buf;
  return s.slot_of(node_key_to_string_inline(n, buf));
}

// The class's error for a node it lacks: "The node {n} is not in the {noun}."
[[noreturn]] inline void raise_node_missing(PyObject* n, const char* noun) {
  qvx::throw_error(qvx::ErrorKind::GraphError, "The node " + py::str_of(n) + " is not in the " + noun + ".");
}

// iter(getattr(self, attr)[n]), for a graph whose Python layer replaced its private structures; a
// missing node is reported as the class's own error.
inline PyObject* row_iter_through_view(PyObject* self, PyObject* n, const char* attr, const char* noun) {
  py::Ref view = py::checked(PyObject_GetAttrString(self, attr));
  PyObject* row = PyObject_GetItem(view.get(), n);
  if (row == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_KeyError)) {
      PyErr_Clear();
      raise_node_missing(n, noun);
    }
    py::throw_already_set();
  }
  py::Ref held = py::Ref::steal(row);
  return py::checked(PyObject_GetIter(held.get())).release();
}

// An iterator over the members of `n`'s row: the key iterator of the dict `row(s, slot)` gives,
// so a row that changes under it fails its next step as any dict does. A graph with private
// overrides answers through the view `attr`, with no borrow held.
template <class S, class Row>
PyObject* node_row_iter(PyObject* self, PyObject* n, const char* attr, const char* noun, Row&& row) {
  ensure_hashable_unless_scalar(n);
  const bool overridden = with_shared_as<S>(self, [](S& s) { return has_private_override(s.head); });
  if (overridden) return row_iter_through_view(self, n, attr, noun);
  py::Ref keys = with_exclusive_as<S>(self, [&](S& s) -> py::Ref {
    auto slot = slot_of_object(s, n);
    if (!slot) raise_node_missing(n, noun);
    return row(s, *slot);
  });
  return py::checked(PyObject_GetIter(keys.get())).release();
}

// The live row dict `row(s, slot)` of the node `node`; KeyError(node) when it is no node. Served
// from the cache or made now, a non-empty row hands out its edge dicts.
template <class S, class Row>
PyObject* node_row_dict(PyObject* self, PyObject* node, Row&& row) {
  return with_exclusive_as<S>(self, [&](S& s) {
    auto slot = slot_of_object(s, node);
    if (!slot) py::raise_key_error(node);
    py::Ref d = row(s, *slot);
    if (PyDict_GET_SIZE(d.get()) > 0) s.mark_mirror_dirty();
    return d.release();
  });
}

// ---- node bunches ----

// The TypeError for an nbunch element that cannot be hashed: its str as UTF-8 (unencodable
// characters replaced), or "?" when str fails.
[[noreturn]] inline void raise_invalid_nbunch_element(PyObject* x) { weighted_reads::invalid_bunch_node(x); }

}  // namespace row_emitters

}  // namespace qvx::python
