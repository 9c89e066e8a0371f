#pragma once
// The `cutoff` argument of the Dijkstra searches: None (or absent) for no bound, else the number
// read as a 64-bit float by the interpreter's float conversion (its float or index protocol, so a
// str is refused with the argument error naming `cutoff`; an int too large for a float raises the
// interpreter's OverflowError). The searches skip tentative distances above it: a NaN bound cuts
// nothing and a negative one keeps the sources alone.

#include <Python.h>

#include <limits>
#include <optional>

#include "python/py/extract.hpp"

namespace qvx::python {

struct DijkstraCutoff {
  bool given = false;
  double value = std::numeric_limits<double>::infinity();
  std::optional<double> bound() const noexcept { return given ? std::optional<double>(value) : std::nullopt; }
};

inline DijkstraCutoff read_dijkstra_cutoff(PyObject* o) {
  if (o == nullptr || o == Py_None) return {};
  return DijkstraCutoff{true, py::arg_f64(o, "cutoff")};
}

}  // namespace qvx::python
