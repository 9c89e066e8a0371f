/*
 * Rebuilds a dict, subclass or not, as an exact dict that shares its values.
 */
#include "python/classes/common/plain_dicts.hpp"

#include "python/py/errors.hpp"

namespace qvx::python {

py::Ref plain_dict_copy(PyObject* d) {
  py::Ref out = py::checked(PyDict_New());
  if (PyDict_Update(out.get(), d) < 0) py::throw_already_set();
  return out;
}

}  // namespace qvx::python
