// The parts of the batch staging that do not depend on the graph class.

#include "python/classes/common/batch_stage.hpp"

#include <cmath>
#include <new>
#include <string_view>
#include <utility>

#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

py::Ref batch_snapshot(PyObject* ebunch) {
  // A subclass that redefines iteration hands the per-item path other items than its storage holds.
  if (PyTuple_Check(ebunch)) {
    if (PyTuple_GET_SIZE(ebunch) < kMinBatchItems || Py_TYPE(ebunch)->tp_iter != PyTuple_Type.tp_iter) return {};
    return py::Ref::borrow(ebunch);
  }
  if (!batch_list_in_place(ebunch)) return {};
  return py::checked(PyList_AsTuple(ebunch));
}

py::Ref drained_iterator(PyObject* data) {
  py::Ref next = py::Ref::steal(PyObject_GetAttrString(data, "__next__"));
  if (!next) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
    PyErr_Clear();
    return {};
  }
  return py::checked(PySequence_List(data));
}

bool batch_list_in_place(PyObject* ebunch) {
  return PyList_Check(ebunch) && PyList_GET_SIZE(ebunch) >= kMinBatchItems &&
         Py_TYPE(ebunch)->tp_iter == PyList_Type.tp_iter;
}

bool batch_endpoint_ok(PyObject* x) {
  if (PyLong_CheckExact(x) || PyUnicode_CheckExact(x) || PyFloat_CheckExact(x)) return true;
  if (!is_plain_node_key(x)) return false;
  if (PyObject_Hash(x) == -1) {
    PyErr_Clear();
    return false;
  }
  return true;
}

bool scalar_attr_value(PyObject* v, qvx::runtime::CgseValue& out) {
  using qvx::runtime::CgseValue;
  PyTypeObject* t = Py_TYPE(v);
  if (t == &PyFloat_Type) {
    out = CgseValue::from_float(PyFloat_AS_DOUBLE(v));
  } else if (t == &PyBool_Type) {
    out = CgseValue::from_bool(v == Py_True);
  } else if (t == &PyLong_Type) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow != 0) return false;
    out = CgseValue::from_int(x);
  } else if (t == &PyUnicode_Type) {
    Py_ssize_t len = 0;
    const char* text = PyUnicode_AsUTF8AndSize(v, &len);
    if (text == nullptr) {
      PyErr_Clear();
      return false;
    }
    out = CgseValue::from_string({text, static_cast<std::size_t>(len)});
  } else {
    return false;
  }
  return true;
}

namespace {

// An exact dict of exact str keys and exact bool, float, str or 64-bit int values, converted
// without the general walk into what that walk gives (no Python code can run on the way); false,
// with `out` untouched, for any other dict, which the walk then converts.
bool scalar_attr_map(PyObject* d, qvx::runtime::AttrMap& out) {
  using qvx::runtime::CgseValue;
  if (!PyDict_CheckExact(d)) return false;
  qvx::runtime::AttrMap map;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  while (PyDict_Next(d, &pos, &k, &v)) {
    if (!PyUnicode_CheckExact(k)) return false;
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(k, &n);
    if (u == nullptr) {
      PyErr_Clear();
      return false;
    }
    const std::string_view key(u, static_cast<std::size_t>(n));
    if (attr_key_incompatible(key)) return false;
    CgseValue value;
    if (!scalar_attr_value(v, value)) return false;
    map.insert(key, std::move(value));
  }
  out = std::move(map);
  return true;
}

}  // namespace

bool batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out) {
  if (scalar_attr_map(d, out)) return true;
  return batch_try([&] { out = py_dict_to_attr_map(d); }) && !out.has_reserved_key();
}

namespace {

enum class OneWalk { Converted, NotPlain, Unsure };

// One walk of an exact dict: NotPlain where is_plain_scalar_attr_dict says no (a key not an exact
// str, a value not an exact bool, str, 64-bit int or non-NaN float), Converted (into `out`) where
// it says yes and the scalar conversion takes every entry, Unsure (out untouched) where a text does
// not encode or a name is one the store refuses: the two-step reading then decides as before.
OneWalk plain_scalar_map_one_walk(PyObject* d, qvx::runtime::AttrMap& out, qvx::runtime::AttrBodyArena* arena) {
  using qvx::runtime::CgseValue;
  qvx::runtime::AttrMap map;
  if (arena != nullptr) map.reserve_in(*arena, static_cast<std::size_t>(PyDict_GET_SIZE(d)));
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  bool unsure = false;
  while (PyDict_Next(d, &pos, &k, &v)) {
    if (!PyUnicode_CheckExact(k)) return OneWalk::NotPlain;
    PyTypeObject* t = Py_TYPE(v);
    CgseValue value;
    if (t == &PyFloat_Type) {
      const double x = PyFloat_AS_DOUBLE(v);
      if (std::isnan(x)) return OneWalk::NotPlain;
      value = CgseValue::from_float(x);
    } else if (t == &PyBool_Type) {
      value = CgseValue::from_bool(v == Py_True);
    } else if (t == &PyLong_Type) {
      int overflow = 0;
      const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
      if (overflow != 0) return OneWalk::NotPlain;
      value = CgseValue::from_int(x);
    } else if (t == &PyUnicode_Type) {
      if (unsure) continue;
      Py_ssize_t len = 0;
      const char* text = PyUnicode_AsUTF8AndSize(v, &len);
      if (text == nullptr) {
        PyErr_Clear();
        unsure = true;
        continue;
      }
      value = CgseValue::from_string({text, static_cast<std::size_t>(len)});
    } else {
      return OneWalk::NotPlain;
    }
    // Past a doubt only the plain test goes on: the rest of the walk may still say NotPlain.
    if (unsure) continue;
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(k, &n);
    if (u == nullptr) {
      PyErr_Clear();
      unsure = true;
      continue;
    }
    const std::string_view key(u, static_cast<std::size_t>(n));
    if (attr_key_incompatible(key)) {
      unsure = true;
      continue;
    }
    map.insert(key, std::move(value));
  }
  if (unsure) return OneWalk::Unsure;
  out = std::move(map);
  return OneWalk::Converted;
}

}  // namespace

bool plain_batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out, qvx::runtime::AttrBodyArena* arena) {
  if (PyDict_CheckExact(d)) {
    switch (plain_scalar_map_one_walk(d, out, arena)) {
      case OneWalk::Converted: return true;
      case OneWalk::NotPlain: return false;
      case OneWalk::Unsure: break;
    }
  }
  return is_plain_scalar_attr_dict(d) && batch_attr_map(d, out);
}

namespace {

// Room for the values of one small dict, each made in place and ended with the room.
class StagedValues {
 public:
  static constexpr std::size_t kRoom = qvx::runtime::AttrMap::kIndexThreshold - 1;
  StagedValues() = default;
  StagedValues(const StagedValues&) = delete;
  StagedValues& operator=(const StagedValues&) = delete;
  ~StagedValues() {
    for (std::size_t i = 0; i < count_; ++i) data()[i].~CgseValue();
  }
  // Requires size() < kRoom.
  template <class Make>
  void emplace(Make&& make) {
    new (raw_ + count_ * sizeof(qvx::runtime::CgseValue)) qvx::runtime::CgseValue(make());
    ++count_;
  }
  qvx::runtime::CgseValue* data() noexcept { return std::launder(reinterpret_cast<qvx::runtime::CgseValue*>(raw_)); }
  std::size_t size() const noexcept { return count_; }

 private:
  alignas(qvx::runtime::CgseValue) unsigned char raw_[kRoom * sizeof(qvx::runtime::CgseValue)];
  std::size_t count_ = 0;
};

}  // namespace

bool PlainDictReader::read(PyObject* d, qvx::runtime::AttrMap& out) {
  using qvx::runtime::CgseValue;
  if (!PyDict_CheckExact(d) || PyDict_GET_SIZE(d) <= 0 || static_cast<std::size_t>(PyDict_GET_SIZE(d)) > kSlots)
    return plain_batch_attr_map(d, out, &arena_);
  StagedValues values;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  bool unsure = false;
  while (PyDict_Next(d, &pos, &k, &v)) {
    // The same tests, in the same order, as the one walk of plain_batch_attr_map.
    if (!PyUnicode_CheckExact(k)) return false;
    PyTypeObject* t = Py_TYPE(v);
    if (t == &PyFloat_Type) {
      if (std::isnan(PyFloat_AS_DOUBLE(v))) return false;
      if (unsure) continue;
      values.emplace([&] { return CgseValue::from_float(PyFloat_AS_DOUBLE(v)); });
    } else if (t == &PyBool_Type) {
      if (unsure) continue;
      values.emplace([&] { return CgseValue::from_bool(v == Py_True); });
    } else if (t == &PyLong_Type) {
      int overflow = 0;
      const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
      if (overflow != 0) return false;
      if (unsure) continue;
      values.emplace([&] { return CgseValue::from_int(x); });
    } else if (t == &PyUnicode_Type) {
      if (unsure) continue;
      Py_ssize_t len = 0;
      const char* text = PyUnicode_AsUTF8AndSize(v, &len);
      if (text == nullptr) {
        PyErr_Clear();
        unsure = true;
        continue;
      }
      values.emplace([&] { return CgseValue::from_string({text, static_cast<std::size_t>(len)}); });
    } else {
      return false;
    }
    const std::size_t j = values.size() - 1;
    if (key_objects_[j] == k) continue;
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(k, &n);
    if (u == nullptr) {
      PyErr_Clear();
      unsure = true;
      continue;
    }
    const std::string_view key(u, static_cast<std::size_t>(n));
    if (attr_key_incompatible(key)) {
      unsure = true;
      continue;
    }
    // Forgotten first: a text that runs out of memory leaves no stale pairing behind.
    key_objects_[j] = nullptr;
    key_texts_[j].assign(key);
    key_objects_[j] = k;
  }
  // A doubt is settled by the two-step reading, as plain_batch_attr_map settles it.
  if (unsure) return plain_batch_attr_map(d, out, &arena_);
  qvx::runtime::AttrMap map;
  map.assign_distinct(key_texts_.data(), values.data(), values.size(), &arena_);
  out = std::move(map);
  return true;
}

bool weight_only_attr_map(PyObject* d, qvx::runtime::AttrMap& out) {
  if (PyDict_GET_SIZE(d) != 1) return false;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  if (!PyDict_Next(d, &pos, &k, &v) || !PyUnicode_CheckExact(k) || !PyFloat_CheckExact(v)) return false;
  if (PyUnicode_GET_LENGTH(k) != 6 || PyUnicode_CompareWithASCIIString(k, "weight") != 0) return false;
  out = qvx::runtime::AttrMap();
  out.insert("weight", qvx::runtime::CgseValue::from_float(PyFloat_AS_DOUBLE(v)));
  return true;
}

bool attr_key_incompatible(std::string_view name) {
  constexpr std::string_view kPrefix = "__qvx_incompatible";
  return name.substr(0, kPrefix.size()) == kPrefix;
}

}  // namespace qvx::python
