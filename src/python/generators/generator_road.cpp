/*
 * Turns a Python seed argument into a native random stream and hands the advanced stream back
 * afterwards. An int, or None where allowed, gives a stream with no source object; anything else
 * goes through its getstate, whose tuple is checked, copied into native words and kept beside the
 * object. After the kernel has drawn, write_back joins the current words and position with the
 * kept first and last items and calls setstate, so the caller's object continues where the kernel
 * stopped. It needs a stream that has a source, which run_seeded_generator tests first.
 */
#include "python/generators/generator_road.hpp"

#include <algorithm>

namespace qvx::python {

using qvx::runtime::PythonRandom;

std::optional<std::uint64_t> unsigned_decimal(std::string_view t) noexcept {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    // Either step can overflow: for 18446744073709551616 the product 18446744073709551610 still
    // fits and adding the last 6 does not.
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

qvx::runtime::RuntimePolicy new_generator_policy() {
  return qvx::runtime::RuntimePolicy(qvx::runtime::effective_compatibility_mode());
}

namespace {

[[noreturn]] void not_a_tuple(PyObject* o) {
  py::raise_type_error("'" + py::type_qualname(o) + "' object cannot be converted to 'PyTuple'");
}

constexpr const char* kNotMt = "seed must be an int or a random.Random (getstate() is not an MT19937 state)";
constexpr const char* kZeroMt =
    "seed must be an int or a random.Random (getstate() is the all-zero MT19937 state, which draws only zeros)";

}  // namespace

SeedStream with_python_random(PyObject* seed, bool optional) {
  if (PyLong_Check(seed)) {
    const unsigned long long v = PyLong_AsUnsignedLongLong(seed);
    // All ones is also the valid seed 2^64-1, so only a pending Python error marks a failed
    // conversion.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    return SeedStream{PythonRandom::from_seed(v), {}, {}};
  }
  if (optional && seed == Py_None) return SeedStream{PythonRandom::from_seed(0), {}, {}};
  // A None that is not optional lands here too and fails for want of a getstate.
  SeedStream s = take_over_random_state(seed, StateWordRule::Unsigned);
  // With the twister's 19937 state bits all zero (word 0 counts with its top bit only) every
  // output after the next twist is 0, so a generator's draw-until-distinct loop would never end.
  const auto& w = s.rng.words();
  if ((w[0] & 0x80000000u) == 0 && std::all_of(w.begin() + 1, w.end(), [](std::uint32_t x) { return x == 0; }))
    py::raise_value_error(kZeroMt);
  return s;
}

namespace {

// Narrows one state item to 32 bits. Both rules accept 0 to 4294967295; for -1 the signed rule
// raises "number too small", while the unsigned one passes on Python's own conversion error.
std::uint32_t state_word(PyObject* item, StateWordRule rule) {
  if (rule == StateWordRule::SignedRange) {
    int overflow = 0;
    const long long w = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (w == -1 && PyErr_Occurred()) py::throw_already_set();
    // On overflow the call returns -1 with no error set, so the overflow sign decides before w
    // means anything.
    if (overflow < 0 || (overflow == 0 && w < 0))
      py::raise(PyExc_OverflowError, "number too small to fit in target type");
    if (overflow > 0 || w > 0xffffffffLL) py::raise(PyExc_OverflowError, "number too large to fit in target type");
    return static_cast<std::uint32_t>(w);
  }
  const unsigned long long w = PyLong_AsUnsignedLongLong(item);
  if (w == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
  if (w > 0xffffffffull) py::raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  return static_cast<std::uint32_t>(w);
}

}  // namespace

SeedStream take_over_random_state(PyObject* seed, StateWordRule rule) {
  py::Ref state = py::checked(PyObject_CallMethod(seed, "getstate", nullptr));
  if (!PyTuple_Check(state.get())) not_a_tuple(state.get());
  // inner is borrowed from state, so state has to stay alive while the words are read.
  PyObject* inner = PyTuple_GetItem(state.get(), 1);  // IndexError for a shorter tuple
  if (inner == nullptr) py::throw_already_set();
  if (!PyTuple_Check(inner)) not_a_tuple(inner);
  // The sizes are settled before the unchecked GET_ITEM reads below: 624 words and then the
  // position.
  if (PyTuple_GET_SIZE(state.get()) != 3 || PyTuple_GET_SIZE(inner) != 625) py::raise_value_error(kNotMt);
  PythonRandom::Words words{};
  for (Py_ssize_t i = 0; i < 624; ++i)
    words[static_cast<std::size_t>(i)] = state_word(PyTuple_GET_ITEM(inner, i), rule);
  const unsigned long long pos = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(inner, 624));
  if (pos == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
  // 624 itself is allowed: the block is used up and the next draw twists first.
  if (pos > 624) py::raise_value_error("random.Random state index out of range");
  return SeedStream{PythonRandom::from_state(words, static_cast<std::uint32_t>(pos)), py::Ref::borrow(seed),
                    std::move(state)};
}

void write_back(const SeedStream& s) {
  py::Ref inner = py::checked(PyTuple_New(625));
  const auto& words = s.rng.words();
  // SET_ITEM steals the reference, hence the release; if an item fails, inner drops the partly
  // filled tuple.
  for (Py_ssize_t i = 0; i < 624; ++i)
    PyTuple_SET_ITEM(inner.get(), i, py::checked(PyLong_FromUnsignedLong(words[static_cast<std::size_t>(i)])).release());
  PyTuple_SET_ITEM(inner.get(), 624, py::checked(PyLong_FromUnsignedLong(s.rng.position())).release());
  py::Ref arg = py::checked(Py_BuildValue("(OOO)", PyTuple_GET_ITEM(s.state.get(), 0), inner.get(),
                                          PyTuple_GET_ITEM(s.state.get(), 2)));
  // The format is "(O)" because a bare "O" with a tuple would spread it into three arguments.
  py::Ref r = py::checked(PyObject_CallMethod(s.source.get(), "setstate", "(O)", arg.get()));
}

}  // namespace qvx::python
