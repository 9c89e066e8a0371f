#pragma once
// The one path of the weighted entry points: attribute sync, the graph argument, the kernel without
// the interpreter lock and, when called with `check_rows`, the recording of the rows the kernel
// expanded and their verification before the result is looked at.

#include <Python.h>

#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weight_rows.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

namespace detail {
// A Python exception left by a kernel that called back into Python, set aside while the
// verification runs Python code; put back only if the kernel's failure is the outcome.
class HeldPyError {
 public:
  HeldPyError() noexcept {
    if (PyErr_Occurred()) PyErr_Fetch(&type_, &value_, &tb_);
  }
  HeldPyError(const HeldPyError&) = delete;
  HeldPyError& operator=(const HeldPyError&) = delete;
  ~HeldPyError() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(tb_);
  }
  void restore() noexcept {
    if (type_ != nullptr) PyErr_Restore(type_, value_, tb_);
    type_ = value_ = tb_ = nullptr;
  }

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* tb_ = nullptr;
};
}  // namespace detail

struct WeightedCall {
  AttrSync sync = AttrSync::Edges;
  bool check_rows = false;  // read by the entry point with py::arg_bool
  std::string_view weight;  // the weight attribute name
  bool allow_negative = false;
};

// `prepare(GraphRef&)`, with the lock held, checks the call's nodes and returns the kernel: a
// callable without arguments returning a non-void result, run without the lock (it touches no Python
// object; one that calls back into Python takes the lock itself). `convert(GraphRef&, Result&&)`
// turns the result into a new reference, with the lock held.
//
// The kernel always runs inside a recording of its expanded rows (the thread's previous slot
// content is set aside and put back on every exit, so nested searches stay apart). With
// `check_rows` the recording holds a trace with the graph's row budget and the verification comes
// first: an unverifiable search raises `WeightRowsUnverified` even when the kernel itself failed,
// and the kernel's result is then dropped. Without it no trace is installed, so the kernel's
// pushes cannot land in (or be cut short by) a trace an enclosing call installed.
template <class Prepare, class Convert>
py::Ref run_weighted_entry(PyObject* graph, const WeightedCall& call, Prepare&& prepare, Convert&& convert) {
  GraphRef g = extract_synced_graph_ref(graph, call.sync);
  auto kernel = prepare(g);
  using Result = std::invoke_result_t<decltype(kernel)&>;
  static_assert(!std::is_void_v<Result>, "a weighted kernel returns its result");
  const std::optional<std::uint64_t> limit = call.check_rows ? std::optional(g.row_budget()) : std::nullopt;
  qvx::algo::RecordedRun<Result> run = [&] {
    py::ReleaseGil unlocked;
    return qvx::algo::run_recorded(limit, kernel);
  }();
  if (!call.check_rows) return convert(g, run.take());
  detail::HeldPyError kernel_error;
  verify_expanded_weight_rows(g, std::move(run.trace), call.weight, call.allow_negative);
  if (run.failure) kernel_error.restore();
  return convert(g, run.take());
}

}  // namespace qvx::python
