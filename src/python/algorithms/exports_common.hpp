#pragma once
// What the matrix exports share: node positions from a caller's node list, the three stored-weight
// rules (plain, typed, numeric), the proof that no edge carries a weight name, and the native vectors
// turned into Python lists once at the end.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"

namespace qvx::python {

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct KeyEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Canonical node key to position in a caller's node list; every item counts, node or not.
class NodePositions {
 public:
  enum class Repeat : std::uint8_t { FirstWins, LastWins };
  // Iterates `nodes` once; errors of the iteration or of a key conversion propagate.
  static NodePositions build(PyObject* nodes, Repeat repeat);
  std::optional<std::uint64_t> find(std::string_view key) const {
    const auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string, std::uint64_t, KeyHash, KeyEq> map_;
};

// A stored weight as a number, or none when the rule refuses it (the export then answers None).
std::optional<double> plain_weight(const qvx::runtime::CgseValue& v) noexcept;
// Exact integers only (|v| <= 2^53); Bool refused; a Float sets `float_needed`.
std::optional<double> typed_weight(const qvx::runtime::CgseValue& v, bool& float_needed) noexcept;
// Numbers and float text; anything but an Int clears `all_int`.
std::optional<double> numeric_weight(const qvx::runtime::CgseValue& v, bool& all_int) noexcept;
// Whether the default weight needs a float column: it has a fractional part, or is NaN or infinite.
bool default_needs_float(double w) noexcept;

// The attribute `name` is on no edge: neither in a live dict of the mirror (tested with the dict's
// own containment, whose error propagates) nor in a stored map.
template <class State>
bool no_edge_carries(const State& s, std::string_view name) {
  if (!s.edge_dicts.empty()) {
    const py::Ref key =
        py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    for (const auto& [pos, d] : s.edge_dicts.held()) {
      const int hit = PySequence_Contains(d.get(), key.get());
      if (hit < 0) py::throw_already_set();
      if (hit == 1) return false;
    }
  }
  const auto& edges = s.inner.edge_store();
  for (std::size_t pos = 0; pos < edges.size(); ++pos)
    if (edges.at_position(pos).second.get(name) != nullptr) return false;
  return true;
}

py::Ref index_list(const std::vector<std::uint64_t>& v);
py::Ref float_list(const std::vector<double>& v);
inline PyObject* py_bool(bool b) noexcept { return PyBool_FromLong(b ? 1 : 0); }

}  // namespace qvx::python
