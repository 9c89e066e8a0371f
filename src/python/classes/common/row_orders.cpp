// Row orders read from Python and rows written for a pickled state.

#include "python/classes/common/row_orders.hpp"

#include <string_view>

#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

std::optional<std::vector<qvx_classes::Row>> collect_index_rows(PyObject* rows, const qvx_classes::NodeTable& nodes) {
  std::vector<qvx_classes::Row> out;
  py::Ref outer = py::checked(PyObject_GetIter(rows));
  while (py::Ref item = py::Ref::steal(PyIter_Next(outer.get()))) {
    qvx_classes::Row row;
    py::Ref members = py::checked(PyObject_GetIter(item.get()));
    while (py::Ref x = py::Ref::steal(PyIter_Next(members.get()))) {
      NodeKeyBuffer buf;
      auto idx = nodes.index_of(node_key_to_string_inline(x.get(), buf));
      if (!idx) return std::nullopt;
      row.push_back(*idx);
    }
    if (PyErr_Occurred()) py::throw_already_set();
    out.push_back(std::move(row));
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

py::Ref state_rows_list(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows) {
  const std::vector<std::string_view> names = nodes.live_names();
  const std::size_t n = names.size();
  std::vector<py::Ref> texts;
  texts.reserve(n);
  for (std::string_view name : names)
    texts.push_back(py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))));
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  for (std::size_t i = 0; i < n; ++i) {
    auto row = qvx_classes::row_at_position(nodes, rows, i);
    if (!row) qvx::internal_failure("index out of bounds");
    py::Ref members = py::checked(PyList_New(static_cast<Py_ssize_t>(row->size())));
    for (std::size_t j = 0; j < row->size(); ++j) {
      const std::uint64_t k = (*row)[j];
      if (k >= n) qvx::internal_failure("index out of bounds");
      PyList_SET_ITEM(members.get(), static_cast<Py_ssize_t>(j), Py_NewRef(texts[k].get()));
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                    py::checked(PyTuple_Pack(2, texts[i].get(), members.get())).release());
  }
  return out;
}

}  // namespace qvx::python
