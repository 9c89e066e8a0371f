/*
 * Turns Python node objects into the canonical key texts that stores compare, so that 1, True and
 * 1.0 all become "1" while the string "1" becomes "str:1:1". node_key_to_string is the general
 * path, trying types from the commonest to plain repr; node_key_to_string_inline does strings and
 * integers in a caller's buffer and hands everything else to it. Both paths must give identical
 * text for the same object, or a node stored through one would not be found through the other.
 */
#include "python/convert/node_keys.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "python/convert/probes.hpp"
#include "python/convert/text.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/recursion.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

namespace {

std::string decimal(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The integer conversion of the interpreter (honours __index__); nullopt with the error discarded.
std::optional<long long> try_int(PyObject* obj) {
  long long v = PyLong_AsLongLong(obj);
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

// As with integers, -1.0 is a real value unless an error is pending.
std::optional<double> try_float(PyObject* obj) {
  double d = PyFloat_AsDouble(obj);
  if (d == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return d;
}

// The view points into the str object's own cached UTF-8, so it lives only as long as that object.
// A str with a lone surrogate has no such form and throws.
std::string_view str_bytes(PyObject* s) {
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(s, &n);
  if (u == nullptr) py::throw_already_set();
  return {u, static_cast<std::size_t>(n)};
}

std::string tuple_key_text(PyObject* t) {
  py::Ref rebuilt = py::Ref::steal(normalize_tuple_bools(t));
  if (!rebuilt && PyErr_Occurred()) py::throw_already_set();
  return repr_text(rebuilt ? rebuilt.get() : t);
}

}  // namespace

// The length counts UTF-8 bytes, not characters: "ab" gives "str:2:ab". The 5 in the reserve
// covers "str:" and the second colon.
std::string str_node_key(std::string_view bytes) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, bytes.size());
  std::string out;
  out.reserve(bytes.size() + static_cast<std::size_t>(r.ptr - digits) + 5);
  out.append("str:").append(digits, r.ptr).push_back(':');
  out.append(bytes);
  return out;
}

// The array type admits only prefixes of four characters plus the terminator, which is why exactly
// 4 are appended.
std::string prefixed_text(const char (&prefix)[5], std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 4);
  out.append(prefix, 4).append(bytes);
  return out;
}

std::string_view int_node_key_inline(std::int64_t v, InlineNodeKey& buf) noexcept {
  auto r = std::to_chars(buf.bytes, buf.bytes + sizeof buf.bytes, v);
  buf.length = static_cast<std::uint32_t>(r.ptr - buf.bytes);
  return buf.view();
}

// Calls int's own __repr__, so a subclass with a different repr still yields plain digits; this
// also covers integers beyond 64 bits.
std::string int_repr_text(PyObject* obj) {
  py::Ref repr = py::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyLong_Type), "__repr__"));
  py::Ref r = py::checked(PyObject_CallOneArg(repr.get(), obj));
  if (!PyUnicode_Check(r.get())) py::raise_type_error(py::cannot_convert(r.get(), "PyString"));
  return std::string(str_bytes(r.get()));
}

// Writes what repr would give with bools as numbers, without calling Python: (1, True) becomes
// "(1, 1)" and (5,) becomes "(5,)". An empty tuple, an element of another type or an integer
// beyond 64 bits gives nullopt, and the caller takes a slower path.
std::optional<std::string> int_tuple_node_key(PyObject* t) {
  const Py_ssize_t n = PyTuple_GET_SIZE(t);
  if (n == 0) return std::nullopt;
  std::string out = "(";
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* e = PyTuple_GET_ITEM(t, i);
    if (!PyLong_CheckExact(e) && !PyBool_Check(e)) return std::nullopt;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(e, &overflow);
    if (overflow != 0) return std::nullopt;
    if (i != 0) out.append(", ");
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
  if (n == 1) out.push_back(',');
  out.push_back(')');
  return out;
}

// Returns a new tuple with bools replaced by ints at any depth, or null without an error when
// nothing changed. For (1, (True, 2), 3) the list appears at index 1, takes over the 1 before it,
// then gets (1, 2) and the untouched 3.
PyObject* normalize_tuple_bools(PyObject* t) {
  // Nested tuples recurse; the interpreter's limit bounds them as it bounds their repr.
  py::RecursionLevel level(" while normalising a node key");
  const Py_ssize_t n = PyTuple_GET_SIZE(t);
  py::Ref items;  // a list, made at the first replacement
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* e = PyTuple_GET_ITEM(t, i);
    py::Ref replacement;
    if (Py_IS_TYPE(e, &PyBool_Type)) {
      int truth = PyObject_IsTrue(e);
      if (truth < 0) py::throw_already_set();
      replacement = py::checked(PyLong_FromLong(truth));
    } else if (PyTuple_Check(e)) {
      replacement = py::Ref::steal(normalize_tuple_bools(e));
      if (!replacement && PyErr_Occurred()) py::throw_already_set();
    }
    if (replacement && !items) {
      items = py::checked(PyList_New(n));
      for (Py_ssize_t j = 0; j < i; ++j) {
        PyObject* prev = PyTuple_GET_ITEM(t, j);
        Py_INCREF(prev);
        PyList_SET_ITEM(items.get(), j, prev);
      }
    }
    if (items) {
      // PyList_SET_ITEM steals a reference, so a kept element needs one of its own while a
      // replacement gives up the one it has.
      PyObject* keep = replacement ? replacement.release() : (Py_INCREF(e), e);
      PyList_SET_ITEM(items.get(), i, keep);
    }
  }
  if (!items) return nullptr;
  return py::checked(PyList_AsTuple(items.get())).release();
}

std::string float_node_key(PyObject* obj, double x) {
  if (std::isfinite(x) && x == std::trunc(x)) {
    // Whole floats share the integer's text, so 2.0 gives "2". The upper bound is strict because
    // 2^63 does not fit a long long.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return decimal(static_cast<long long>(x));
    py::Ref r = py::Ref::steal(PyObject_CallMethod(obj, "__int__", nullptr));
    if (r) return int_repr_text(r.get());
    PyErr_Clear();
  }
  if (PyFloat_CheckExact(obj)) return repr_text(obj);
  if (PyFloat_Check(obj)) {
    // Uses float's repr directly, so a subclass cannot change the key by overriding its own.
    py::Ref r = py::checked(PyFloat_Type.tp_repr(obj));
    return std::string(str_bytes(r.get()));
  }
  py::Ref f = py::checked(PyFloat_FromDouble(x));
  int eq = PyObject_RichCompareBool(obj, f.get(), Py_EQ);
  if (eq < 0) py::throw_already_set();
  // An object equal to its float value gets the float's text; one that lost precision in the
  // conversion keeps its own repr.
  return repr_text(eq ? f.get() : obj);
}

// The order decides the key: bools pass the integer check, so True gives "1", and other objects
// with __index__ are treated as integers before float conversion is tried.
std::string node_key_to_string(PyObject* obj) {
  if (PyUnicode_Check(obj)) return str_node_key(str_bytes(obj));
  if (PyLong_Check(obj)) {
    if (auto v = try_int(obj)) return decimal(*v);
    return int_repr_text(obj);
  }
  if (PyFloat_Check(obj)) {
    if (auto d = try_float(obj)) return float_node_key(obj, *d);
  } else if (PyTuple_CheckExact(obj)) {
    if (auto k = int_tuple_node_key(obj)) return std::move(*k);
    return tuple_key_text(obj);
  }
  if (auto v = try_int(obj)) return decimal(*v);
  if (auto d = try_float(obj)) {
    PyObject* f = PyFloat_FromDouble(*d);
    if (f == nullptr) qvx::internal_failure("could not create a float");
    // Fraction(1, 2) equals 0.5 and takes its text; Decimal('0.1') differs from the float 0.1 and
    // goes on to repr.
    if (py_equals_truthy(obj, f)) return float_node_key(obj, *d);
  }
  if (PyTuple_Check(obj)) {
    // A tuple subclass holding only small ints, such as a named tuple, gets the same text as the
    // plain tuple.
    if (auto k = int_tuple_node_key(obj)) return std::move(*k);
  }
  return repr_text(obj);
}

// The returned view points into buf, either its inline bytes or its owned string, and ends with
// the next call on the same buffer. int_value is reset first so that no earlier integer remains;
// it is set only for int objects that fit 64 bits, not for 2.0, although that also gives "2".
std::string_view node_key_to_string_inline(PyObject* obj, NodeKeyBuffer& buf) {
  buf.int_value.reset();
  if (PyUnicode_Check(obj)) {
    std::string_view b = str_bytes(obj);
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, b.size());
    const std::size_t d = static_cast<std::size_t>(r.ptr - digits);
    // For "ab" the total is 2 bytes, 1 digit and 5 fixed characters: "str:" fills 0 to 3, the
    // digit 4, the colon 5 and the text starts at 6.
    if (b.size() + d + 5 <= sizeof buf.inline_key.bytes) {
      char* p = buf.inline_key.bytes;
      std::memcpy(p, "str:", 4);
      std::memcpy(p + 4, digits, d);
      p[4 + d] = ':';
      std::memcpy(p + 5 + d, b.data(), b.size());
      buf.inline_key.length = static_cast<std::uint32_t>(b.size() + d + 5);
      return buf.inline_key.view();
    }
    buf.owned = str_node_key(b);
    return buf.owned;
  }
  if (PyLong_Check(obj)) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow == 0 && !(v == -1 && PyErr_Occurred())) {
      buf.int_value = v;
      return int_node_key_inline(v, buf.inline_key);
    }
    PyErr_Clear();
    buf.owned = int_repr_text(obj);
    return buf.owned;
  }
  buf.owned = node_key_to_string(obj);
  return buf.owned;
}

// When items is given, each object is appended in step with its key. If the iterator or a
// conversion fails, the exception passes and items keeps the objects appended so far.
std::vector<std::string> collect_node_keys_from_iter(PyObject* iter, std::vector<py::Ref>* items) {
  std::vector<std::string> keys;
  for (;;) {
    PyObject* item = PyIter_Next(iter);
    if (item == nullptr) {
      if (PyErr_Occurred()) py::throw_already_set();
      return keys;
    }
    py::Ref held = py::Ref::steal(item);
    keys.push_back(node_key_to_string(held.get()));
    if (items != nullptr) items->push_back(std::move(held));
  }
}

}  // namespace qvx::python
