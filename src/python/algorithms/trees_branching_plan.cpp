// `rodozezu_maximum_branching_plan(sources, targets, weights, partitions=None)`: Edmonds' branching
// over column-form edges, returned as a plan (the last level's branching and one unwind step per
// contraction) that the package's Python layer applies to its own edges. No graph is read.

#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/trees/branchings.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Turns three or four parallel Python sequences into one vector of edges, runs the branching
// kernel on it and converts the resulting plan into nested Python objects. Position ties the
// columns together: edge k takes entry k of each one. `column` reads the sequences, with
// `status_of_code` as the reader for partitions, and `key_list` writes key vectors back as lists.
// Errors of the kernel come back as an enum and become Python exceptions once the lock is held
// again.
const py::Signature kPlanSig("rodozezu_maximum_branching_plan",
                             {{"sources", true}, {"targets", true}, {"weights", true}, {"partitions"}});

// `read` converts one item and gets the column's name for its error message. `items` holds a
// reference to each entry, so entries stay alive even if a conversion runs Python code that
// changes the original sequence.
template <class T, class Read>
std::vector<T> column(PyObject* o, const char* name, Read&& read) {
  const std::vector<py::Ref> items = py::arg_sequence_items(o, name);
  std::vector<T> out;
  out.reserve(items.size());
  for (const py::Ref& x : items) out.push_back(read(x.get(), name));
  return out;
}

// Codes 1 and 2 select a state, and the rest of the range 0 to 255 means open: 0 and 7 both give
// `Open`, while 256 raises `OverflowError`.
algo::PartitionStatus status_of_code(PyObject* o, const char* name) {
  const std::uint64_t code = py::arg_u64(o, name);
  if (code > 255) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    py::throw_already_set();
  }
  if (code == 1) return algo::PartitionStatus::Included;
  if (code == 2) return algo::PartitionStatus::Excluded;
  return algo::PartitionStatus::Open;
}

py::Ref key_list(const std::vector<std::uint64_t>& keys) {
  py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(keys.size())));
  // `PyList_SET_ITEM` takes over the reference, hence `release()`. If a conversion fails midway,
  // `list` still owns the partly filled list and frees it.
  for (std::size_t i = 0; i < keys.size(); ++i)
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                    py::checked(PyLong_FromUnsignedLongLong(keys[i])).release());
  return list;
}

PyObject* rodozezu_maximum_branching_plan(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kPlanSig, args, nargs, kwnames, a);
    // Columns are converted in argument order, so a bad entry in `sources` is reported before one
    // in `targets`, and both before a length mismatch.
    const auto sources = column<std::uint64_t>(a[0], "sources", py::arg_u64);
    const auto targets = column<std::uint64_t>(a[1], "targets", py::arg_u64);
    const auto weights = column<double>(a[2], "weights", py::arg_f64);
    std::vector<algo::PartitionStatus> partitions;
    // Separates an omitted column from an empty one: for three edges, an empty `partitions`
    // sequence fails the length check, while leaving it out makes all three edges open.
    const bool given = a.has(3);
    if (given) partitions = column<algo::PartitionStatus>(a[3], "partitions", status_of_code);
    const std::size_t m = sources.size();
    // The loop below indexes every column up to `m`, so unequal lengths must stop here.
    if (targets.size() != m || weights.size() != m || (given && partitions.size() != m))
      qvx::value_error("edge columns must have the same length");
    std::vector<algo::PlanEdge> edges(m);
    for (std::size_t k = 0; k < m; ++k)
      edges[k] = {sources[k], targets[k], weights[k], given ? partitions[k] : algo::PartitionStatus::Open};
    algo::BranchingPlanResult r;
    {
      // `edges` is a private copy of the input, so the kernel touches no Python object while the
      // lock is released.
      py::ReleaseGil nogil;
      r = algo::rodozezu_maximum_branching_plan_kernel(edges);
    }
    // `r.error` is read only when there is no plan. Each case has to set a Python exception,
    // because `throw_already_set` below relies on one being pending; a new enumerator needs its
    // own case.
    if (!r.plan) {
      switch (r.error) {
        case algo::BranchingPlanError::NoIncomingCircuitEdge:
          PyErr_SetString(PyExc_Exception, "Couldn't find edge incoming to merged node.");
          break;
        case algo::BranchingPlanError::MissingMinimumEdge:
          PyErr_SetNone(PyExc_Exception);
          break;
        case algo::BranchingPlanError::MergedIdOverflow:
          PyErr_SetString(PyExc_OverflowError, "no node id is left above the largest endpoint for a merged node");
          break;
      }
      py::throw_already_set();
    }
    py::Ref steps = py::checked(PyList_New(static_cast<Py_ssize_t>(r.plan->steps.size())));
    for (std::size_t i = 0; i < r.plan->steps.size(); ++i) {
      const algo::UnwindStep& s = r.plan->steps[i];
      py::Ref circuit = key_list(s.circuit_keys);
      py::Ref removed = py::checked(PyLong_FromUnsignedLongLong(s.removed_key));
      // `PyTuple_Pack` takes its own references, so `circuit` and `removed` can drop theirs at the
      // end of the pass; the tuple's reference moves into the list.
      PyList_SET_ITEM(steps.get(), static_cast<Py_ssize_t>(i),
                      py::checked(PyTuple_Pack(2, circuit.get(), removed.get())).release());
    }
    py::Ref branching = key_list(r.plan->branching_keys);
    // The starting branching comes first in the result, then the steps in the order in which the
    // caller applies them.
    return py::checked(PyTuple_Pack(2, branching.get(), steps.get())).release();
  });
}

PyMethodDef kBranchingPlanFunctions[] = {
    {"rodozezu_maximum_branching_plan", py::as_cfunction(&rodozezu_maximum_branching_plan),
     METH_FASTCALL | METH_KEYWORDS,
     "rodozezu_maximum_branching_plan(sources, targets, weights, partitions=None)\n--\n\n"
     "Edmonds' maximum branching of column-form edges as (branching_keys, [(circuit_keys, removed_key), ...]): "
     "start from branching_keys and, step by step, add the circuit's keys and drop the removed one."},
};

const FunctionTableRegistration kRegisterBranchingPlan(kBranchingPlanFunctions);

}  // namespace

}  // namespace qvx::python
