// The interpreter's summation rule as the module sees it, and conversions of terms and totals.

#include "python/classes/common/interpreter_sum.hpp"

#include <cstdint>

#include "python/py/errors.hpp"

namespace qvx::python {

namespace {

// v as hi * 2^64 + lo, or none beyond 128 bits.
std::optional<__int128> wide_int(PyObject* v) {
  py::Ref sixty_four = py::Ref::steal(PyLong_FromLong(64));
  py::Ref mask = py::Ref::steal(PyLong_FromUnsignedLongLong(~0ULL));
  if (!sixty_four || !mask) return std::nullopt;
  // The shift floors and the mask is taken in two's complement, so lo is nonnegative even for
  // negative v: -1 splits into hi = -1 and lo = 2^64 - 1, which add up to -1 again.
  py::Ref hi = py::Ref::steal(PyNumber_Rshift(v, sixty_four.get()));
  py::Ref lo = py::Ref::steal(PyNumber_And(v, mask.get()));
  // A failure may leave a Python exception set; the caller has to clear it.
  if (!hi || !lo) return std::nullopt;
  int overflow = 0;
  const long long h = PyLong_AsLongLongAndOverflow(hi.get(), &overflow);
  if (overflow != 0 || (h == -1 && PyErr_Occurred())) return std::nullopt;
  const unsigned long long l = PyLong_AsUnsignedLongLong(lo.get());
  if (l == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return static_cast<__int128>(h) * (static_cast<__int128>(1) << 64) + static_cast<__int128>(l);
}

}  // namespace

qvx::runtime::SumRule interpreter_sum_rule() noexcept {
  // Py_Version is the version of the running interpreter, not of the headers compiled against.
  static const qvx::runtime::SumRule rule = qvx::runtime::sum_rule_for_version(static_cast<std::uint32_t>(Py_Version));
  return rule;
}

std::optional<qvx::runtime::SumValue> live_number_term(PyObject* v, bool floats) {
  using qvx::runtime::SumValue;
  if (Py_IS_TYPE(v, &PyFloat_Type)) {
    if (!floats) return std::nullopt;
    return SumValue::of_float(PyFloat_AS_DOUBLE(v));
  }
  if (!Py_IS_TYPE(v, &PyLong_Type)) return std::nullopt;
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (overflow == 0) {
    // -1 is also a valid value, so only a pending exception tells failure apart.
    if (x == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    return SumValue::of_int(x);
  }
  std::optional<__int128> w = wide_int(v);
  if (!w) {
    // Needed for failed Python calls; a value that is merely too wide arrives here with no
    // exception set, and clearing is then harmless.
    PyErr_Clear();
    return std::nullopt;
  }
  return SumValue::of_int(*w);
}

py::Ref sum_value_to_py(const qvx::runtime::SumValue& v) {
  if (v.is_float) return py::checked(PyFloat_FromDouble(v.f));
  if (v.i >= INT64_MIN && v.i <= INT64_MAX) return py::checked(PyLong_FromLongLong(static_cast<long long>(v.i)));
  const bool negative = v.i < 0;
  // Negated as unsigned because the lowest value, -2^127, has no positive signed counterpart; here
  // it yields 2^127.
  const unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v.i) : static_cast<unsigned __int128>(v.i);
  py::Ref hi = py::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(u >> 64)));
  py::Ref lo = py::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(u)));
  py::Ref sixty_four = py::checked(PyLong_FromLong(64));
  // The magnitude is rebuilt from its halves and the sign applied last: -2^64 gives hi = 1 and lo
  // = 0, hence 2^64, then its negative.
  py::Ref shifted = py::checked(PyNumber_Lshift(hi.get(), sixty_four.get()));
  py::Ref out = py::checked(PyNumber_Or(shifted.get(), lo.get()));
  return negative ? py::checked(PyNumber_Negative(out.get())) : out;
}

}  // namespace qvx::python
