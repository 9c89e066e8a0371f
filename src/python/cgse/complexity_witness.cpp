// `ComplexityWitness`: the Python face of one witness record, made only by `collect_witnesses`.

#include <Python.h>

#include <new>
#include <string>

#include "python/cgse/objects.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "runtime/blake3.hpp"

namespace qvx::python::cgse {

namespace {

// The C++ record lives inside the Python object, right after the header. Python's allocator knows
// nothing of it, so `new_complexity_witness` constructs it by hand and `witness_dealloc` destroys
// it by hand; the two must stay paired.
struct WitnessObject {
  PyObject_HEAD
  runtime::ComplexityWitness witness;
};

// The cast is unchecked: `o` must be a `ComplexityWitness`. The callers here get it as `self` from
// this type's own slots and getters. The reference is valid only while that object lives.
const runtime::ComplexityWitness& witness_of(PyObject* o) { return reinterpret_cast<WitnessObject*>(o)->witness; }

// Returns a new reference that the caller owns. The bytes are decoded as UTF-8, so text that is
// not valid UTF-8 raises instead of yielding a string.
PyObject* new_text(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()))).release();
}

// The order matters. The type is read while the object still exists, the record's destructor runs
// before its memory goes, and the reference that an instance of a heap type holds on its type is
// dropped last, since `tp_free` is reached through that type.
void witness_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  reinterpret_cast<WitnessObject*>(self)->witness.~ComplexityWitness();
  tp->tp_free(self);
  Py_DECREF(tp);
}

// Getters

PyObject* get_n(PyObject* self, void*) {
  return py::guarded_object([&] { return py::checked(PyLong_FromUnsignedLongLong(witness_of(self).n)).release(); });
}

PyObject* get_m(PyObject* self, void*) {
  return py::guarded_object([&] { return py::checked(PyLong_FromUnsignedLongLong(witness_of(self).m)).release(); });
}

PyObject* get_dominant_term(PyObject* self, void*) {
  return py::guarded_object([&] { return new_text(witness_of(self).dominant_term); });
}

PyObject* get_observed_count(PyObject* self, void*) {
  return py::guarded_object(
      [&] { return py::checked(PyLong_FromUnsignedLongLong(witness_of(self).observed_count)).release(); });
}

// Each read builds a new policy object from a copy, so two reads give equal but distinct objects:
// compare them with `==`, not `is`.
PyObject* get_policy(PyObject* self, void*) {
  return py::guarded_object([&] { return new_tie_break_policy(witness_of(self).policy); });
}

// An absent seed reads as None, while a stored seed of 0 reads as the int 0, so Python code should
// test `is None` and not truthiness.
PyObject* get_seed(PyObject* self, void*) {
  return py::guarded_object([&]() -> PyObject* {
    const auto& seed = witness_of(self).seed;
    if (!seed) Py_RETURN_NONE;
    return py::checked(PyLong_FromUnsignedLongLong(*seed)).release();
  });
}

PyObject* get_decision_path_hash(PyObject* self, void*) {
  return py::guarded_object([&] { return new_text(runtime::to_hex(witness_of(self).decision_path_hash)); });
}

// The null setters make every attribute read-only: assigning to one raises AttributeError. The
// zeroed last entry ends the table and must stay last.
PyGetSetDef g_getset[] = {
    {"n", &get_n, nullptr, "Number of nodes in the input graph.", nullptr},
    {"m", &get_m, nullptr, "Number of edges in the input graph.", nullptr},
    {"dominant_term", &get_dominant_term, nullptr, "Dominant complexity term symbol (e.g., \"n_log_n\", \"n_m\").",
     nullptr},
    {"observed_count", &get_observed_count, nullptr, "Observed operation count (tie-break decisions).", nullptr},
    {"policy", &get_policy, nullptr, "Which tie-break policy governed this execution.", nullptr},
    {"seed", &get_seed, nullptr, "Optional RNG seed (for randomized algorithms).", nullptr},
    {"decision_path_hash", &get_decision_path_hash, nullptr,
     "Blake3 hash over the ordered sequence of tie-break decisions, as hex.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A short form for people: only the first 4 bytes of the hash are printed before the dots, and the
// seed and dominant term are left out. With n=5 and m=4 it starts `ComplexityWitness(n=5, m=4,
// policy=`. Equal text therefore does not prove equal records.
PyObject* witness_repr(PyObject* self) {
  return py::guarded_object([&] {
    const runtime::ComplexityWitness& w = witness_of(self);
    std::string text = "ComplexityWitness(n=" + std::to_string(w.n) + ", m=" + std::to_string(w.m) +
                       ", policy=" + std::string(runtime::tie_break_id(w.policy.tag)) +
                       ", observed_count=" + std::to_string(w.observed_count) +
                       ", hash=" + runtime::to_hex(w.decision_path_hash.data(), 4) + "...)";
    return new_text(text);
  });
}

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&witness_dealloc)},
    {Py_tp_getset, g_getset},
    {Py_tp_repr, reinterpret_cast<void*>(&witness_repr)},
    {0, nullptr},
};

// Instantiation from Python is disallowed because a plain allocation would leave `witness`
// unconstructed, and the getters and the destructor would then work on raw bytes.
const py::ClassImpl g_impl{static_cast<int>(sizeof(WitnessObject)), 0, Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = py::register_class_impl(py::ClassId::ComplexityWitness, &g_impl);

}  // namespace

// Returns a new reference owned by the caller, holding its own copy of `w`, so the source record
// may be dropped afterwards.
PyObject* new_complexity_witness(const runtime::ComplexityWitness& w) {
  PyTypeObject* tp = py::type_object(py::ClassId::ComplexityWitness);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  // `tp_alloc` returns zeroed memory and runs no C++ constructor. Placement new starts the
  // record's life there; a plain assignment would treat those bytes as an already built record.
  new (&reinterpret_cast<WitnessObject*>(o)->witness) runtime::ComplexityWitness(w);
  return o;
}

}  // namespace qvx::python::cgse
