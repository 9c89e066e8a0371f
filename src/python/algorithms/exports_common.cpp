/*
 * Holds the conversions shared by the matrix exports: node lists into positions, stored attribute
 * values into doubles under three rules of differing strictness, and finished vectors into Python
 * lists. The weight rules answer with an empty optional instead of throwing, so a caller can give
 * up its export quietly, and two of them also report through a reference flag that is only ever
 * moved one way, letting one flag gather over many edges.
 */
#include "python/algorithms/exports_common.hpp"

#include <cmath>
#include <cstring>

#include "python/convert/node_keys.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::python {

using qvx::runtime::CgseValue;

NodePositions NodePositions::build(PyObject* nodes, Repeat repeat) {
  NodePositions out;
  py::Ref it = py::checked(PyObject_GetIter(nodes));
  std::uint64_t at = 0;
  while (true) {
    py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      if (PyErr_Occurred()) py::throw_already_set();
      break;
    }
    std::string key = node_key_to_string(item.get());
    // For the list [x, y, x], `LastWins` maps x to 2 and `FirstWins` keeps 0.
    if (repeat == Repeat::LastWins)
      out.map_.insert_or_assign(std::move(key), at);
    else
      out.map_.try_emplace(std::move(key), at);
    // Counts repeats too, so positions match the caller's list and not the number of distinct
    // keys.
    ++at;
  }
  return out;
}

std::optional<double> plain_weight(const CgseValue& v) noexcept {
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  // Large integers may be rounded here: 2^53 + 1 has no exact double, and `typed_weight` refuses
  // it.
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_float()) return v.as_float();
  return std::nullopt;
}

std::optional<double> typed_weight(const CgseValue& v, bool& float_needed) noexcept {
  // Up to this magnitude every integer has an exact double, so the value survives the trip through
  // the float column.
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  if (v.is_int()) {
    const std::int64_t i = v.as_int();
    if (i < -kExact || i > kExact) return std::nullopt;
    return static_cast<double>(i);
  }
  if (v.is_float()) {
    float_needed = true;
    return v.as_float();
  }
  return std::nullopt;
}

std::optional<double> numeric_weight(const CgseValue& v, bool& all_int) noexcept {
  const std::optional<double> w = qvx::runtime::number_of_value(v);
  if (w && !v.is_int()) all_int = false;
  return w;
}

// 2.5 leaves 0.5 and 2.0 leaves 0. Infinity minus itself is NaN, which never equals 0, so the
// negated comparison catches infinities and NaN without a separate test.
bool default_needs_float(double w) noexcept { return !(w - std::trunc(w) == 0.0); }

py::Ref index_list(const std::vector<std::uint64_t>& v) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
  for (std::size_t i = 0; i < v.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyLong_FromUnsignedLongLong(v[i])).release());
  return out;
}

py::Ref float_list(const std::vector<double>& v) {
  // Weights repeat (unweighted edges, small integral weights): one float object per small integral
  // value and a reuse of the previous one save an allocation for most entries.
  constexpr int kSmall = 256;
  py::Ref small[kSmall + 2];  // then +inf and -inf
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
  PyObject* last = nullptr;
  double last_w = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double w = v[i];
    PyObject* item = nullptr;
    // Compares bits, not values, so 0.0 and -0.0 stay distinct and a repeated NaN can still be
    // reused.
    if (last != nullptr && std::memcmp(&w, &last_w, sizeof w) == 0) {
      item = last;
    } else if (std::isinf(w) || (w >= 0.0 && w < kSmall && w == std::trunc(w) && !std::signbit(w))) {
      // 3.0 uses cell 3, positive infinity cell 256 and negative infinity cell 257. Negative zero
      // was kept out above, as it would share cell 0 with 0.0.
      py::Ref& cell = std::isinf(w) ? small[w > 0 ? kSmall : kSmall + 1] : small[static_cast<int>(w)];
      if (!cell) cell = py::checked(PyFloat_FromDouble(w));
      item = cell.get();
    }
    if (item != nullptr) {
      // The list slot takes over one reference, so a shared object needs an extra one for each
      // slot.
      Py_INCREF(item);
    } else {
      item = PyFloat_FromDouble(w);
      if (item == nullptr) py::throw_already_set();
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), item);
    // Borrowed: the list being filled keeps the object alive.
    last = item;
    last_w = w;
  }
  return out;
}

}  // namespace qvx::python
