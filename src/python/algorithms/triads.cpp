// The triad census, the triples with an arc and the type of three given nodes, on a directed graph's
// simple form (a MultiDiGraph's parallel arcs are one arc).

#include <Python.h>

#include <string>

#include "algorithms/structure/mixing.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/convert/checked_node_key.hpp"
#include "python/py/boundary.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// The true flag marks a parameter as required, so none of these three entry points has an optional
// argument to test for after binding.
const py::Signature kCensusSig("triadic_census_rust", {{"g", true}});
const py::Signature kAllTriadsSig("all_triads_rust", {{"g", true}});
const py::Signature kTriadTypeSig("triad_type_rust", {{"g", true}, {"u", true}, {"v", true}, {"w", true}});

// The length is passed explicitly, so the view need not end in a null byte; a failed creation
// throws through py::checked.
py::Ref str_of(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// An unsigned 128-bit count as a Python int.
py::Ref py_u128(unsigned __int128 v) {
  // The value is split into 64-bit halves and joined as (high << 64) | low: 2^64 + 5 gives high 1
  // and low 5. The shifted half has 64 zero low bits, so the OR acts as an addition.
  py::Ref high = py::checked(PyLong_FromUnsignedLongLong(static_cast<std::uint64_t>(v >> 64)));
  py::Ref low = py::checked(PyLong_FromUnsignedLongLong(static_cast<std::uint64_t>(v)));
  py::Ref shift = py::checked(PyLong_FromLong(64));
  py::Ref shifted = py::checked(PyNumber_Lshift(high.get(), shift.get()));
  return py::checked(PyNumber_Or(shifted.get(), low.get()));
}

PyObject* triadic_census_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kCensusSig, args, nargs, kwnames);
    refuse_undirected(g, ErrorKind::GraphError, "triadic_census requires a DiGraph");
    const qvx_classes::DiGraph& store = directed_view(g);
    // The kernel's result is plain C++ data, so Python objects are made only after it returns.
    const algo::TriadCensus census = without_gil([&] { return algo::triadic_census_kernel(store); });
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t i = 0; i < 16; ++i) {
      py::Ref key = str_of(algo::kTriadNames[i]);
      // Type 0 is read from census.empty, not counts[0], and takes the 128-bit route: n nodes form
      // n(n-1)(n-2)/6 triples, about 2.08e19 at 5,000,000 nodes, above the 64-bit limit of about
      // 1.84e19.
      py::Ref count = i == 0 ? py_u128(census.empty) : py::checked(PyLong_FromUnsignedLongLong(census.counts[i]));
      // The dict takes its own references, so key and count can be dropped each round. Types with
      // a zero count still get an entry.
      if (PyDict_SetItem(out.get(), key.get(), count.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyObject* all_triads_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kAllTriadsSig, args, nargs, kwnames);
    refuse_undirected(g, ErrorKind::GraphError, "all_triads requires a DiGraph");
    const qvx_classes::DiGraph& store = directed_view(g);
    const std::vector<algo::TriadRecord> triads = without_gil([&] { return algo::all_triads_kernel(store); });
    const DenseDisplay shown(g);
    std::array<py::Ref, 9> codes;
    // Each code string is made once and shared by the tuples that carry it.
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = str_of(algo::kDyadCodes[i]);
    py::GcPause pause;  // one tuple per triad, none of them garbage
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(triads.size())));
    for (std::size_t k = 0; k < triads.size(); ++k) {
      const algo::TriadRecord& t = triads[k];
      // PyTuple_Pack adds its own references to the four objects, so the borrowed pointers passed
      // here stay balanced.
      PyObject* item = PyTuple_Pack(4, shown.at(t.i), shown.at(t.j), shown.at(t.k), codes.at(t.code).get());
      if (item == nullptr) py::throw_already_set();
      // The list steals the reference to item, which therefore must not be released here. Each
      // slot is filled exactly once.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), item);
    }
    return out.release();
  });
}

PyObject* triad_type_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kTriadTypeSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // This runs before the node keys are converted, so an undirected graph is reported ahead of an
    // unusable node.
    refuse_undirected(g, ErrorKind::GraphError, "triad_type requires DiGraph");
    const qvx_classes::DiGraph& store = directed_view(g);
    // The keys are owned strings, which lets the kernel read them without touching Python objects.
    const std::string u = checked_node_key(a[1]), v = checked_node_key(a[2]), w = checked_node_key(a[3]);
    const std::uint8_t type = without_gil([&] { return algo::triad_type_kernel(store, u, v, w); });
    // The kernel's result indexes the same name table that supplies the census keys.
    return str_of(algo::kTriadNames[type]).release();
  });
}

// The flags must match the four-parameter form of the functions, because the cast keeps the
// compiler from checking it.
PyMethodDef kTriadFunctions[] = {
    {"all_triads_rust", py::as_cfunction(&all_triads_rust), METH_FASTCALL | METH_KEYWORDS,
     "all_triads_rust(g)\n--\n\nEvery node triple with at least one arc, in node order, with its dyad-count code."},
    {"triad_type_rust", py::as_cfunction(&triad_type_rust), METH_FASTCALL | METH_KEYWORDS,
     "triad_type_rust(g, u, v, w)\n--\n\nThe triad type of the three nodes, one of the sixteen census names."},
    {"triadic_census_rust", py::as_cfunction(&triadic_census_rust), METH_FASTCALL | METH_KEYWORDS,
     "triadic_census_rust(g)\n--\n\nThe number of node triples of each of the sixteen triad types."},
};

// Constructed during static initialization, in order of definition, so it stays below the table it
// takes.
const FunctionTableRegistration kRegisterTriads(kTriadFunctions);

}  // namespace

}  // namespace qvx::python
