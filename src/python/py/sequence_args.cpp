/*
 * Copies a sequence argument into a vector of owned references, so the items outlive later changes
 * to the sequence.
 */
#include "python/py/sequence_args.hpp"

#include "python/py/extract.hpp"

namespace qvx::py {

std::vector<Ref> arg_sequence_items(PyObject* o, const char* name, NoneReason none) {
  // A str passes the sequence check below, so it must be refused first.
  if (PyUnicode_Check(o)) argument_error(name, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(o)) argument_error(name, refusal_reason(o, "Sequence", none));
  const Py_ssize_t n = PySequence_Size(o);
  if (n < 0) argument_failed(name);
  std::vector<Ref> items;
  items.reserve(static_cast<std::size_t>(n));
  // If the sequence shrinks meanwhile, the read fails with IndexError.
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(o, i));
    if (!item) argument_failed(name);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace qvx::py
