#include "python/classes/common/live_dict_update.hpp"

#include "python/py/errors.hpp"
#include "runtime/error.hpp"

#include <cstdint>

namespace qvx::python {

namespace {

// A stamp that changes with every write into the dict (0 where the interpreter keeps none, which
// never matches a later reading's 1).
std::uint64_t dict_version(PyObject* d, std::uint64_t none = 0) {
#if PY_VERSION_HEX < 0x030C0000
  (void)none;
  return reinterpret_cast<PyDictObject*>(d)->ma_version_tag;
#else
  (void)d;
  return none;
#endif
}

}  // namespace

LiveDictUpdate::LiveDictUpdate(PyObject* live, PyObject* attr) : live_(py::Ref::borrow(live)) {
  // A dict whose own iteration or keys() differs from its storage is read once into a plain dict,
  // so that what is kept is exactly what the update writes.
  py::Ref plain;
  if (!PyDict_CheckExact(attr)) {
    plain = py::checked(PyDict_New());
    if (PyDict_Update(plain.get(), attr) < 0) py::throw_already_set();
    attr = plain.get();
  }
  const std::size_t n = static_cast<std::size_t>(PyDict_GET_SIZE(attr));
  if (n > kInPlace) {
    more_.reserve(n);
    spilled_ = true;
  }
  std::pair<PyObject*, PyObject*>* out = spilled_ ? more_.data() : in_place_;
  Py_ssize_t i = 0;
  PyObject *k, *v;
  bool same = true;  // each key is there already with the very value given
  const auto tag = dict_version(live), attr_tag = dict_version(attr);
  try {
    while (PyDict_Next(attr, &i, &k, &v)) {
      // A key's __eq__ may write into the update while it is read: never more entries than room.
      if (count_ == n) qvx::runtime_error("dictionary changed size during iteration");
      // Held before the lookup, which may run that __eq__ and drop the update's own reference.
      Py_INCREF(k);
      PyObject* old = PyDict_GetItemWithError(live, k);
      if (old == nullptr && PyErr_Occurred()) {
        Py_DECREF(k);
        py::throw_already_set();
      }
      Py_XINCREF(old);
      same &= old == v;
      if (spilled_) more_.emplace_back(k, old);
      else out[count_] = {k, old};
      ++count_;
    }
  } catch (...) {
    release();  // nothing was written yet
    throw;
  }
  if (count_ != n) {
    // The keys read are what the update writes; a dict that changed size while read (a key's
    // __eq__ writing into it) is refused before anything changes.
    release();
    qvx::runtime_error("dictionary changed size during iteration");
  }
  // Every key there already with the very value given, and neither dict written while read (a
  // key's __eq__ may write either): the update would change nothing a reader can see, so it is not
  // made.
  if (same && dict_version(live, 1) == tag && dict_version(attr, 1) == attr_tag) return;
  if (PyDict_Update(live, attr) < 0) {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    finish();
    PyErr_Restore(type, value, tb);
    py::throw_already_set();
  }
}

void LiveDictUpdate::finish() noexcept {
  if (count_ == 0) return;
  if (kept_) {
    release();
    return;
  }
  // The error in flight (an update that failed, or one the caller is unwinding with) outlives the
  // taking back.
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  take_back();
  kept_ = true;
  release();
  PyErr_Restore(type, value, tb);
}

void LiveDictUpdate::take_back() noexcept {
  PyObject* d = live_.get();
  std::pair<PyObject*, PyObject*>* e = entries();
  for (std::size_t j = 0; j < count_; ++j) {
    auto [k, old] = e[j];
    if (old != nullptr) {
      if (PyDict_SetItem(d, k, old) < 0) PyErr_Clear();
    } else if (PyDict_DelItem(d, k) < 0) {
      PyErr_Clear();  // an update that stopped short of it never added it
    }
  }
}

void LiveDictUpdate::release() noexcept {
  std::pair<PyObject*, PyObject*>* e = entries();
  for (std::size_t j = 0; j < count_; ++j) {
    Py_DECREF(e[j].first);
    Py_XDECREF(e[j].second);
  }
  count_ = 0;
}

}  // namespace qvx::python
