// rodozezu_max_weight_matching_mate(adjacency, maxcardinality=False): the blossom engine on rows the
// caller numbers, answering with the mate map in the order vertices first got a partner. The rows
// are converted completely, then checked: indices, symmetry, and finite weights (an infinite or NaN
// weight would turn duals and slacks into NaN and end the computation with a wrong matching).

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/matching/blossom_state.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kSig("rodozezu_max_weight_matching_mate", {{"adjacency", true}, {"maxcardinality"}});

// Copies the nested Python sequences into plain C++ rows, where the position of a row is its
// vertex number. Only types and tuple lengths are checked here; whether a neighbour index exists
// can't be decided until the last row is in and the row count is known.
qvx::algo::MateRows convert_rows(PyObject* adjacency) {
  qvx::algo::MateRows rows;
  for (const py::Ref& row : py::arg_sequence_items(adjacency, "adjacency")) {
    auto& out = rows.emplace_back();
    for (const py::Ref& entry : py::arg_sequence_items(row.get(), "adjacency")) {
      PyObject* e = entry.get();
      if (!PyTuple_Check(e)) py::argument_error("adjacency", py::cannot_convert(e, "PyTuple"));
      if (PyTuple_GET_SIZE(e) != 2)
        py::argument_error("adjacency", "expected tuple of length 2, but got tuple of length " +
                                            std::to_string(PyTuple_GET_SIZE(e)));
      const std::uint64_t w = py::arg_u64(PyTuple_GET_ITEM(e, 0), "adjacency");
      const double weight = py::arg_f64(PyTuple_GET_ITEM(e, 1), "adjacency");
      out.emplace_back(static_cast<std::size_t>(w), weight);
    }
  }
  return rows;
}

// Format 'r' yields the shortest text that reads back as the same double, as Python's repr does,
// so the error message shows "inf" or "nan" the way a Python user expects. The buffer belongs to
// the caller and has to go back through PyMem_Free.
std::string float_repr(double w) {
  char* text = PyOS_double_to_string(w, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
  if (text == nullptr) py::throw_already_set();
  std::string out(text);
  PyMem_Free(text);
  return out;
}

// Checks run in a fixed order over all rows: index range, then symmetry, then finite weights.
// Input with several problems therefore reports the earliest kind, not the earliest row. Nothing
// here touches a Python object except the formatting of a bad weight.
void validate(const qvx::algo::MateRows& rows) {
  const std::size_t n = rows.size();
  std::vector<std::pair<std::size_t, std::size_t>> listed;
  for (std::size_t v = 0; v < n; ++v)
    for (const auto& [w, weight] : rows[v]) {
      if (w >= n) qvx::value_error("neighbor index out of range");
      listed.emplace_back(v, w);
    }
  // Sorting the (row, neighbour) pairs lets each reverse pair be found by binary search, O(m log
  // m) for m entries. With rows [[(1, 2.0)], []] the list holds only (0, 1), so the search for (1,
  // 0) fails and the input is rejected.
  std::sort(listed.begin(), listed.end());
  for (const auto& [v, w] : listed)
    if (!std::binary_search(listed.begin(), listed.end(), std::pair(w, v)))
      qvx::value_error("adjacency must be symmetric");
  for (std::size_t v = 0; v < n; ++v)
    for (const auto& [w, weight] : rows[v])
      if (!std::isfinite(weight))
        qvx::value_error("mate map entry (" + std::to_string(v) + ", " + std::to_string(w) +
                         ") has a non-finite weight: " + float_repr(weight));
}

PyObject* max_weight_matching_mate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kSig, args, nargs, kwnames, a);
    // Rows are converted before the flag is read, so a malformed adjacency is reported ahead of a
    // bad maxcardinality.
    const qvx::algo::MateRows rows = convert_rows(a[0]);
    const bool maxcardinality = a[1] ? py::arg_bool(a[1], "maxcardinality") : false;
    validate(rows);
    std::vector<qvx::algo::VertexPair> mate;
    {
      // The kernel works only on the C++ rows and a bool, so other Python threads may run
      // meanwhile. The GIL must be held again before the list below is built, hence the narrow
      // scope.
      py::ReleaseGil nogil;
      mate = qvx::algo::rodozezu_max_weight_matching_mate_kernel(rows, maxcardinality);
    }
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(mate.size())));
    for (std::size_t k = 0; k < mate.size(); ++k) {
      PyObject* t =
          Py_BuildValue("(nn)", static_cast<Py_ssize_t>(mate[k].first), static_cast<Py_ssize_t>(mate[k].second));
      if (t == nullptr) py::throw_already_set();
      // PyList_SET_ITEM takes over the reference to the tuple, so it must not be released here. If
      // a later tuple fails, dropping the list frees those already placed; its unfilled slots are
      // null, which list deallocation accepts.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), t);
    }
    return list.release();
  });
}

PyMethodDef g_def{"rodozezu_max_weight_matching_mate", py::as_cfunction(&max_weight_matching_mate),
                  METH_FASTCALL | METH_KEYWORDS,
                  "rodozezu_max_weight_matching_mate(adjacency, maxcardinality=False)\n--\n\n"
                  "The mate map of a maximum-weight matching of the numbered rows: (vertex, partner) in the "
                  "order vertices first got a partner."};
QVX_REGISTER_FUNCTION(g_def);

}  // namespace

}  // namespace qvx::python
