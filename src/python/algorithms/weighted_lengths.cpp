#include "python/algorithms/weighted_lengths.hpp"

#include <cmath>
#include <cstdint>

#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

py::Ref length_to_py(double value, bool integral) {
  if (!integral || !std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 0x1p127)
    return py::checked(PyFloat_FromDouble(value));
  // An integral double converts exactly.
  return py::checked(PyLong_FromDouble(value));
}

py::Ref length_to_py(const qvx::algo::PathLength& length) {
  if (!length.integral) return py::checked(PyFloat_FromDouble(length.value));
  const auto lo = static_cast<std::uint64_t>(length.exact);
  const auto hi = static_cast<std::uint64_t>(length.exact >> 64);
  py::Ref low = py::checked(PyLong_FromUnsignedLongLong(lo));
  if (hi == 0) return low;
  py::Ref high = py::checked(PyLong_FromUnsignedLongLong(hi));
  py::Ref shift = py::checked(PyLong_FromLong(64));
  py::Ref shifted = py::checked(PyNumber_Lshift(high.get(), shift.get()));
  return py::checked(PyNumber_Or(shifted.get(), low.get()));
}

namespace {

// The value of the first parallel edge u - v whose stored value is `stored`, as the user holds it
// (its live dict's, else the stored one); empty when no parallel edge stores it.
template <class S>
py::Ref keyed_value_shown(const S& s, const UnusableWeightReport& edge, std::string_view weight, PyObject* name) {
  for (std::uint64_t k : s.pair_keys(edge.u, edge.v)) {
    const qvx::runtime::AttrMap* m = s.inner.edge_attrs(edge.u, edge.v, k);
    const qvx::runtime::CgseValue* x = m != nullptr ? m->get(weight) : nullptr;
    if (x != nullptr && *x == *edge.stored) return s.edge_attr_value(edge.u, edge.v, k, name, m);
  }
  return {};
}

// The value as the user holds it: from the edge's attribute dict (live, else the stored one). A
// multigraph's report names the pair and the stored value: the parallel edge holding that value
// shows it, so that None, a list or an object reads as itself rather than as its stored text.
py::Ref shown_weight(const GraphRef& g, const UnusableWeightReport& edge, std::string_view weight) {
  if (g.is_multigraph() && edge.stored) {
    py::Ref name = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
    py::Ref live;
    if (const PyMultiGraph* s = g.multigraph_state()) live = keyed_value_shown(*s, edge, weight, name.get());
    if (const PyMultiDiGraph* s = g.multidigraph_state()) live = keyed_value_shown(*s, edge, weight, name.get());
    if (live) return live;
  }
  if (!g.is_multigraph()) {
    if (py::Ref attrs = g.edge_attrs_py_found(edge.u, edge.v); attrs && PyDict_Check(attrs.get())) {
      py::Ref name = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
      PyObject* live = PyDict_GetItemWithError(attrs.get(), name.get());
      if (live != nullptr) return py::Ref::borrow(live);
      if (PyErr_Occurred()) py::throw_already_set();
    }
  }
  if (edge.stored) return cgse_value_to_py(*edge.stored);
  return py::Ref::borrow(Py_None);
}

}  // namespace

void raise_unusable_weight(const GraphRef& g, const UnusableWeightReport& edge, std::string_view weight,
                           std::string_view noun) {
  const py::Ref value = shown_weight(g, edge, weight);
  std::string m = "edge (";
  m.append(py::repr_of(g.node_display(edge.u).get()))
      .append(", ")
      .append(py::repr_of(g.node_display(edge.v).get()))
      .append(") has an unusable ")
      .append(noun)
      .append(": ")
      .append(py::repr_of(value.get()));
  py::raise_value_error(m);
}

}  // namespace qvx::python
