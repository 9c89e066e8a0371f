// The batches of `MultiGraph`: the shared node batches, add_edges_from and the constructor's reading
// of incoming data over this class's state (the keyed batch methods are multi_batch_methods.hpp's),
// and the explicit-key single edges.

#include <cstdint>
#include <optional>
#include <vector>

#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/classes/common/multi_build.hpp"
#include "python/classes/common/multi_weighted_batch.hpp"
#include "python/classes/common/multi_insert.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"

namespace qvx::python {

template BatchOutcome node_batch<PyMultiGraph>(PyMultiGraph&, PyObject*);
template BatchOutcome multi_weighted_triples_batch<PyMultiGraph>(PyMultiGraph&, PyObject*, std::string_view);
template void add_exact_int_nodes<PyMultiGraph>(PyMultiGraph&, PyObject*);
template PyObject* batch_methods::try_add_nodes_from_batch<PyMultiGraph>(PyObject*, PyObject* const*, Py_ssize_t,
                                                                         PyObject*);
template PyObject* batch_methods::fast_add_int_nodes<PyMultiGraph>(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

void add_edges_from_impl(PyMultiGraph& s, PyObject* ebunch, PyObject* attr) { add_multi_edges_from(s, ebunch, attr); }

void fill_from_incoming(PyMultiGraph& s, PyObject* data) { fill_multi_from_incoming(s, data); }

namespace {
using S = PyMultiGraph;
// The fresh int-pair batch is taken only where the store builds it (multi_fresh_int_pairs_batch).
static_assert(requires(qvx_classes::MultiGraph& st, const std::vector<std::string_view>& names,
                       const std::vector<qvx_classes::MultiGraph::PlainIndexPair>& pairs, std::vector<std::uint64_t>* keys) {
  st.extend_fresh_plain_index_pairs_unrecorded(names, pairs, keys);
});
}  // namespace

namespace multigraph_methods {

#define QVX_EXPLICIT_EDGE_METHOD(fn, pyname)                                                                    \
  PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {                    \
    static const py::Signature sig(qualified_name<S>(pyname), {{"u", true}, {"v", true}, {"key", true}});       \
    return explicit_edge(sig, self, args, nargs, kwnames);                                                      \
  }

namespace {

// The explicit-key single edge of integer endpoints on a pair without edges: its key object, or None.
// An unhashable key is refused as add_edge refuses it, before anything changes.
PyObject* explicit_edge(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      ensure_hashable_unless_scalar(a[2]);
      py::Ref key = fast_add_explicit_edge_impl(s, a[0], a[1], a[2]);
      if (!key) Py_RETURN_NONE;
      return key.release();
    });
  });
}

}  // namespace

QVX_EXPLICIT_EDGE_METHOD(fast_add_explicit_int_edge, "_fast_add_explicit_int_edge")
QVX_EXPLICIT_EDGE_METHOD(fast_add_explicit_str_edge, "_fast_add_explicit_str_edge")
QVX_EXPLICIT_EDGE_METHOD(fast_add_explicit_fresh_int_endpoint_edge, "fast_add_explicit_fresh_int_endpoint_edge")
#undef QVX_EXPLICIT_EDGE_METHOD

}  // namespace multigraph_methods

}  // namespace qvx::python
