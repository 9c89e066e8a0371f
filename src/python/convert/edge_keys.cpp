/*
 * Turns a multigraph edge key into text so that equal numbers share one spelling: True, 1 and 1.0
 * all give "int:1". edge_key_to_string tries str, then integer conversion, then float conversion,
 * and falls back to the type's name plus repr. Each failed attempt clears its Python error before
 * the next one starts.
 */
#include "python/convert/edge_keys.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/text.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// Lays out the shortest scientific digits anew: 1234.5 arrives as "1.2345e+03", so digits "12345"
// with exponent 3 put the point after four digits. 100.0 has the one digit "1" and is padded with
// zeros; 0.0001 gets three zeros after "0."; 1.5e+20 loses its plus sign.
std::string edge_key_float_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool neg = sci.front() == '-';
  if (neg) sci.remove_prefix(1);
  const std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits.push_back(c);
  const int exp = std::atoi(std::string(sci.substr(epos + 1)).c_str());
  const double ax = std::fabs(x);
  std::string out = neg ? "-" : "";
  if (ax >= 1e-4 && ax < 1e16) {
    if (exp >= 0) {
      const std::size_t int_len = static_cast<std::size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    } else {
      out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += "e" + std::to_string(exp);
  return out;
}

namespace {

std::string typed_text(PyObject* obj) {
  py::Ref name = py::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  if (!PyUnicode_Check(name.get())) py::raise_type_error("type __name__ is not a string");
  std::string out = lossy_utf8(name.get());
  out.push_back(':');
  if (PyTuple_Check(obj)) {
    // Null without an error means there was no bool to replace; otherwise (True, 2) is written as
    // (1, 2), like its equal.
    py::Ref rebuilt = py::Ref::steal(normalize_tuple_bools(obj));
    if (!rebuilt && PyErr_Occurred()) py::throw_already_set();
    if (rebuilt) return out + repr_text(rebuilt.get());
  }
  return out + repr_text(obj);
}

std::string decimal(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string edge_key_to_string(PyObject* obj) {
  if (PyUnicode_Check(obj)) {
    Py_ssize_t n = 0;
    if (const char* u = PyUnicode_AsUTF8AndSize(obj, &n)) return prefixed_text("str:", {u, static_cast<std::size_t>(n)});
    PyErr_Clear();
  }
  long long v = PyLong_AsLongLong(obj);
  // -1 is both a valid value and the error marker, so only a pending error tells them apart.
  if (!(v == -1 && PyErr_Occurred())) return prefixed_text("int:", decimal(v));
  PyErr_Clear();
  if (PyLong_Check(obj)) return prefixed_text("int:", int_repr_text(obj));
  double x = PyFloat_AsDouble(obj);
  if (x == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return typed_text(obj);
  }
  if (!PyFloat_CheckExact(obj)) {
    PyObject* f = PyFloat_FromDouble(x);
    if (f == nullptr) qvx::internal_failure("could not create a float");
    // An object that merely converts to float counts as a number only if it equals that float:
    // Fraction(1, 2) gives "float:0.5", while Decimal('0.1') keeps its type name and repr.
    if (!py_equals_truthy(obj, f)) return typed_text(obj);
  }
  if (std::isfinite(x) && x == std::trunc(x)) {
    // 2^63 does not fit a long long, hence the strict upper bound. 1e20 goes through __int__ and
    // gets the digits of the integer 10**20.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0)
      return prefixed_text("int:", decimal(static_cast<long long>(x)));
    py::Ref r = py::Ref::steal(PyObject_CallMethod(obj, "__int__", nullptr));
    if (r) return prefixed_text("int:", int_repr_text(r.get()));
    PyErr_Clear();
  }
  return "float:" + edge_key_float_text(x);
}

}  // namespace qvx::python
