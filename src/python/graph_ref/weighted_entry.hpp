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
// With `check_rows`, the kernel runs inside a recording of its expanded rows (the thread's previous
// recording is set aside and put back, so nested searches stay apart) and the verification comes
// first: an unverifiable search raises `WeightRowsUnverified` even when the kernel itself failed, and
// the kernel's result is then dropped. Without it the slot is not touched.
template <class Prepare, class Convert>
py::Ref run_weighted_entry(PyObject* graph, const WeightedCall& call, Prepare&& prepare, Convert&& convert) {
  GraphRef g = extract_synced_graph_ref(graph, call.sync);
  auto kernel = prepare(g);
  using Result = std::invoke_result_t<decltype(kernel)&>;
  static_assert(!std::is_void_v<Result>, "a weighted kernel returns its result");
  if (!call.check_rows) {
    std::optional<Result> result;
    {
      py::ReleaseGil unlocked;
      result.emplace(kernel());
    }
    return convert(g, std::move(*result));
  }
  const std::uint64_t budget = g.row_budget();
  std::optional<Result> result;
  std::exception_ptr failure;
  std::optional<qvx::algo::ExpandedRowsTrace> trace;
  {
    py::ReleaseGil unlocked;
    qvx::algo::ExpandedRowsRecording recording(budget);
    try {
      result.emplace(kernel());
    } catch (...) {
      failure = std::current_exception();
    }
    trace = recording.finish();
  }
  detail::HeldPyError kernel_error;
  verify_expanded_weight_rows(g, std::move(trace), call.weight, call.allow_negative);
  if (failure) {
    kernel_error.restore();
    std::rethrow_exception(failure);
  }
  return convert(g, std::move(*result));
}

}  // namespace qvx::python
