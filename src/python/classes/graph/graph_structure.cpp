// Structural questions the package's Python layer asks of a `Graph` in one native pass: the
// two-colouring, the common neighbours of two nodes (added to the result in the order the
// interpreter's own set expression adds them, so the set iterates alike), and the certificates of
// complete and complete bipartite graphs.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/structure/structure_certificates.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/cpython_set_order.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

namespace {

using Row = qvx_classes::RowSpan;

Row dense_row(const PyGraph& s, std::uint64_t i) {
  auto row = s.inner.row_at_position(i);
  if (!row) qvx::internal_failure("index out of bounds");
  return *row;
}

// The node objects by dense index, checked against the store's node count.
py::Ref node_objects(PyGraph& s) {
  py::Ref objs = s.node_objects_tuple();
  if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get())) != s.inner.node_count())
    qvx::internal_failure("the node-keys tuple lists every node");
  return objs;
}

PyObject* object_at(PyObject* objs, std::uint64_t i) {
  if (i >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs))) qvx::internal_failure("index out of bounds");
  return PyTuple_GET_ITEM(objs, static_cast<Py_ssize_t>(i));
}

std::uint64_t hash_bits(PyObject* o) {
  const Py_hash_t h = PyObject_Hash(o);
  if (h == -1) py::throw_already_set();
  return static_cast<std::uint64_t>(h);
}

std::uint64_t dense_index_or_raise(PyGraph& s, PyObject* n, const char* message) {
  NodeKeyBuffer buf;
  auto idx = s.inner.node_table().index_of(node_key_to_string_inline(n, buf));
  if (!idx) qvx::throw_error(qvx::ErrorKind::GraphError, message);
  return *idx;
}

// A weight argument: none, or the text of a str.
std::optional<std::string_view> weight_arg(PyObject* o) {
  if (o == nullptr || o == Py_None) return std::nullopt;
  return py::arg_str(o, "weight");
}

// Whether some edge carries `weight` in its stored map or in its live dict. A key deleted only in
// a live dict still counts: the answer may be "carries" wrongly, never "lacks" wrongly.
bool some_edge_carries(PyGraph& s, std::string_view weight) {
  if (qvx::algo::any_stored_edge_map_has(s.inner, weight)) return true;
  if (s.edge_dicts.empty()) return false;
  py::Ref name = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
  // Held: a lookup may run the __eq__ of a key of the dict.
  for (const auto& [pos, d] : s.edge_dicts.held()) {
    const int r = PyDict_Contains(d.get(), name.get());
    if (r < 0) py::throw_already_set();
    if (r == 1) return true;
  }
  return false;
}

PyObject* pair_result(std::uint64_t a, std::uint64_t b) {
  py::Ref x = py::checked(PyLong_FromUnsignedLongLong(a));
  py::Ref y = py::checked(PyLong_FromUnsignedLongLong(b));
  return py::checked(PyTuple_Pack(2, x.get(), y.get())).release();
}

// The positions in `rv` (v's row) of the common neighbours, in the order in which the interpreter
// iterates Kv - {u, v}, the set made from v's row dict with u and v discarded. `removed` holds the
// positions of u and v in the row. Only when two of them share a home slot of the result's final
// table does that order differ from the row order in the result; only then is v's whole row hashed.
void order_by_difference_slots(std::vector<std::size_t>& common, Row rv, const std::vector<std::size_t>& removed,
                               PyObject* objs) {
  if (common.size() < 2) return;
  const std::uint64_t mask = qvx::runtime::cpython_set_mask_after(common.size());
  std::vector<std::uint64_t> homes;
  homes.reserve(common.size());
  for (std::size_t p : common) homes.push_back(hash_bits(object_at(objs, rv[p])) & mask);
  std::sort(homes.begin(), homes.end());
  if (std::adjacent_find(homes.begin(), homes.end()) == homes.end()) return;
  std::vector<std::uint64_t> hashes;
  hashes.reserve(rv.size());
  for (std::uint64_t w : rv) hashes.push_back(hash_bits(object_at(objs, w)));
  const std::vector<std::size_t> slots = qvx::runtime::cpython_set_slots_after_difference(hashes, removed);
  std::sort(common.begin(), common.end(), [&](std::size_t a, std::size_t b) { return slots[a] < slots[b]; });
}

}  // namespace

QVX_GRAPH_NOARGS(native_bipartite_color) {
  return py::guarded_object([&] {
    return with_shared(self, [](PyGraph& s) {
      py::Ref objs = node_objects(s);
      const qvx::algo::DiscoveryColouring c = qvx::algo::bipartite_discovery_colouring(s.inner);
      if (!c.bipartite) qvx::throw_error(qvx::ErrorKind::GraphError, "Graph is not bipartite.");
      py::Ref colours[2] = {py::checked(PyLong_FromLong(0)), py::checked(PyLong_FromLong(1))};
      py::Ref out = py::checked(PyDict_New());
      for (std::uint64_t i : c.order)
        if (PyDict_SetItem(out.get(), object_at(objs.get(), i), colours[c.colour[i]].get()) < 0)
          py::throw_already_set();
      return out.release();
    });
  });
}

const py::Signature kCommonNeighborsSig("Graph._native_common_neighbors", {{"u", true}, {"v", true}});
QVX_GRAPH_FASTCALL(native_common_neighbors) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kCommonNeighborsSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      // The result holds node objects; a row that shows another object for a member needs the
      // Python layer's own path.
      if (!s.adj_py_keys.empty()) Py_RETURN_NONE;
      const std::uint64_t iu = dense_index_or_raise(s, a[0], "u is not in the graph.");
      const std::uint64_t iv = dense_index_or_raise(s, a[1], "v is not in the graph.");
      py::Ref objs = node_objects(s);
      const Row ru = dense_row(s, iu);
      const Row rv = dense_row(s, iv);
      py::Ref out = py::checked(PySet_New(nullptr));
      auto add = [&](std::uint64_t w) {
        if (PySet_Add(out.get(), object_at(objs.get(), w)) < 0) py::throw_already_set();
      };
      // The model: Ku & (Kv - {u, v}) over the key views of the two row dicts. The intersection
      // walks u's row when it is no longer than the set, else the set in its slot order.
      std::vector<std::size_t> removed;
      for (std::size_t p = 0; p < rv.size(); ++p)
        if (rv[p] == iu || rv[p] == iv) removed.push_back(p);
      const std::size_t set_size = rv.size() - removed.size();
      const std::uint64_t n = s.inner.node_count();
      if (set_size >= ru.size()) {
        for (std::size_t p : qvx::algo::row_intersection_positions(ru, rv, n, iu, iv)) add(ru[p]);
        return out.release();
      }
      std::vector<std::size_t> common = qvx::algo::row_intersection_positions(rv, ru, n, iu, iv);
      order_by_difference_slots(common, rv, removed, objs.get());
      for (std::size_t p : common) add(rv[p]);
      return out.release();
    });
  });
}

const py::Signature kIsCompleteSig("Graph._native_is_complete_unweighted_graph", {{"weight"}});
QVX_GRAPH_FASTCALL(native_is_complete_unweighted_graph) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kIsCompleteSig, args, nargs, kwnames, a);
    const std::optional<std::string_view> weight = weight_arg(a[0]);
    return with_shared(self, [&](PyGraph& s) {
      bool ok = qvx::algo::is_complete_simple_structure(s.inner);
      if (ok && weight) ok = !some_edge_carries(s, *weight);
      return py::Ref::borrow(ok ? Py_True : Py_False).release();
    });
  });
}

const py::Signature kBipartitePartsSig("Graph._native_complete_bipartite_unweighted_parts", {{"weight"}});
QVX_GRAPH_FASTCALL(native_complete_bipartite_unweighted_parts) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kBipartitePartsSig, args, nargs, kwnames, a);
    const std::optional<std::string_view> weight = weight_arg(a[0]);
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      auto parts = qvx::algo::complete_bipartite_part_sizes(s.inner);
      if (!parts || (weight && some_edge_carries(s, *weight))) Py_RETURN_NONE;
      return pair_result(parts->first, parts->second);
    });
  });
}

const py::Signature kBipartiteCertificateSig("Graph._native_complete_bipartite_certificate_parts",
                                             {{"weight", true},
                                              {"nodes_seq", true},
                                              {"edges_seq", true},
                                              {"left_size", true},
                                              {"right_size", true}});
QVX_GRAPH_FASTCALL(native_complete_bipartite_certificate_parts) {
  return py::guarded_object([&] {
    py::Bound<5> a;
    py::bind(kBipartiteCertificateSig, args, nargs, kwnames, a);
    const std::optional<std::string_view> weight = weight_arg(a[0]);
    const std::uint64_t nodes_seq = py::arg_u64(a[1], "nodes_seq");
    const std::uint64_t edges_seq = py::arg_u64(a[2], "edges_seq");
    const std::uint64_t left = py::arg_u64(a[3], "left_size");
    const std::uint64_t right = py::arg_u64(a[4], "right_size");
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      std::uint64_t total = 0, product = 0;
      if (nodes_seq != s.nodes_seq || edges_seq != s.edges_seq || left == 0 || right == 0 ||
          __builtin_add_overflow(left, right, &total) || total != s.inner.node_count() ||
          __builtin_mul_overflow(left, right, &product) || product != s.inner.edge_count())
        Py_RETURN_NONE;
      if (weight) {
        // An attribute written through a live dict since the parts were found may be the weight.
        s.drain_edge_attr_watch();
        if (s.edges_dirty.load(std::memory_order_acquire)) Py_RETURN_NONE;
      }
      return pair_result(left, right);
    });
  });
}

}  // namespace qvx::python::graph_methods
