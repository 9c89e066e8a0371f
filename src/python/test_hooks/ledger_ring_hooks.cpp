// The spare ring ledgers of the default size leave behind, so that tests can make a conversion
// take fresh memory or the ring of a ledger that has ended, and tell whether one was taken.

#include "python/py/boundary.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/evidence_ledger.hpp"

namespace qvx::python::test_hooks {
namespace {

// release_spare_ledger_ring() -> whether a spare ring was kept (it is freed)
PyObject* release_spare_ledger_ring(PyObject*, PyObject*) {
  return py::guarded_object([]() -> PyObject* {
    return PyBool_FromLong(qvx::runtime::EvidenceLedger::release_spare_ring() ? 1 : 0);
  });
}

}  // namespace

QVX_TEST_HOOK("release_spare_ledger_ring", release_spare_ledger_ring, METH_NOARGS);

}  // namespace qvx::python::test_hooks
