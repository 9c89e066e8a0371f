// How many times the bulk operations have handed the heap's free pages back to the system, so that
// tests can tell which operations release and how often.

#include "python/py/boundary.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/detail/heap_release.hpp"

namespace qvx::python::test_hooks {
namespace {

// heap_releases() -> the number of releases made so far in this process
PyObject* heap_releases(PyObject*, PyObject*) {
  return py::guarded_object([]() -> PyObject* {
    return PyLong_FromUnsignedLongLong(qvx::runtime::detail::free_heap_release_count());
  });
}

}  // namespace

QVX_TEST_HOOK("heap_releases", heap_releases, METH_NOARGS);

}  // namespace qvx::python::test_hooks
