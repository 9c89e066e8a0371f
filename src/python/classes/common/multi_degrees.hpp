#pragma once
// Unweighted degrees of the keyed classes answered in one native call: a node's degree over some
// sides is the number of keyed edges its rows list there (parallel edges one by one), added from
// the rows' key-list lengths without touching an attribute or a Python object per edge. Written
// over the state type and a degree kind of multi_weighted.hpp; the count comes from the class's
// `MultiDegreeRules<State>::count(state, slot, DegreeSides)`.

#include <Python.h>

#include <cstdint>
#include <optional>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/classes/common/degree_subsets.hpp"
#include "python/classes/common/multi_weighted.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_degrees {

using qvx_classes::DegreeSides;

inline py::Ref count_object(std::uint64_t n) { return py::checked(PyLong_FromUnsignedLongLong(n)); }

// `_native_in_degree(n)`, `_native_out_degree(n)`: the keyed edges into or out of n; 0 when n is no
// node (hashable or not: the canonical key decides, and its failure is raised).
template <class State, class Kind>
PyObject* native_single_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>(Kind::single), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      NodeKeyBuffer buf;
      const std::optional<std::uint64_t> slot = s.slot_of(node_key_to_string_inline(a[0], buf));
      const std::uint64_t d = slot ? MultiDegreeRules<State>::count(s, *slot, Kind::sides) : 0;
      return count_object(d).release();
    });
  });
}

// `_native_in_degree_pairs()`, `_native_out_degree_pairs()`: (node, degree) for every node in node
// order.
template <class State, class Kind>
PyObject* native_degree_pairs(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      py::Ref objs = s.node_objects_tuple();
      const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
      const auto& table = s.inner.node_table();
      py::Ref out = py::checked(PyList_New(n));
      Py_ssize_t i = 0;
      each_slot_in_node_order(table, [&](std::uint64_t slot) {
        if (i >= n) qvx::internal_failure("index out of bounds");
        py::Ref d = count_object(MultiDegreeRules<State>::count(s, slot, Kind::sides));
        PyList_SET_ITEM(out.get(), i, weighted_reads::pair_of(PyTuple_GET_ITEM(objs.get(), i), d.get()));
        ++i;
      });
      if (i != n) qvx::internal_failure("index out of bounds");
      return out.release();
    });
  });
}

// `_native_degree_pairs_subset(nbunch)` and its one-sided forms: (element, degree) for the elements
// of nbunch that are nodes, in nbunch order, nbunch read once.
template <class State, class Kind>
PyObject* native_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>(Kind::count_subset), {{"nbunch", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<State>(self, [&](State& s) {
      const auto& table = s.inner.node_table();
      return degree_pairs_subset(s, a[0], [&](std::uint64_t dense) {
        const std::optional<std::uint64_t> slot = table.slot_at(dense);
        if (!slot) qvx::internal_failure("a dense index names a node");
        return MultiDegreeRules<State>::count(s, *slot, Kind::sides);
      });
    });
  });
}

}  // namespace qvx::python::multi_degrees
