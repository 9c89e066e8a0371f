// louvain_communities and louvain_partitions_start: the graph synced and gated, the seed read, the
// levels run without the lock, and the moves handed to the package's Python layer, which replays
// them on its own node sets. None wherever the native run could not give the interpreter's numbers.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/community_entry.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/generators/generator_road.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python::community {

namespace algo = qvx::algo::community;
using qvx::runtime::PythonRandom;

namespace {

// Inclusive: a sum of 33554431 passes and 33554432 refuses. It is 128 bits wide so that the sum
// over the live dicts is compared without narrowing.
constexpr unsigned __int128 kGateLimit = 33554431;

// The live edge dicts, held, so that a lookup running Python code cannot pull one away.
std::vector<py::Ref> live_edge_dicts(const GraphRef& g) {
  // A GraphRef is tried as each of the four classes in turn, and the first state that is not null
  // supplies the dicts. Copying each Ref adds a reference, which is what keeps the dict alive for
  // the caller.
  std::vector<py::Ref> out;
  if (const PyGraph* s = g.graph_state()) {
    for (const auto& [pos, d] : s->edge_dicts.held()) out.push_back(d);
  } else if (const PyDiGraph* s = g.digraph_state()) {
    for (const auto& [pos, d] : s->edge_dicts.held()) out.push_back(d);
  } else if (const PyMultiGraph* s = g.multigraph_state()) {
    for (const auto& [rec, d] : s->keys.edge_py_attrs) out.push_back(d);
  } else if (const PyMultiDiGraph* s = g.multidigraph_state()) {
    for (const auto& [rec, d] : s->keys.edge_py_attrs) out.push_back(d);
  }
  return out;
}

// |v| of an exact int within 128 bits, else none.
std::optional<unsigned __int128> int_magnitude(PyObject* v) {
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (overflow == 0) {
    // -1 is both a legitimate value and the error marker, so the pending exception decides. On
    // overflow the call also returns -1 but sets no exception, which is why overflow is tested
    // first.
    if (x == -1 && PyErr_Occurred()) py::throw_already_set();
    // Widened before negation, because the smallest 64-bit value, -2^63, has no positive
    // counterpart in 64 bits. In 128 bits it becomes 2^63 as wanted.
    return x < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(x)) : static_cast<unsigned __int128>(x);
  }
  // Beyond 64 bits: past the limit in any case; within 128 bits the count only saturates.
  const std::optional<qvx::runtime::SumValue> wide = live_number_term(v, false);
  if (!wide) return std::nullopt;
  const __int128 i = wide->i;
  return i < 0 ? static_cast<unsigned __int128>(-i) : static_cast<unsigned __int128>(i);
}

// The live dicts: a subclass of int or float, text or None refuses here, where the object is seen.
bool live_weights_within_gate(const GraphRef& g, std::string_view weight) {
  const std::vector<py::Ref> dicts = live_edge_dicts(g);
  // With no live dicts there is nothing to refuse here, and the decision falls to the stored
  // weights.
  if (dicts.empty()) return true;
  py::Ref name = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
  unsigned __int128 total = 0;
  for (const py::Ref& d : dicts) {
    // Returns a borrowed reference, and null both for a missing key and for a failed lookup. A
    // missing key is skipped and counts nothing; a failure propagates.
    PyObject* v = PyDict_GetItemWithError(d.get(), name.get());
    if (v == nullptr) {
      if (PyErr_Occurred()) py::throw_already_set();
      continue;
    }
    py::Ref held = py::Ref::borrow(v);
    unsigned __int128 count = 0;
    // The types are compared exactly. bool is a subclass of int and so needs its own branch, while
    // other subclasses of int or float fall through to the refusal. Weights True, -3 and 2.5 add 1
    // + 3 + 0 = 4.
    if (Py_IS_TYPE(v, &PyBool_Type)) {
      count = 1;
    } else if (Py_IS_TYPE(v, &PyLong_Type)) {
      const auto mag = int_magnitude(v);
      if (!mag) return false;
      count = *mag;
    } else if (Py_IS_TYPE(v, &PyFloat_Type)) {
      count = 0;
    } else {
      return false;
    }
    // A saturating addition: an unsigned sum that wraps comes out smaller than total. For instance
    // 2^127 + 10 plus 2^127 - 1 wraps to 9, so total becomes the largest value and stays there.
    // Without this a huge sum could wrap to one under the limit.
    total = total + count < total ? ~static_cast<unsigned __int128>(0) : total + count;
  }
  return total <= kGateLimit;
}

// The stored weights of every edge under the same counts: an edge without a live dict has its
// weight only in the store, and a bool there counts 1 as it does in a live dict.
bool stored_weights_within_gate(const GraphRef& g, std::string_view weight) {
  // The limit fits easily in 64 bits, the width the store scan takes. The three tests below leave
  // the multidigraph as the last case, so its store is dereferenced untested.
  constexpr auto limit = static_cast<std::uint64_t>(kGateLimit);
  if (const auto* s = g.graph_store()) return algo::stored_weights_within_gate(*s, weight, limit);
  if (const auto* s = g.digraph_store()) return algo::stored_weights_within_gate(*s, weight, limit);
  if (const auto* s = g.multigraph_store()) return algo::stored_weights_within_gate(*s, weight, limit);
  return algo::stored_weights_within_gate(*g.multidigraph_store(), weight, limit);
}

}  // namespace

bool louvain_weight_gate(const GraphRef& g, std::string_view weight) {
  // Each scan is held against the limit by itself; the two sums are not added. The live dicts go
  // first, and a refusal there saves the scan of the store.
  return live_weights_within_gate(g, weight) && stored_weights_within_gate(g, weight);
}

std::optional<algo::LevelGraph> first_level_graph(const GraphRef& g, std::string_view weight) {
  // Asked for while the lock is still held; the build below then uses it as a plain value. It is
  // passed on so that the level graph adds weights by the interpreter's own summation rule.
  const algo::SumFlavour flavour = interpreter_sum_rule();
  py::ReleaseGil nogil;
  if (const auto* s = g.graph_store()) return algo::level_graph_from_store(*s, weight, flavour);
  if (const auto* s = g.digraph_store()) return algo::level_graph_from_store(*s, weight, flavour);
  if (const auto* s = g.multigraph_store()) return algo::level_graph_from_store(*s, weight, flavour);
  return algo::level_graph_from_store(*g.multidigraph_store(), weight, flavour);
}

// The sync has to precede the gate, because the gate also scans the stored weights and these must
// match the edge dicts. None means the native run is refused, whereas a real error leaves as an
// exception.
std::optional<GraphRef> prepared_graph(PyObject* g, std::string_view weight) {
  GraphRef ref = extract_synced_graph_ref(g, AttrSync::Edges);
  if (!louvain_weight_gate(ref, weight)) return std::nullopt;
  return ref;
}

TakenStream take_stream(PyObject* seed) {
  // The generator is copied by value, so draws made by the run do not touch the Python object
  // until write_back is called.
  SeedStream s = take_over_random_state(seed, StateWordRule::SignedRange);
  return TakenStream{s.rng, std::move(s.source), std::move(s.state)};
}

// The qualified name reaches the function of the enclosing namespace, not this one of the same
// name. A SeedStream is put together again from copies, so s stays usable.
void write_back(const TakenStream& s) { qvx::python::write_back(SeedStream{s.rng, s.source, s.state}); }

PythonRandom stream_of_int(PyObject* seed) {
  const unsigned long long v = PyLong_AsUnsignedLongLong(seed);
  // 2^64 - 1 is also a valid seed, so the marker alone proves nothing. A negative int or one above
  // that value raises OverflowError; True reads as 1.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
  return PythonRandom::from_seed(v);
}

py::Ref move_list(const std::vector<algo::LouvainMove>& moves) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(moves.size())));
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // The K format reads an unsigned long long from a variadic call, where no conversion takes
    // place, so each argument is cast to exactly that type.
    py::Ref t = py::checked(Py_BuildValue("(KKK)", static_cast<unsigned long long>(moves[i].node),
                                          static_cast<unsigned long long>(moves[i].from),
                                          static_cast<unsigned long long>(moves[i].to)));
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t.release());
  }
  return out;
}

namespace {

// The order here fixes the slots read below: a[0] is the graph and a[5] the seed. Only the graph
// is required.
const py::Signature kLouvainSig("louvain_communities", {{"g", true},
                                                        {"weight"},
                                                        {"resolution"},
                                                        {"threshold"},
                                                        {"max_level"},
                                                        {"seed"}});
const py::Signature kStartSig("louvain_partitions_start",
                              {{"g", true}, {"weight", true}, {"resolution", true}, {"threshold", true}});

// Returns a view, not a copy. The literal lives as long as the program, and a passed string is
// kept alive by the caller's argument for the duration of the call.
std::string_view weight_arg(PyObject* o) {
  return o == nullptr ? std::string_view("weight") : py::arg_str(o, "weight");
}

using Levels = std::vector<std::vector<algo::LouvainMove>>;

// A positive integer; one past the 64-bit range runs every level, as no run has that many.
std::uint64_t max_level_arg(PyObject* o) {
  py::Ref index = py::Ref::steal(PyNumber_Index(o));
  if (!index) py::argument_failed("max_level");
  int overflow = 0;
  const long long l = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (l == -1 && PyErr_Occurred()) py::throw_already_set();
  // overflow is 1 for an int too large and -1 for one too small. So 2**70 becomes UINT64_MAX,
  // while 0, -5 and -2**70 all raise the ValueError below.
  if (overflow > 0) return UINT64_MAX;
  if (overflow < 0 || l < 1) py::raise_value_error("max_level argument must be a positive integer or None");
  return static_cast<std::uint64_t>(l);
}

// Shared by the three seed cases of louvain_communities; rng is null when no seed was given. A
// generator passed in is advanced in place, so the caller can write its state back afterwards.
std::optional<Levels> run_levels(const GraphRef& g, std::string_view weight, std::optional<std::uint64_t> max_level,
                                 double resolution, double threshold, PythonRandom* rng) {
  // first_level_graph releases the lock and has it back when it returns, so the release further
  // down is a separate one and not nested.
  std::optional<algo::LevelGraph> level = first_level_graph(g, weight);
  if (!level) return std::nullopt;
  py::ReleaseGil nogil;
  return algo::louvain_level_moves(std::move(*level), max_level, resolution, threshold, rng);
}

PyObject* louvain_communities(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<6> a;
    py::bind(kLouvainSig, args, nargs, kwnames, a);
    // The simple arguments are converted before the graph is synced, so a wrong type raises
    // without that work. The defaults here have to agree with those in the docstring of the method
    // table.
    const std::string_view weight = weight_arg(a[1]);
    const double resolution = a[2] == nullptr ? 1.0 : py::arg_f64(a[2], "resolution");
    const double threshold = a[3] == nullptr ? 1.0e-7 : py::arg_f64(a[3], "threshold");
    std::optional<std::uint64_t> max_level;
    if (a.has(4)) max_level = max_level_arg(a[4]);
    std::optional<GraphRef> g = prepared_graph(a[0], weight);
    // The seed has not been read yet, so a refused graph returns None with a passed generator
    // untouched.
    if (!g) Py_RETURN_NONE;
    std::optional<Levels> levels;
    if (!a.has(5)) {
      levels = run_levels(*g, weight, max_level, resolution, threshold, nullptr);
    } else if (PyLong_Check(a[5])) {
      PythonRandom rng = stream_of_int(a[5]);
      levels = run_levels(*g, weight, max_level, resolution, threshold, &rng);
    } else {
      TakenStream stream = take_stream(a[5]);
      try {
        levels = run_levels(*g, weight, max_level, resolution, threshold, &stream.rng);
      } catch (...) {
        // The state goes back on failure too, so the caller's generator reflects the draws already
        // made. The bare throw then passes the original exception on.
        write_back(stream);
        throw;
      }
      // Also reached when run_levels gave none, ahead of the None answer below.
      write_back(stream);
    }
    if (!levels) Py_RETURN_NONE;
    const DenseDisplay shown(*g);
    py::GcPause pause;
    // Moves name nodes by position, so the list has to follow dense index order: a move (2, 2, 0)
    // concerns the object at position 2.
    py::Ref nodes = py::checked(PyList_New(static_cast<Py_ssize_t>(shown.size())));
    for (std::uint64_t i = 0; i < shown.size(); ++i)
      PyList_SET_ITEM(nodes.get(), static_cast<Py_ssize_t>(i), Py_NewRef(shown.at(i)));
    py::Ref out_levels = py::checked(PyList_New(static_cast<Py_ssize_t>(levels->size())));
    for (std::size_t l = 0; l < levels->size(); ++l)
      PyList_SET_ITEM(out_levels.get(), static_cast<Py_ssize_t>(l), move_list((*levels)[l]).release());
    return py::checked(PyTuple_Pack(2, nodes.get(), out_levels.get())).release();
  });
}

// Prepares the graph as louvain_communities does but hands a stepper to the caller instead of a
// finished list of moves. It takes no seed, and all four arguments are required, so no slot is
// tested for null.
PyObject* louvain_partitions_start(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kStartSig, args, nargs, kwnames, a);
    const std::string_view weight = py::arg_str(a[1], "weight");
    const double resolution = py::arg_f64(a[2], "resolution");
    const double threshold = py::arg_f64(a[3], "threshold");
    std::optional<GraphRef> g = prepared_graph(a[0], weight);
    if (!g) Py_RETURN_NONE;
    std::optional<algo::LevelGraph> level = first_level_graph(*g, weight);
    if (!level) Py_RETURN_NONE;
    std::optional<algo::LouvainLevels> levels;
    {
      py::ReleaseGil nogil;
      levels = algo::LouvainLevels::create(std::move(*level), resolution, threshold);
    }
    // The third way to None, after the gate and the level graph. A caller has to be ready for None
    // in place of a stepper.
    if (!levels) Py_RETURN_NONE;
    const DenseDisplay shown(*g);
    std::vector<py::Ref> nodes;
    nodes.reserve(shown.size());
    // shown is local to this call, so each node object gets a reference of its own that moves into
    // the stepper with the vector.
    for (std::uint64_t i = 0; i < shown.size(); ++i) nodes.push_back(py::Ref::borrow(shown.at(i)));
    return new_louvain_stepper(std::move(*levels), std::move(nodes)).release();
  });
}

// Both docstrings promise None as a regular result, which the caller has to tell apart from an
// exception.
PyMethodDef kCommunityLouvainFunctions[] = {
    {"louvain_communities", py::as_cfunction(&louvain_communities), METH_FASTCALL | METH_KEYWORDS,
     "louvain_communities(g, weight='weight', resolution=1.0, threshold=1e-07, max_level=None, seed=None)\n--\n\n"
     "(node objects in position order, the moves (node, from, to) of every level), or None where the native run "
     "cannot give the interpreter's result."},
    {"louvain_partitions_start", py::as_cfunction(&louvain_partitions_start), METH_FASTCALL | METH_KEYWORDS,
     "louvain_partitions_start(g, weight, resolution, threshold)\n--\n\nA LouvainPartitionStepper over the graph, "
     "or None where the native run cannot give the interpreter's result."},
};

// Reads the table when constructed, so it must remain after it.
const FunctionTableRegistration kRegisterCommunityLouvain(kCommunityLouvainFunctions);

}  // namespace

}  // namespace qvx::python::community
