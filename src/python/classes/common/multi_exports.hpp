#pragma once
// The dict-of-dicts export of the keyed classes with the graph's own live key dictionaries:
// {node: {row member: keydict}}, each keydict the object keyless get_edge_data returns for the pair
// (registered first where the pair has none yet). Outer and row dicts are new on every call.

#include <Python.h>

#include <string_view>
#include <tuple>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_edge_data.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_exports {

template <class S>
PyObject* native_to_dict_of_dicts_live(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      const std::vector<std::string_view> names = s.inner.nodes_ordered();
      // The pair as the registry names it.
      const auto pair_of = [](std::string_view u, std::string_view v) {
        if constexpr (!S::kOrderedPairs) std::tie(u, v) = undirected_pair_order(u, v);
        return std::pair<std::string_view, std::string_view>(u, v);
      };
      py::Ref outer = py::checked(PyDict_New());
      for (std::string_view u : names) {
        py::Ref row = py::checked(PyDict_New());
        for (std::string_view v : keyed_rows::out_row_names(s, u).value_or(std::vector<std::string_view>())) {
          const auto [a, b] = pair_of(u, v);
          py::Ref kd = live_keydict_for_pair(s, self, a, b);
          py::Ref shown = keyed_rows::out_row_shown(s, u, v);
          if (PyDict_SetItem(row.get(), shown.get(), kd.get()) < 0) py::throw_already_set();
        }
        py::Ref node = s.py_node_key(u);
        if (PyDict_SetItem(outer.get(), node.get(), row.get()) < 0) py::throw_already_set();
      }
      return outer.release();
    });
  });
}

}  // namespace qvx::python::multi_exports
