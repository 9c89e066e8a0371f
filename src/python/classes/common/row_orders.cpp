// Row orders read from Python and rows written for a pickled state.

#include "python/classes/common/row_orders.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "python/classes/common/rows_as_stored.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/detail/prefetch.hpp"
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

std::vector<py::Ref> node_key_texts(const qvx_classes::NodeTable& nodes) {
  const std::vector<std::string_view> names = nodes.live_names();
  std::vector<py::Ref> texts;
  texts.reserve(names.size());
  for (std::string_view name : names)
    texts.push_back(py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))));
  return texts;
}

py::Ref state_rows_list(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows) {
  return state_rows_list(nodes, rows, node_key_texts(nodes));
}

py::Ref state_rows_list(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows,
                        const std::vector<py::Ref>& texts) {
  const std::size_t n = texts.size();
  if (n != nodes.live_count()) qvx::internal_failure("index out of bounds");
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  // Members name nodes in no order: the texts of the next row are loaded while this one is written
  // (their counts change then).
  const auto texts_ahead = [&](std::size_t i) {
    if (i >= n) return;
    if (auto row = qvx_classes::row_at_position(nodes, rows, i))
      for (std::uint64_t k : *row)
        if (k < n) qvx::runtime::detail::prefetch_line(texts[k].get());
  };
  texts_ahead(0);
  for (std::size_t i = 0; i < n; ++i) {
    texts_ahead(i + 1);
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

namespace {

// The items of a sequence that is not a text: the object itself when it is an exact tuple, or an
// exact list that nothing may change while it is read (`stable`); else a new list of it (what
// list(o) gives).
py::Ref sequence_items(PyObject* o, bool stable) {
  if (PyUnicode_Check(o) || !PySequence_Check(o)) py::raise_type_error(py::cannot_convert(o, "Sequence"));
  if (PyTuple_CheckExact(o) || (stable && PyList_CheckExact(o))) return py::Ref::borrow(o);
  return py::checked(PySequence_List(o));
}

// Slots of key texts, by object identity once an object was looked up by name. Every object looked
// up is held, so no address is reused for another text while the table lives.
class TextSlots {
 public:
  explicit TextSlots(const qvx_classes::NodeTable& nodes) : nodes_(nodes) {}

  std::uint64_t slot_of(PyObject* text) {
    const auto id = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(text));
    // Stored as slot + 1: kNoSlot is kept as 0, the table's own empty mark being all ones.
    if (auto known = seen_.find(id)) return *known - 1;
    if (!PyUnicode_Check(text)) py::raise_type_error(py::cannot_convert(text, "PyString"));
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(text, &n);
    if (u == nullptr) py::throw_already_set();
    const std::uint64_t slot = nodes_.slot_of(std::string_view(u, static_cast<std::size_t>(n))).value_or(qvx_classes::kNoSlot);
    held_.push_back(py::Ref::borrow(text));
    seen_.insert(id, slot + 1);
    return slot;
  }

 private:
  const qvx_classes::NodeTable& nodes_;
  qvx::runtime::detail::IntIndexMap seen_;
  std::vector<py::Ref> held_;
};

}  // namespace

qvx_classes::SlotRowOrders read_state_rows(PyObject* rows, const std::string& what, const qvx_classes::NodeTable& nodes) {
  // A list as this module writes it is read in place, owners by position and members by identity.
  if (std::optional<qvx_classes::SlotRowOrders> in_place = pickle_frame::slot_rows_in_place(nodes, rows))
    return std::move(*in_place);
  qvx_classes::SlotRowOrders out;
  TextSlots slots(nodes);
  // Reading a pair or a member list other than an exact list or tuple runs Python code, which may
  // change the lists around it: the outer list is read from a copy, each pair's two items are taken
  // (and held) before its member list is read, and a member list is read in place only where no
  // code runs while it is walked (looking up a text runs none).
  py::Ref list = sequence_items(rows, false);
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(list.get());
  out.owners.reserve(static_cast<std::size_t>(count));
  out.starts.reserve(static_cast<std::size_t>(count) + 1);
  for (Py_ssize_t i = 0; i < count; ++i) {
    py::Ref pair = sequence_items(PySequence_Fast_GET_ITEM(list.get(), i), true);
    if (PySequence_Fast_GET_SIZE(pair.get()) != 2) qvx::value_error("expected a (key, members) pair in " + what);
    py::Ref owner = py::Ref::borrow(PySequence_Fast_GET_ITEM(pair.get(), 0));
    py::Ref listed = py::Ref::borrow(PySequence_Fast_GET_ITEM(pair.get(), 1));
    out.add_owner(slots.slot_of(owner.get()));
    py::Ref members = sequence_items(listed.get(), true);
    const Py_ssize_t k = PySequence_Fast_GET_SIZE(members.get());
    for (Py_ssize_t j = 0; j < k; ++j) out.add_member(slots.slot_of(PySequence_Fast_GET_ITEM(members.get(), j)));
  }
  return out;
}

}  // namespace qvx::python
