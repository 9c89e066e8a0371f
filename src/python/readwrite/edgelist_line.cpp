/*
 * Appends one edge's attributes as text; the append comes after the repr and its UTF-8 conversion,
 * so a failure there leaves the output as it was.
 */
#include "python/readwrite/edgelist_line.hpp"

#include "python/convert/attr_values.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

void write_edgelist_line(PyObject* live_dict, const qvx::runtime::AttrMap* attrs, std::string& out) {
  // Owns the temporary dict, which live_dict merely borrows below.
  py::Ref made;
  if (live_dict == nullptr) {
    if (attrs == nullptr || attrs->empty()) {
      out.append("{}");
      return;
    }
    made = attr_map_to_py_dict(*attrs);
    live_dict = made.get();
  }
  py::Ref r = py::checked(PyObject_Repr(live_dict));
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(r.get(), &n);
  if (p == nullptr) py::throw_already_set();
  out.append(p, static_cast<std::size_t>(n));
}

}  // namespace qvx::python
