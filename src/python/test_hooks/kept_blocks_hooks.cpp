// The large arrays the stores that went left behind for the next store of their size: how many
// bytes and blocks are held, and a way to let them all go so that a build starts from fresh blocks.

#include "classes/detail/kept_blocks.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// kept_blocks(drop) -> (bytes, blocks) held, after dropping them all when `drop` is true
PyObject* kept_blocks(PyObject*, PyObject* drop) {
  return py::guarded_object([&]() -> PyObject* {
    const int truth = PyObject_IsTrue(drop);
    if (truth < 0) throw py::ErrorAlreadySet();
    if (truth) qvx_classes::detail::drop_kept_blocks();
    const auto [bytes, count] = qvx_classes::detail::kept_blocks_held();
    return Py_BuildValue("(nn)", static_cast<Py_ssize_t>(bytes), static_cast<Py_ssize_t>(count));
  });
}

}  // namespace

QVX_TEST_HOOK("kept_blocks", kept_blocks, METH_O);

}  // namespace qvx::python::test_hooks
