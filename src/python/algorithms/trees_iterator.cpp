// `spanning_tree_iterator_rust`: every spanning tree of a `Graph` up to `max_count`, computed in the
// constructor without the interpreter lock; each `__next__` turns one into a new `Graph` carrying
// copies of the source's attribute dicts as they are at that call. Weights that are NaN, infinite,
// maps or texts that are no number are refused naming the edge before the enumeration runs: the
// enumeration would otherwise yield nothing for a connected graph (NaN), or read them as 1.0.

#include <Python.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/spanning_enumeration.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/component_prechecks.hpp"
#include "python/algorithms/trees_enumeration_object.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/classic_args.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kNewSig("spanning_tree_iterator_rust", {{"g", true}, {"weight"}, {"minimum"}, {"max_count"}});

struct Trees {
  static constexpr const char* kTypeName = "spanning_tree_iterator_rust";
  using Found = algo::EnumeratedTrees;
  static std::size_t count(const Found& f) { return f.trees.size(); }
  static py::Ref graph_of(GraphRef& g, const Found& f, const std::vector<py::Ref>& held, std::size_t at) {
    return tree_graph_for_iterator(g, f.names, held, f.trees[at]);
  }
  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs);
};

struct Enumerated {
  algo::EnumeratedTrees trees;
  std::vector<py::Ref> held;
};

Enumerated enumerate(PyObject* graph, const std::string& weight, bool minimum, std::uint64_t max_count) {
  GraphRef g = extract_synced_graph_ref(graph, AttrSync::Edges);
  if (g.kind() == GraphKind::MultiGraph)
    qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
  const qvx_classes::Graph& s = *g.graph_store();
  // With fewer than two nodes no weight is read. A NaN is the partition kernel's refusal on a
  // connected graph, the forest's on a disconnected one; the search for which runs only then.
  if (max_count > 0 && s.node_count() >= 2) {
    check_edge_weights(g, s, weight, true);
    const qvx_classes::EdgeAttrStore& stored = s.edge_store();
    bool nan = false;
    for (std::size_t i = 0; i < stored.size() && !nan; ++i)
      nan = weight_fault(&stored.at_position(i).second, weight) == WeightFault::NaN;
    if (nan) {
      if (!bfs_is_connected_nogil(s)) check_edge_weights(g, s, weight, false);
      for (const qvx_classes::EdgeTriple& e : s.edges_ordered())
        if (weight_fault(e.attrs, weight) == WeightFault::NaN) raise_partition_nan(g, e.u, e.v);
    }
  }
  Enumerated out;
  {
    py::ReleaseGil nogil;
    out.trees = algo::enumerate_spanning_trees(s, weight, minimum, max_count);
  }
  out.held.reserve(out.trees.names.size());
  for (const std::string& key : out.trees.names) out.held.push_back(g.node_display(key));
  return out;
}

PyObject* Trees::construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind_classic(kNewSig, args, kwargs, a);
    const std::string weight(a[1] ? py::arg_str(a[1], "weight") : "weight");
    const bool minimum = a[2] ? py::arg_bool(a[2], "minimum") : true;
    const std::uint64_t max_count = a[3] ? py::arg_u64(a[3], "max_count") : 100;
    Enumerated made = enumerate(a[0], weight, minimum, max_count);
    return EnumerationObject<Trees>::make(type, a[0], std::move(made.trees), std::move(made.held));
  });
}

const bool g_registered = py::register_class_impl(py::ClassId::SpanningTreeIterator, &EnumerationObject<Trees>::impl);

}  // namespace

}  // namespace qvx::python
