// One-call answers for loops the package's Python layer would otherwise run node by node: the
// self-loop edges, the degrees of a node bunch and the test of whether rows show their own objects
// (the bunch filter and the adjacency-list lines are shared: classes/common/row_emitters.hpp).

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/graph/graph_emit_rules.hpp"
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

using row_emitters::py_bool;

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

QVX_GRAPH_NOARGS(native_has_adj_py_keys) {
  return py::guarded_object([&] { return with_shared(self, [](PyGraph& s) { return py_bool(!s.adj_py_keys.empty()); }); });
}

}  // namespace qvx::python::graph_methods
