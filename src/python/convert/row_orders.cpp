/*
 * Walks an iterable of (node, row) tuples and converts each row's nodes, then the node itself, to
 * canonical keys. The first error from iteration, shape or conversion ends the walk, and the
 * orders gathered so far are dropped.
 */
#include "python/convert/row_orders.hpp"

#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

std::vector<RowOrder> collect_row_orders(PyObject* rows) {
  std::vector<RowOrder> out;
  py::Ref it = py::checked(PyObject_GetIter(rows));
  while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
    if (!PyTuple_Check(item.get())) py::raise_type_error(py::cannot_convert(item.get(), "PyTuple"));
    const Py_ssize_t n = PyTuple_GET_SIZE(item.get());
    if (n != 2)
      py::raise_value_error("expected tuple of length 2, but got tuple of length " + std::to_string(n));
    std::vector<std::string> row;
    py::Ref row_it = py::checked(PyObject_GetIter(PyTuple_GET_ITEM(item.get(), 1)));
    while (py::Ref nbr = py::Ref::steal(PyIter_Next(row_it.get()))) row.push_back(node_key_to_string(nbr.get()));
    // PyIter_Next returns null both at the end and on an error; without this test a raising
    // iterator would pass for a short row.
    if (PyErr_Occurred()) py::throw_already_set();
    out.emplace_back(node_key_to_string(PyTuple_GET_ITEM(item.get(), 0)), std::move(row));
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

}  // namespace qvx::python
