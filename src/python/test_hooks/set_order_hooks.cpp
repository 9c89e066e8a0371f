// Hooks into the model of the interpreter's set table, so that tests can hold it against sets the
// running interpreter builds.

#include <vector>

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/cpython_set_order.hpp"

namespace qvx::python::test_hooks {
namespace {

// set_mask_after(k): the table mask after k additions of distinct keys to an empty set.
PyObject* set_mask_after(PyObject*, PyObject* k) {
  return py::guarded_object([&] {
    const unsigned long long n = PyLong_AsUnsignedLongLong(k);
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    return py::checked(PyLong_FromUnsignedLongLong(qvx::runtime::cpython_set_mask_after(n))).release();
  });
}

// set_slots_after_difference(keys, removed): the slot of each of the distinct `keys` in
// set(dict.fromkeys(keys)) once the keys at the positions `removed` are taken out (None for those).
PyObject* set_slots_after_difference(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) py::raise_type_error("set_slots_after_difference(keys, removed)");
    py::Ref keys = py::checked(PySequence_Fast(args[0], "keys"));
    std::vector<std::uint64_t> hashes;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(keys.get()); ++i) {
      const Py_hash_t h = PyObject_Hash(PySequence_Fast_GET_ITEM(keys.get(), i));
      if (h == -1) py::throw_already_set();
      hashes.push_back(static_cast<std::uint64_t>(h));
    }
    py::Ref removed_seq = py::checked(PySequence_Fast(args[1], "removed"));
    std::vector<std::size_t> removed;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(removed_seq.get()); ++i) {
      const Py_ssize_t p = PyLong_AsSsize_t(PySequence_Fast_GET_ITEM(removed_seq.get(), i));
      if (p == -1 && PyErr_Occurred()) py::throw_already_set();
      if (p < 0 || static_cast<std::size_t>(p) >= hashes.size()) py::raise_value_error("removed position out of range");
      removed.push_back(static_cast<std::size_t>(p));
    }
    const std::vector<std::size_t> slots = qvx::runtime::cpython_set_slots_after_difference(hashes, removed);
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(slots.size())));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      PyObject* o = slots[i] == qvx::runtime::kNoSetSlot ? Py_NewRef(Py_None) : PyLong_FromSize_t(slots[i]);
      if (o == nullptr) py::throw_already_set();
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), o);
    }
    return out.release();
  });
}

// set_order_after_adds(keys): the distinct `keys` in the order a set iterates them after s.add of
// each in turn, starting from set().
PyObject* set_order_after_adds(PyObject*, PyObject* keys_arg) {
  return py::guarded_object([&] {
    py::Ref keys = py::checked(PySequence_Fast(keys_arg, "keys"));
    qvx::runtime::CpythonSetTable table;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(keys.get()); ++i) {
      const Py_hash_t h = PyObject_Hash(PySequence_Fast_GET_ITEM(keys.get(), i));
      if (h == -1) py::throw_already_set();
      table.add(static_cast<std::uint64_t>(h));
    }
    const std::vector<std::size_t> order = table.iteration_order();
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(order.size())));
    for (std::size_t i = 0; i < order.size(); ++i)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                      Py_NewRef(PySequence_Fast_GET_ITEM(keys.get(), static_cast<Py_ssize_t>(order[i]))));
    return out.release();
  });
}

}  // namespace

QVX_TEST_HOOK("set_order_after_adds", set_order_after_adds, METH_O);
QVX_TEST_HOOK("set_mask_after", set_mask_after, METH_O);
QVX_TEST_HOOK("set_slots_after_difference", set_slots_after_difference, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
