// The shared batches instantiated for `Graph`, and the one integer-node adder only `Graph` has.

#include "python/classes/graph/graph_batch.hpp"

#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/graph/graph_batch_rules.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"

namespace qvx::python {

QVX_INSTANTIATE_BATCHES(PyGraph)

namespace graph_methods {

const py::Signature kRangeStopSig("Graph._fast_add_int_nodes_range_stop", {{"stop", true}});
QVX_GRAPH_FASTCALL(fast_add_int_nodes_range_stop) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRangeStopSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { s.extend_lazy_int_nodes(py::arg_i64(a[0], "stop")); });
    Py_RETURN_NONE;
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
