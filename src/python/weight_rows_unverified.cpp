/*
 * Builds one Python exception class, derived from Exception, on the first request and returns the
 * same pointer on later ones.
 */
#include "python/weight_rows_unverified.hpp"

#include <string>

#include "python/py/errors.hpp"
#include "python/py/once.hpp"

namespace qvx::python {

namespace {
py::OnceCell<PyObject*> g_cell;
}

PyObject* weight_rows_unverified_type() {
  return g_cell.get_or_init([] {
    PyObject* t = PyErr_NewExceptionWithDoc(
        "_qvx.WeightRowsUnverified",
        "a weighted search that checked only the rows it expanded met a weight the delegation gate must see, "
        "or read too many rows to check them one by one. The caller re-runs with the whole-graph weight scan.",
        PyExc_Exception, nullptr);
    // Creation failed with a Python error pending; its text goes into the failure message so the
    // cause is kept.
    if (t == nullptr) {
      std::string why = py::take_error_text();
      qvx::internal_failure("Failed to initialize new exception type.: " + why);
    }
    return t;
  });
}

}  // namespace qvx::python
