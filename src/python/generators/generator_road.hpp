#pragma once
// The road every seeded or classic generator takes from arguments to a new Python graph: the seed
// table, the kernel under the lock with its FailClosed raised as ValueError (debug text), the
// write-back of a taken-over `random.Random` state, the warnings, and the store moved into a new
// graph object of its class (one template over the binding state for every class).

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "classes/fail_closed_debug.hpp"
#include "generators/generator_framework.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/generators/runtime_warnings.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/float_text.hpp"
#include "runtime/python_random.hpp"

namespace qvx::python {

// A generator's stream and, when it was taken over from a `random.Random`, that object and the state
// tuple its getstate returned (kept for the write-back).
struct SeedStream {
  qvx::runtime::PythonRandom rng;
  py::Ref source;
  py::Ref state;
};

// The seed table: an int (bool and subclasses included) seeds the stream (below 0 or from 2^64 up:
// OverflowError); None where the seed is optional is seed 0; anything else is taken over through
// its getstate.
SeedStream with_python_random(PyObject* seed, bool optional);
// How the 624 words of a taken-over state are refused when one is not a 32-bit word: the generators'
// unsigned conversion, or a signed read with "number too small / too large to fit in target type".
enum class StateWordRule : std::uint8_t { Unsigned, SignedRange };
// The stream of a `random.Random`-like object through its getstate (the checks of with_python_random).
SeedStream take_over_random_state(PyObject* seed, StateWordRule words);
// setstate((version, the current 625 words and position, gauss_next)) on the source object.
void write_back(const SeedStream& s);

// The effective compatibility mode and a fresh policy for it.
qvx::runtime::RuntimePolicy new_generator_policy();

// An optional "+" then digits only, without overflow; nullopt otherwise.
std::optional<std::uint64_t> unsigned_decimal(std::string_view t) noexcept;

template <class S>
using StoreOf = std::remove_cvref_t<decltype(std::declval<S&>().inner)>;

// The one moved-store conversion: a new state of the class takes over `store` (its records become the
// graph's decision log), `show(state)` fills the node display map and mirrors, and the state is
// wrapped into a new object; a failure in `show` drops both.
template <class S, class Show>
py::Ref moved_store_to_py(StoreOf<S>&& store, Show&& show) {
  auto state = S::new_state_for_mode(store.mode());
  state->inner = std::move(store);  // the state keeps its own listener; the store brings its policy
  show(*state);
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state));
}

// How a generated store shows its nodes: Graph shows nodes 0..n-1 (in that order) as a lazy int
// range; another class, or names that are not that range, get an int display object for every decimal name, and directed classes an empty
// attribute dict for every node.
template <class S>
void show_generated_names(S& state);

// The generated store as a new Python graph of its class: the store is moved in, not copied.
template <class S>
py::Ref generated_store_to_py(StoreOf<S>&& store) {
  return moved_store_to_py<S>(std::move(store), [](S& s) { show_generated_names(s); });
}

template <class S>
void show_generated_names(S& state) {
  constexpr bool lazy_class = std::is_same_v<S, PyGraph>;
  // A table whose names all sit in their own slots as its decimal texts is that range: no name read.
  if constexpr (lazy_class) {
    if (state.inner.node_table().all_identity()) {
      state.lazy_int_node_stop = static_cast<std::int64_t>(state.inner.node_table().slot_count());
      return;
    }
  }
  const std::vector<std::string_view> names = state.inner.node_table().live_names();
  bool lazy = lazy_class;
  for (std::size_t i = 0; lazy && i < names.size(); ++i) lazy = unsigned_decimal(names[i]) == i;
  if (lazy) {
    state.lazy_int_node_stop = static_cast<std::int64_t>(names.size());
  } else {
    // Every int object first, then the map filled in one batch (a store's names are distinct).
    std::vector<std::string_view> int_names;
    std::vector<py::Ref> ints;
    int_names.reserve(names.size());
    ints.reserve(names.size());
    for (std::string_view name : names)
      if (auto v = qvx::runtime::parse_int64_text(name)) {
        int_names.push_back(name);
        ints.push_back(py::checked(PyLong_FromLongLong(*v)));
      }
    state.node_key_map.put_new_batch(
        ints.size(), [&](std::size_t i) { return int_names[i]; }, [&](std::size_t i) noexcept { return std::move(ints[i]); });
    if constexpr (!lazy_class) {
      state.node_dicts.reserve(names.size());
      for (std::string_view name : names) {
        py::Ref d = py::checked(PyDict_New());
        if (auto slot = state.slot_of(name)) state.node_dicts.put(*slot, d.get());
      }
    }
  }
}

// show_generated_names as a function object, the default display of a generated graph.
struct ShowGeneratedNames {
  template <class S>
  void operator()(S& state) const {
    show_generated_names(state);
  }
};

// Warnings first (a failing one drops the store), then the graph, its nodes shown by `show`.
template <class S, class Report, class Show = ShowGeneratedNames>
py::Ref report_to_py(Report&& report, Show&& show = {}) {
  emit_runtime_warnings(report.warnings);
  return moved_store_to_py<S>(std::move(report.graph), std::forward<Show>(show));
}

// Runs `kernel(policy, rng)` and converts its report: a FailClosed becomes ValueError with its debug
// text; a taken-over stream is written back whatever the kernel did (a failing setstate wins).
template <class S, class Kernel, class Show = ShowGeneratedNames>
PyObject* run_seeded_generator(SeedStream& seed, Kernel&& kernel, Show&& show = {}) {
  qvx::runtime::RuntimePolicy policy = new_generator_policy();
  std::optional<std::string> refused;
  std::optional<decltype(kernel(policy, seed.rng))> report;
  try {
    report.emplace(kernel(policy, seed.rng));
  } catch (const qvx_classes::FailClosed& e) {
    refused = qvx_classes::fail_closed_debug_text(e);
  } catch (...) {
    // An interrupted build arrives with the signal handler's exception set: it is put aside while
    // the stream is handed back (a failing setstate wins).
    if (seed.source) {
      PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
      PyErr_Fetch(&type, &value, &trace);
      try {
        write_back(seed);
      } catch (...) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(trace);
        throw;
      }
      PyErr_Restore(type, value, trace);
    }
    throw;
  }
  if (seed.source) write_back(seed);
  if (refused) py::raise_value_error(*refused);
  return report_to_py<S>(std::move(*report), std::forward<Show>(show)).release();
}

template <class S, class Kernel>
PyObject* run_generator(Kernel&& kernel) {
  qvx::runtime::RuntimePolicy policy = new_generator_policy();
  std::optional<decltype(kernel(policy))> report;
  try {
    report.emplace(kernel(policy));
  } catch (const qvx_classes::FailClosed& e) {
    py::raise_value_error(qvx_classes::fail_closed_debug_text(e));
  }
  return report_to_py<S>(std::move(*report)).release();
}

}  // namespace qvx::python
