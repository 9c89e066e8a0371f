// `subgraph` and `edge_subgraph`: new, independent graphs holding part of the source, in a store
// that carries the source's ledger: the induced store taken whole, or the kept edges inserted.

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void finish_overrides(PyGraph& s, PyGraph& out) {
  if (!s.adj_py_keys.empty()) out.adj_py_keys = collect_adj_py_keys(s, out.inner);
}

// The store in one piece, nodes in `order` (distinct dense indices); `replayed`: the ledger also
// gets the records of inserting them one by one.
std::unique_ptr<PyGraph> induced_state(PyGraph& s, const std::vector<std::uint64_t>& order, bool replayed) {
  return copies::induced_state(s, order, [&](PyGraph& src, PyGraph& out) {
    if (replayed) out.inner.record_replayed_inserts();
    finish_overrides(src, out);
  });
}

}  // namespace

namespace graph_methods {

const py::Signature kSubgraphSig("Graph.subgraph", {{"nodes", true}});
QVX_GRAPH_FASTCALL(subgraph) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSubgraphSig, args, nargs, kwnames, a);
    auto state = with_shared(self, [&](PyGraph& s) {
      // The kept nodes in the source's node order and the edges between them in its edge order,
      // which is what inserting them one by one would give.
      return induced_state(s, copies::kept_in_node_order(s, a[0]), true);
    });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

QVX_GRAPH_FASTCALL(native_induced_subgraph_copy) {
  return copies::native_induced_subgraph_copy<PyGraph>(
      self, args, nargs, kwnames, [](PyGraph& s, PyGraph& out) { finish_overrides(s, out); });
}

QVX_GRAPH_FASTCALL(edge_subgraph) {
  return edge_subgraph_method<PyGraph>(self, args, nargs, kwnames, undirected_edge_key, finish_overrides);
}

}  // namespace graph_methods

}  // namespace qvx::python
