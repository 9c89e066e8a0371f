// The read side of `DiGraph` that is its own: successors (a live iterator over the node's live
// successor row dict), predecessors and adjacency.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/row_lists.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/text.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::digraph_methods {

namespace {

// `successors` and `neighbors`: the key iterator of the node's live successor row dict, so a row
// that changes under it fails its next step as any dict does.
PyObject* successor_iter(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::Ref row = with_exclusive_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      PyObject* n = a[0];
      ensure_hashable_unless_scalar(n);
      auto slot = node_slot_of(s, n);
      if (!slot) {
        qvx::throw_error(qvx::ErrorKind::GraphError,
                         "The node " + py_str_into_string(PyObject_Str(n)) + " is not in the digraph.");
      }
      return s.live_row_dict(RowSide::Succ, *slot);
    });
    return py::checked(PyObject_GetIter(row.get())).release();
  });
}

}  // namespace

const py::Signature kSuccessorsSig("DiGraph.successors", {{"n", true}});
QVX_DIGRAPH_FASTCALL(successors) { return successor_iter(kSuccessorsSig, self, args, nargs, kwnames); }

const py::Signature kNeighborsSig("DiGraph.neighbors", {{"n", true}});
QVX_DIGRAPH_FASTCALL(neighbors) { return successor_iter(kNeighborsSig, self, args, nargs, kwnames); }

const py::Signature kPredecessorsSig("DiGraph.predecessors", {{"n", true}});
QVX_DIGRAPH_FASTCALL(predecessors) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kPredecessorsSig, args, nargs, kwnames, a);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      auto shown = [&](std::string_view v, std::string_view u) { return s.pred_row_key_object(v, u); };
      return node_row_list(s, s.inner.pred_rows(), a[0], s.pred_py_keys.empty(), shown).release();
    });
  });
}

QVX_DIGRAPH_NOARGS(adjacency) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) {
      auto shown = [&](std::string_view u, std::string_view v) { return s.succ_row_key_object(u, v); };
      return adjacency_list(s, s.inner.succ_rows(), s.succ_py_keys.empty(), shown).release();
    });
  });
}

}  // namespace qvx::python::digraph_methods
