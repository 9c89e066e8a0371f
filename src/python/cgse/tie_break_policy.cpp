// `TieBreakPolicy`: a tag and, for deterministic_hash, a seed. Made only by its static methods and by
// the submodule's functions; compared by value and hashed with SipHash-1-3 so hashes are stable.

#include <Python.h>

#include <string>

#include "python/cgse/objects.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"

namespace qvx::python::cgse {

namespace {

using runtime::TieBreakPolicy;
using runtime::TieBreakTag;

// The policy sits directly in the object and is treated as plain data: it is assigned into zeroed
// memory and never destroyed. A member that owns memory would need the placement new and explicit
// destructor call that `WitnessObject` uses.
struct PolicyObject {
  PyObject_HEAD
  TieBreakPolicy policy;
};

// Unchecked cast: `o` must already be known to be a policy. For `self` the type's slots and
// methods ensure it; `policy_richcompare` checks `other` first.
PolicyObject* as_policy(PyObject* o) { return reinterpret_cast<PolicyObject*>(o); }

PyTypeObject* policy_type() { return py::type_object(py::ClassId::TieBreakPolicy); }

// Methods

template <TieBreakTag Tag>
PyObject* make_policy(PyObject*, PyObject*) {
  // The tag is a template argument because a C method table entry carries no data of its own: each
  // tag gets a separate function that needs neither `self` nor arguments.
  return py::guarded_object([] { return new_tie_break_policy(TieBreakPolicy::of(Tag)); });
}

const py::Signature kDeterministicHashSig("TieBreakPolicy.deterministic_hash", {{"seed", true}});
// The one static method that takes an argument, so it binds its parameters itself instead of going
// through `make_policy`. The seed is read as an unsigned 64-bit integer.
PyObject* deterministic_hash(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kDeterministicHashSig, args, nargs, kwnames, a);
    return new_tie_break_policy(TieBreakPolicy::deterministic_hash(py::arg_u64(a[0], "seed")));
  });
}

PyObject* policy_id(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    std::string_view id = runtime::tie_break_id(as_policy(self)->policy.tag);
    return py::checked(PyUnicode_FromStringAndSize(id.data(), static_cast<Py_ssize_t>(id.size()))).release();
  });
}

// Reads the type before freeing the object, then drops the reference the instance held on it. No
// destructor runs for `policy`.
void policy_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  tp->tp_free(self);
  Py_DECREF(tp);
}

// `name` must be a string literal, as it is joined with the text after it to form the docstring.
// For "lex_min" the docstring starts with `lex_min()` and the `--` line, from which CPython takes
// the signature shown by help tools. METH_STATIC lets it be called on the class without an
// instance.
#define QVX_CTOR(name, tag, doc) \
  {name, &make_policy<TieBreakTag::tag>, METH_NOARGS | METH_STATIC, name "()\n--\n\n" doc}
PyMethodDef g_methods[] = {
    QVX_CTOR("lex_min", LexMin, "Lexicographically smallest node/edge label wins."),
    QVX_CTOR("lex_max", LexMax, "Lexicographically largest node/edge label wins."),
    QVX_CTOR("insertion_order", InsertionOrder, "First-inserted candidate wins (adjacency-list order)."),
    QVX_CTOR("reverse_insertion_order", ReverseInsertionOrder,
             "Last-inserted candidate wins (reverse adjacency-list order)."),
    QVX_CTOR("weight_then_lex", WeightThenLex, "Primary: weight ascending; secondary: lex-min label."),
    QVX_CTOR("weight_then_insertion_order", WeightThenInsertionOrder,
             "Primary: weight ascending; secondary: insertion order (FIFO)."),
    QVX_CTOR("lex_then_weight", LexThenWeight, "Primary: lex-min label; secondary: weight ascending."),
    {"deterministic_hash", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&deterministic_hash)),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "deterministic_hash(seed)\n--\n\nDeterministic hash of (seed, label)."},
    QVX_CTOR("degree_min_then_lex", DegreeMinThenLex, "Minimum-degree node wins; ties broken by lex-min label."),
    QVX_CTOR("degree_max_then_lex", DegreeMaxThenLex, "Maximum-degree node wins; ties broken by lex-min label."),
    QVX_CTOR("dfs_preorder", DfsPreorder, "DFS pre-order traversal order."),
    QVX_CTOR("bfs_level_lex", BfsLevelLex, "BFS level order, within-level lex-min."),
    QVX_CTOR("edge_key_lex", EdgeKeyLex, "Edge key lex-min (for multigraph algorithms)."),
    {"id", &policy_id, METH_NOARGS, "id($self)\n--\n\nShort stable identifier string."},
    {nullptr, nullptr, 0, nullptr},
};
#undef QVX_CTOR

// Slots: representation, comparison, hash

PyObject* policy_repr(PyObject* self) {
  // The id depends on the tag alone, so deterministic_hash policies with seeds 1 and 2 print the
  // same text. Do not use it as a key for a policy.
  return py::guarded_object([&] {
    std::string text = "TieBreakPolicy." + std::string(runtime::tie_break_id(as_policy(self)->policy.tag));
    return py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).release();
  });
}

PyObject* policy_richcompare(PyObject* self, PyObject* other, int op) {
  return py::guarded_object([&]() -> PyObject* {
    // NotImplemented, unlike an error, lets Python try the other operand and then fall back to
    // identity, so `policy == 5` is False and `policy != 5` is True.
    if (!PyObject_TypeCheck(other, policy_type())) Py_RETURN_NOTIMPLEMENTED;
    switch (op) {
      case Py_EQ:
        return PyBool_FromLong(as_policy(self)->policy == as_policy(other)->policy);
      // Inverts the answer of the equality case, so the two operators cannot disagree: equal
      // policies give 1 there and False here.
      case Py_NE: {
        int eq = PyObject_RichCompareBool(self, other, Py_EQ);
        if (eq < 0) py::throw_already_set();
        return PyBool_FromLong(!eq);
      }
      // Policies have no order. With both operands declining, Python raises TypeError for `<` and
      // the other ordering operators, so sorting policies needs an explicit key.
      case Py_LT:
      case Py_LE:
      case Py_GT:
      case Py_GE:
        Py_RETURN_NOTIMPLEMENTED;
      default:
        qvx::internal_failure("invalid compareop");
    }
  });
}

// Equal policies must hash equally, so a field added to the policy's equality has to be weighed
// here too. A thrown error becomes -1, which is how a hash slot reports failure to CPython.
Py_hash_t policy_hash(PyObject* self) {
  return py::guarded<Py_hash_t>(
      -1, [&] { return static_cast<Py_hash_t>(runtime::tie_break_hash(as_policy(self)->policy)); });
}

// Comparison and hash belong together: a type that sets the comparison slot without a hash slot
// becomes unhashable, and policies could no longer be dict keys or set members.
PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&policy_dealloc)},
    {Py_tp_methods, g_methods},
    {Py_tp_repr, reinterpret_cast<void*>(&policy_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&policy_richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(&policy_hash)},
    {0, nullptr},
};

// Calling `TieBreakPolicy()` from Python raises TypeError, so each object gets its policy through
// `new_tie_break_policy`.
const py::ClassImpl g_impl{static_cast<int>(sizeof(PolicyObject)), 0, Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
// The constant exists for its initialiser, which registers the class during static initialisation,
// ahead of ordinary calls that look the type up.
const bool g_registered = py::register_class_impl(py::ClassId::TieBreakPolicy, &g_impl);

}  // namespace

// Returns a new reference owned by the caller, holding a copy of `p`. `tp_alloc` also takes the
// reference on the type that `policy_dealloc` gives back.
PyObject* new_tie_break_policy(const TieBreakPolicy& p) {
  PyTypeObject* tp = policy_type();
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  as_policy(o)->policy = p;
  return o;
}

}  // namespace qvx::python::cgse
