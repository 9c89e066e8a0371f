#include "python/graph_ref/weight_rows.hpp"

#include <cmath>
#include <cstring>

#include "algorithms/shortest_paths/expanded_weight_rows.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/weight_rows_unverified.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::algo::WeightProfile;
using qvx::algo::WeightTotal;

bool is_numpy_bool(PyObject* obj) {
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

// |v| of an exact int when v lies in the signed 128-bit range.
std::optional<WeightTotal> int_magnitude_128(PyObject* v) {
  int overflow = 0;
  long long small = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (overflow == 0) {
    if (small == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    return small < 0 ? WeightTotal{~static_cast<unsigned long long>(small) + 1}
                     : WeightTotal{static_cast<unsigned long long>(small)};
  }
  py::Ref mag = py::Ref::steal(PyNumber_Absolute(v));
  py::Ref shift = py::Ref::steal(PyLong_FromLong(64));
  py::Ref high_obj = mag && shift ? py::Ref::steal(PyNumber_Rshift(mag.get(), shift.get())) : py::Ref();
  if (!high_obj) {
    PyErr_Clear();
    return std::nullopt;
  }
  unsigned long long high = PyLong_AsUnsignedLongLong(high_obj.get());
  if (high == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {  // 128 bits or more
    PyErr_Clear();
    return std::nullopt;
  }
  unsigned long long low = PyLong_AsUnsignedLongLongMask(mag.get());
  if (low == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  constexpr unsigned long long kTop = 1ULL << 63;
  bool fits = high < kTop || (overflow < 0 && high == kTop && low == 0);  // down to -2^127
  if (!fits) return std::nullopt;
  return (WeightTotal{high} << 64) | WeightTotal{low};
}

// The weight found in a live dict; empty when the key is absent. A raising lookup is thrown on.
py::Ref live_weight(PyObject* d, PyObject* name) {
  PyObject* v = PyDict_GetItemWithError(d, name);
  if (v == nullptr && PyErr_Occurred()) py::rethrow_python_error();
  return py::Ref::borrow(v);  // held: reading it may run code that edits the dict
}

// One body for the classes that keep live edge dicts: an edge with a live dict is checked by the
// weight found in it (the user's own object), every other edge by its stored map. For a DiGraph the
// edge (x, y) runs from x to y, and the dicts are looked up by that direction.
template <class State>
bool verify_rows_of(const State& state, std::optional<qvx::algo::ExpandedRowsTrace> trace, std::string_view weight,
                    std::uint64_t budget, bool allow_negative) {
  const auto& store = state.inner;
  const qvx_classes::NodeTable& nodes = store.node_table();
  py::Ref name;
  auto fold = [&](std::uint64_t x, std::uint64_t y, WeightProfile& profile) {
    if (!state.edge_dicts.empty()) {
      auto nx = nodes.name_at(x), ny = nodes.name_at(y);
      if (nx && ny) {
        if (py::Ref d = state.live_edge_dict(*nx, *ny)) {
          if (!name)
            name = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
          if (py::Ref v = live_weight(d.get(), name.get())) classify_weight_value(v.get(), profile);
          return;
        }
      }
    }
    qvx::algo::fold_stored_edge_weight(store, x, y, weight, profile);
  };
  return qvx::algo::verify_expanded_rows(store, std::move(trace), budget, allow_negative, fold);
}

}  // namespace

void classify_weight_value(PyObject* obj, WeightProfile& profile, LiveWeightRule rule) {
  const bool keyed = rule == LiveWeightRule::Keyed;
  bool& odd_type = keyed ? profile.non_numeric : profile.irregular;
  double f = PyFloat_AsDouble(obj);
  if (f != -1.0 || !PyErr_Occurred()) {
    if (f < 0.0) profile.negative = true;
    if (keyed ? (std::isnan(f) || f == HUGE_VAL) : !std::isfinite(f)) profile.irregular = true;
  } else {
    PyErr_Clear();
    long long i = PyLong_AsLongLong(obj);
    if (i != -1 || !PyErr_Occurred()) {
      if (i < 0) profile.negative = true;
    } else {
      PyErr_Clear();
      if (!PyBool_Check(obj) && !is_numpy_bool(obj)) profile.non_numeric = true;
    }
  }
  if (PyBool_Check(obj)) {
    profile.add_total(1);
  } else if (PyLong_CheckExact(obj)) {
    if (auto m = int_magnitude_128(obj))
      profile.add_total(*m);
    else
      odd_type = true;
  } else if (!PyFloat_CheckExact(obj)) {
    odd_type = true;
  }
}

bool expanded_weight_rows_verified(const GraphRef& g, std::optional<qvx::algo::ExpandedRowsTrace> trace,
                                   std::string_view weight, bool allow_negative) {
  if (!trace) return false;
  switch (g.kind()) {
    case GraphKind::Graph:
      return verify_rows_of(*g.graph_state(), std::move(trace), weight, g.row_budget(), allow_negative);
    case GraphKind::DiGraph:
      return verify_rows_of(*g.digraph_state(), std::move(trace), weight, g.row_budget(), allow_negative);
    case GraphKind::MultiGraph:
    case GraphKind::MultiDiGraph:
      return false;  // parallel edges: the kernel read a projection, not these rows
  }
  qvx::internal_failure("unknown graph variant");
}

void raise_weight_rows_unverified() {
  PyErr_SetNone(weight_rows_unverified_type());
  py::throw_already_set();
}

void verify_expanded_weight_rows(const GraphRef& g, std::optional<qvx::algo::ExpandedRowsTrace> trace,
                                 std::string_view weight, bool allow_negative) {
  if (!expanded_weight_rows_verified(g, std::move(trace), weight, allow_negative)) raise_weight_rows_unverified();
}

}  // namespace qvx::python
