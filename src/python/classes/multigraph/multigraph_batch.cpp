// The batches of `MultiGraph`: the shared node batches, the keyed edge batch of the multigraph
// classes, add_edges_from (the plain batch first when the call has no keyword attributes) and the
// constructor's reading of incoming data.

#include <cstdint>
#include <optional>
#include <vector>

#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/classes/common/multi_build.hpp"
#include "python/classes/common/multi_insert.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"

namespace qvx::python {

template BatchOutcome node_batch<PyMultiGraph>(PyMultiGraph&, PyObject*);
template void add_exact_int_nodes<PyMultiGraph>(PyMultiGraph&, PyObject*);
template PyObject* batch_methods::try_add_nodes_from_batch<PyMultiGraph>(PyObject*, PyObject* const*, Py_ssize_t,
                                                                         PyObject*);
template PyObject* batch_methods::fast_add_int_nodes<PyMultiGraph>(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

void add_edges_from_impl(PyMultiGraph& s, PyObject* ebunch, PyObject* attr) {
  if (!insert_detail::has_items(attr) && multi_plain_edge_batch(s, ebunch, true)) return;
  add_keyed_edges_from(s, ebunch, attr);
}

void fill_from_incoming(PyMultiGraph& s, PyObject* data) { fill_multi_from_incoming(s, data); }

namespace multigraph_methods {

PyObject* try_add_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<PyMultiGraph>("_try_add_edges_from_batch"), {{"ebunch_to_add", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<PyMultiGraph>(self, [&](PyMultiGraph& s) -> PyObject* {
      std::optional<std::vector<std::uint64_t>> keys = multi_plain_edge_batch(s, a[0], false);
      if (!keys) Py_RETURN_NONE;
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(keys->size())));
      for (std::size_t i = 0; i < keys->size(); ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyLong_FromUnsignedLongLong((*keys)[i])).release());
      return out.release();
    });
  });
}

}  // namespace multigraph_methods

}  // namespace qvx::python
