// The interpreter helpers the deep copies of every graph class share.

#include "python/classes/common/native_copies.hpp"

#include "python/classes/common/plain_dicts.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

py::Ref copy_deepcopy() {
  py::Ref mod = py::checked(PyImport_ImportModule("copy"));
  return py::checked(PyObject_GetAttrString(mod.get(), "deepcopy"));
}

py::Ref items_only(PyObject* d) { return PyDict_CheckExact(d) ? py::Ref::borrow(d) : plain_dict_copy(d); }

}  // namespace qvx::python
