// One-call answers for loops the package's Python layer would otherwise run node by node: the
// self-loop edges, the degrees of a node bunch, the filter of a bunch to present nodes, the body of
// the adjacency-list text format, and the two tests of whether the native writer's shortcut holds.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/common/degree_subsets.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

namespace {

PyObject* py_bool(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

// str(o) appended as UTF-8.
void append_str(std::string& out, PyObject* o) {
  py::Ref text = py::checked(PyObject_Str(o));
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(text.get(), &n);
  if (p == nullptr) py::throw_already_set();
  out.append(p, static_cast<std::size_t>(n));
}

}  // namespace

const py::Signature kSelfloopEdgesSig("Graph._native_selfloop_edges", {{"data", true}, {"default"}});
QVX_GRAPH_FASTCALL(native_selfloop_edges) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kSelfloopEdgesSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) -> PyObject* {
      // An attribute name asks for values, which the Python layer reads itself.
      if (!PyBool_Check(a[0])) Py_RETURN_NONE;
      const bool with_data = a[0] == Py_True;
      if (with_data && s.inner.edge_count() != 0) s.mark_mirror_dirty();
      // (slot, edge position) of every self-loop, in node order.
      std::vector<std::pair<std::uint64_t, std::size_t>> loops;
      const auto& store = s.inner.edge_store();
      for (std::size_t pos = 0; pos < store.size(); ++pos) {
        const auto& key = store.at_position(pos).first;
        if (key.first == key.second) loops.emplace_back(key.first, pos);
      }
      std::sort(loops.begin(), loops.end());
      const auto& table = s.inner.node_table();
      py::Ref items = py::checked(PyList_New(static_cast<Py_ssize_t>(loops.size())));
      for (std::size_t i = 0; i < loops.size(); ++i) {
        auto name = table.name_in_slot(loops[i].first);
        if (!name) qvx::internal_failure("a self-loop names a live node");
        py::Ref n = s.py_node_key(*name);
        PyObject* item;
        if (with_data) {
          py::Ref d = s.materialize_edge_at(loops[i].second);
          item = PyTuple_Pack(3, n.get(), n.get(), d.get());
        } else {
          item = PyTuple_Pack(2, n.get(), n.get());
        }
        if (item == nullptr) py::throw_already_set();
        PyList_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), item);
      }
      return views::make_node_iterator(items.get(), nullptr, 0, 0).release();
    });
  });
}

const py::Signature kDegreePairsSubsetSig("Graph._native_degree_pairs_subset", {{"nbunch", true}});
QVX_GRAPH_FASTCALL(native_degree_pairs_subset) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kDegreePairsSubsetSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) {
      return degree_pairs_subset(s, a[0], [&](std::uint64_t idx) { return s.inner.degree_at(idx); });
    });
  });
}

const py::Signature kNbunchPresentSig("Graph._nbunch_present", {{"nbunch", true}});
QVX_GRAPH_FASTCALL(nbunch_present) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kNbunchPresentSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      py::Ref it = py::checked(PyObject_GetIter(a[0]));
      py::Ref out = py::checked(PyList_New(0));
      while (py::Ref x = py::Ref::steal(PyIter_Next(it.get()))) {
        // The Python layer's own filter raises the exact error for an unhashable element.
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

const py::Signature kAdjlistLinesSig("Graph._native_generate_adjlist_lines", {{"delimiter", true}});
QVX_GRAPH_FASTCALL(native_generate_adjlist_lines) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kAdjlistLinesSig, args, nargs, kwnames, a);
    const std::string_view delimiter = py::arg_str(a[0], "delimiter");
    return with_shared(self, [&](PyGraph& s) {
      py::Ref objs = s.node_objects_tuple();
      const std::uint64_t n = s.inner.node_count();
      if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get())) != n)
        qvx::internal_failure("the node-keys tuple lists every node");
      const bool overrides = !s.adj_py_keys.empty();
      std::vector<std::string_view> names;
      if (overrides) names = s.inner.nodes();
      // The text of each node's display object, made once: it heads the node's line and stands
      // for the node in the rows of the nodes before it.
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
        auto row = s.inner.row_at_position(i);
        if (!row) qvx::internal_failure("index out of bounds");
        line = text_of(i);
        // Each edge goes on the line of its endpoint met first in node order: the nodes before i
        // are the ones seen.
        for (std::uint64_t w : *row) {
          if (w >= n) qvx::internal_failure("index out of bounds");
          if (w < i) continue;
          line.append(delimiter);
          if (overrides)
            append_str(line, s.adj_row_key_object(names[i], names[w]).get());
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

QVX_GRAPH_NOARGS(native_adjlist_canonical_body_safe) {
  return py::guarded_object([&] {
    return with_shared(self, [](PyGraph& s) { return py_bool(s.node_key_map.empty() && s.adj_py_keys.empty()); });
  });
}

QVX_GRAPH_NOARGS(native_has_adj_py_keys) {
  return py::guarded_object([&] { return with_shared(self, [](PyGraph& s) { return py_bool(!s.adj_py_keys.empty()); }); });
}

}  // namespace qvx::python::graph_methods
