#include "python/classes/common/live_dict_update.hpp"

#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

LiveDictUpdate::LiveDictUpdate(PyObject* live, PyObject* attr) : live_(py::Ref::borrow(live)) {
  // A dict whose own iteration or keys() differs from its storage is read once into a plain dict,
  // so that what is kept is exactly what the update writes.
  py::Ref plain;
  if (!PyDict_CheckExact(attr)) {
    plain = py::checked(PyDict_New());
    if (PyDict_Update(plain.get(), attr) < 0) py::throw_already_set();
    attr = plain.get();
  }
  if (hold_small_live(live, attr)) {
    if (PyDict_Update(live, attr) < 0) {
      PyObject *type, *value, *tb;
      PyErr_Fetch(&type, &value, &tb);
      finish();
      PyErr_Restore(type, value, tb);
      py::throw_already_set();
    }
    return;
  }
  const std::size_t n = static_cast<std::size_t>(PyDict_GET_SIZE(attr));
  if (n > kInPlace) {
    more_.reserve(n);
    spilled_ = true;
  }
  std::pair<PyObject*, PyObject*>* out = spilled_ ? more_.data() : in_place_;
  Py_ssize_t i = 0;
  PyObject *k, *v;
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
  if (PyDict_Update(live, attr) < 0) {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    finish();
    PyErr_Restore(type, value, tb);
    py::throw_already_set();
  }
}

bool LiveDictUpdate::hold_small_live(PyObject* live, PyObject* attr) noexcept {
  // Only str keys on both sides: then no comparison the update makes runs user code, nothing but
  // the update changes either dict, and the update can fail only by running short on a key it adds.
  const Py_ssize_t size = PyDict_GET_SIZE(live);
  if (size > static_cast<Py_ssize_t>(kInPlace)) return false;
  Py_ssize_t i = 0;
  PyObject *k, *v;
  while (PyDict_Next(attr, &i, &k, &v))
    if (!PyUnicode_CheckExact(k)) return false;
  i = 0;
  std::size_t j = 0;
  while (PyDict_Next(live, &i, &k, &v)) {
    if (!PyUnicode_CheckExact(k)) {
      count_ = j;
      release();
      return false;
    }
    Py_INCREF(k);
    Py_INCREF(v);
    in_place_[j++] = {k, v};
    count_ = j;
  }
  // The dict as it was, entry by entry: the update replaces values of these keys in place and
  // appends the keys it adds after them. A dict with no entries has nothing to take back but the
  // keys added.
  held_live_ = true;
  live_size_ = j;
  return true;
}

void LiveDictUpdate::finish() noexcept {
  if (count_ == 0 && !held_live_) return;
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
  if (held_live_) {
    // Values put back under keys that are there (no allocation), then the keys the update added,
    // which follow the dict's first live_size_ entries, deleted from the last one read.
    for (std::size_t j = 0; j < count_; ++j)
      if (PyDict_SetItem(d, e[j].first, e[j].second) < 0) PyErr_Clear();
    while (PyDict_GET_SIZE(d) > static_cast<Py_ssize_t>(live_size_)) {
      Py_ssize_t i = 0, at = 0;
      PyObject *k, *v, *added = nullptr;
      while (PyDict_Next(d, &i, &k, &v))
        if (at++ == static_cast<Py_ssize_t>(live_size_)) {
          added = k;
          break;
        }
      if (added == nullptr) break;
      Py_INCREF(added);
      const int gone = PyDict_DelItem(d, added);
      Py_DECREF(added);
      if (gone < 0) {
        PyErr_Clear();
        break;
      }
    }
    return;
  }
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
