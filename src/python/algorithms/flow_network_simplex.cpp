// `network_simplex_int(node_demands, src, tgt, cap, wt, cap_inf)`: the integer network simplex over
// flat arrays, run with the interpreter lock held (it touches no Python object and is short next to
// the conversions). Lengths and node indices are checked before any array is built.

#include <Python.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kSimplexSig("network_simplex_int", {{"node_demands", true},
                                                        {"src", true},
                                                        {"tgt", true},
                                                        {"cap", true},
                                                        {"wt", true},
                                                        {"cap_inf", true}});

// A list or tuple of exact ints in range is read in place, without a reference per item; anything
// else (or the first item that is not such an int) goes through the standard extraction, whose
// errors name the argument.
template <class T>
bool fast_int_items(PyObject* o, std::vector<T>& out) {
  // Subclasses are turned away because they may define their own iteration, which reading the item
  // array directly would ignore.
  if (!PyList_CheckExact(o) && !PyTuple_CheckExact(o)) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
  // These are borrowed pointers into the container. That holds because converting exact ints runs
  // no Python code that could change the list during the loop.
  PyObject** items = PySequence_Fast_ITEMS(o);
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The exact test also sends bool and other int subclasses to the slower path, which decides
    // whether to take them.
    if (!PyLong_CheckExact(items[i])) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
    // The overflow flag comes without a Python error, so there is nothing to clear before falling
    // back. A -1 meant for an unsigned vector must stop here, or the cast would turn it into a
    // huge index.
    if (overflow != 0 || (std::is_unsigned_v<T> && v < 0)) return false;
    out.push_back(static_cast<T>(v));
  }
  return true;
}

// `read` handles one item on the slow path and reports problems under `name`. The fast path never
// raises for an unsuitable item, it only returns false.
template <class T, class Read>
std::vector<T> int_items(PyObject* o, const char* name, Read&& read) {
  std::vector<T> out;
  if (fast_int_items(o, out)) return out;
  // The fast path may have stored some items before giving up: [1, 2, True] leaves 1 and 2 behind,
  // which would otherwise appear twice.
  out.clear();
  // Each item is held by its own reference here, so it survives whatever the conversion of another
  // item does.
  const std::vector<py::Ref> items = py::arg_sequence_items(o, name);
  out.reserve(items.size());
  for (const py::Ref& x : items) out.push_back(read(x.get(), name));
  return out;
}

std::vector<std::int64_t> i64_items(PyObject* o, const char* name) {
  return int_items<std::int64_t>(o, name, py::arg_i64);
}

std::vector<std::uint64_t> u64_items(PyObject* o, const char* name) {
  return int_items<std::uint64_t>(o, name, py::arg_u64);
}

// The indices are unsigned, so one upper bound is enough: with three nodes, 2 passes and 3 is
// refused. The first bad position is the one reported.
void check_indices(const std::vector<std::uint64_t>& idx, std::size_t n, const char* name) {
  for (std::size_t k = 0; k < idx.size(); ++k)
    if (idx[k] >= n)
      qvx::value_error(std::string("network_simplex_int: ") + name + "[" + std::to_string(k) + "] = " +
                       std::to_string(idx[k]) + " is not a node index below " + std::to_string(n));
}

PyObject* network_simplex_int(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    PyObject* a[6] = {};
    kSimplexSig.bind(args, nargs, kwnames, a);
    const std::vector<std::int64_t> demands = i64_items(a[0], "node_demands");
    const std::vector<std::uint64_t> src = u64_items(a[1], "src");
    const std::vector<std::uint64_t> tgt = u64_items(a[2], "tgt");
    // Left non-const because capacities at or above cap_inf are rewritten below.
    std::vector<std::int64_t> cap = i64_items(a[3], "cap");
    const std::vector<std::int64_t> wt = i64_items(a[4], "wt");
    const std::int64_t cap_inf = py::arg_i64(a[5], "cap_inf");

    algo::NetworkSimplexResult r;
    // Without nodes the kernel and the length and index checks are all skipped, and the
    // default-constructed result is returned. The arguments were converted before this point, so a
    // wrong type still raises.
    if (!demands.empty()) {
      const std::size_t m = src.size();
      // Entry k of the four arrays describes one edge, so unequal lengths have to be refused
      // before the kernel indexes them together.
      if (tgt.size() != m || cap.size() != m || wt.size() != m)
        qvx::value_error("network_simplex_int: src, tgt, cap and wt must have the same length (got " +
                         std::to_string(m) + ", " + std::to_string(tgt.size()) + ", " + std::to_string(cap.size()) +
                         ", " + std::to_string(wt.size()) + ")");
      check_indices(src, demands.size(), "src");
      check_indices(tgt, demands.size(), "tgt");
      // Makes the kernel independent of the caller's choice of cap_inf: with cap_inf 1000,
      // capacities 5, 1000 and 2000 become 5, the int64 maximum and the int64 maximum.
      for (std::int64_t& c : cap)
        if (c >= cap_inf) c = std::numeric_limits<std::int64_t>::max();
      r = algo::network_simplex_int_kernel(demands, src, tgt, cap, wt);
    }
    // The status is handed back as a number; a result that is not optimal raises nothing here, so
    // the Python caller has to test it.
    py::Ref status = py::checked(PyLong_FromLongLong(r.status));
    py::Ref cost = py::checked(PyLong_FromLongLong(r.cost));
    py::Ref flows = py::checked(PyList_New(static_cast<Py_ssize_t>(r.flows.size())));
    for (std::size_t k = 0; k < r.flows.size(); ++k) {
      // PyList_SET_ITEM takes over the reference, hence the release(). If making an int fails
      // midway, the partly filled list can still be dropped, since unfilled slots are null.
      PyObject* x = py::checked(PyLong_FromLongLong(r.flows[k])).release();
      PyList_SET_ITEM(flows.get(), static_cast<Py_ssize_t>(k), x);
    }
    return py::checked(PyTuple_Pack(3, status.get(), cost.get(), flows.get())).release();
  });
}

PyMethodDef kNetworkSimplexFunctions[] = {
    {"network_simplex_int", py::as_cfunction(&network_simplex_int), METH_FASTCALL | METH_KEYWORDS,
     "network_simplex_int(node_demands, src, tgt, cap, wt, cap_inf)\n--\n\nSolve a minimum-cost flow problem "
     "over integer arrays; return (status, cost, flows) with status 0 optimal, 1 infeasible, 2 unbounded."},
};

const FunctionTableRegistration kRegisterNetworkSimplex(kNetworkSimplexFunctions);

}  // namespace

}  // namespace qvx::python
