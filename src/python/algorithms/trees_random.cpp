// `random_spanning_tree`: one spanning tree of a `Graph` drawn with the interpreter's `random`
// object (the module's shared generator, or `random.Random(seed)`): one `shuffle` of the edge list
// and one `uniform(0.0, 1.0)` per edge, all made before the sampler runs without the lock. Every
// check that can refuse the call (the weight key, unusable weights) comes before the first call on
// the random object, so a refused call leaves the shared generator where it was.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/trees/spanning_counts.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Draws a spanning tree in a fixed sequence: parse, sync the edge attributes, check the weights,
// take the random numbers, sample, build the graph. The random part goes through Python objects,
// so its results are first turned into node indices and doubles that the kernel can read without
// the interpreter lock. The order of calls on the random object is part of the behaviour: with the
// same seed and edge order, another order of calls would give another tree. The kernel's choice
// comes back as edges, from which a new graph is made.
const py::Signature kRandomSig("random_spanning_tree", {{"g", true}, {"weight"}, {"multiplicative"}, {"seed"}});

// The length is passed along, so the text need not end in a null byte.
py::Ref str_of_view(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// Every edge must carry `weight`; the sampler reads the weight of every edge that is no self-loop.
void check_weights(const GraphRef& g, const qvx_classes::Graph& s, const std::string& weight) {
  const std::vector<qvx_classes::EdgeTriple> edges = s.edges_ordered();
  // This first pass includes self-loops and runs even for a single node; the key error carries the
  // weight's name.
  for (const qvx_classes::EdgeTriple& e : edges)
    if (e.attrs == nullptr || e.attrs->get(weight) == nullptr) py::raise_key_error(str_of_view(weight).get());
  // With fewer than two nodes there is no edge between different nodes, so the values need no
  // look.
  if (s.node_count() < 2) return;
  for (const qvx_classes::EdgeTriple& e : edges) {
    if (e.u == e.v) continue;
    // Since the first pass proved that the key is present on every edge, attrs and the looked-up
    // value can be dereferenced here without a null test.
    if (qvx::runtime::read_weight(e.attrs, weight).status == qvx::runtime::WeightStatus::Unusable)
      raise_unusable_weight(g, UnusableWeightReport{std::string(e.u), std::string(e.v), *e.attrs->get(weight)}, weight);
  }
}

// Without a seed this is the random module itself, whose functions share one generator, so the
// draw advances that state. With a seed it is a new Random instance, and the shared state stays
// untouched. Both offer shuffle and uniform, so the caller need not tell them apart.
py::Ref random_object(PyObject* seed) {
  py::Ref mod = py::checked(PyImport_ImportModule("random"));
  if (seed == nullptr) return mod;
  py::Ref cls = py::checked(PyObject_GetAttrString(mod.get(), "Random"));
  return py::checked(PyObject_CallOneArg(cls.get(), seed));
}

// What the kernel needs from the random object: the edges in shuffled order as dense node indices,
// and one number for each entry of that list.
struct Draws {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shuffled;
  std::vector<double> values;
};

// The one shuffle of the edges (as pairs of key texts) and one uniform draw per listed pair.
Draws shuffle_edges_and_draw(const qvx_classes::Graph& s, PyObject* rnd) {
  const std::vector<qvx_classes::EdgeTriple> edges = s.edges_ordered();
  py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
  for (std::size_t i = 0; i < edges.size(); ++i) {
    py::Ref u = str_of_view(edges[i].u), v = str_of_view(edges[i].v);
    // The tuple holds its own references to u and v, and the list takes over the tuple.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), py::checked(PyTuple_Pack(2, u.get(), v.get())).release());
  }
  {
    py::Ref shuffle = py::checked(PyObject_GetAttrString(rnd, "shuffle"));
    // shuffle reorders the list in place, so its return value is dropped; the reference is still
    // held and released properly.
    py::Ref ignored = py::checked(PyObject_CallOneArg(shuffle.get(), list.get()));
  }
  Draws d;
  const Py_ssize_t m = PyList_GET_SIZE(list.get());
  d.shuffled.reserve(static_cast<std::size_t>(m));
  const auto& nodes = s.node_table();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
    PyObject* item = PyList_GET_ITEM(list.get(), i);
    // The random module can be altered from Python, so the list is checked again after the call
    // instead of being taken as the one built above.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(item, 0)) ||
        !PyUnicode_Check(PyTuple_GET_ITEM(item, 1)))
      py::raise_type_error("the shuffled edge list must hold 2-tuples of str, not " + py::type_qualname(item));
    std::optional<std::uint64_t> ends[2];
    for (int k = 0; k < 2; ++k) {
      Py_ssize_t len = 0;
      // The text belongs to the string object, which the tuple keeps alive while the index is
      // looked up. Null means a Python error is already set, for instance for a lone surrogate
      // that UTF-8 cannot encode.
      const char* text = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item, k), &len);
      if (text == nullptr) py::throw_already_set();
      ends[k] = nodes.index_of(std::string_view(text, static_cast<std::size_t>(len)));
    }
    // The sampler decides edges of the graph; a pair a shuffle made up has no weight or place.
    if (!ends[0] || !ends[1] || !s.has_edge_dense(*ends[0], *ends[1]))
      py::raise_value_error("the shuffled edge list holds " + py::repr_of(item) + ", which is no edge of the graph");
    d.shuffled.emplace_back(static_cast<std::uint32_t>(*ends[0]), static_cast<std::uint32_t>(*ends[1]));
  }
  d.values.reserve(d.shuffled.size());
  py::Ref zero = py::checked(PyFloat_FromDouble(0.0)), one = py::checked(PyFloat_FromDouble(1.0));
  for (std::size_t i = 0; i < d.shuffled.size(); ++i) {
    // The attribute is fetched anew for each draw, and the draws start after the shuffle is
    // complete. Three listed edges therefore cost one shuffle and three calls of uniform.
    py::Ref uniform = py::checked(PyObject_GetAttrString(rnd, "uniform"));
    PyObject* call_args[] = {zero.get(), one.get()};
    py::Ref x = py::checked(PyObject_Vectorcall(uniform.get(), call_args, 2, nullptr));
    const double v = PyFloat_AsDouble(x.get());
    // -1.0 is both a possible value and the error mark of PyFloat_AsDouble, so only a pending
    // Python error tells the two apart.
    if (v == -1.0 && PyErr_Occurred()) py::throw_already_set();
    d.values.push_back(v);
  }
  return d;
}

// Each case throws, so none falls through to the next. The line after the switch is reached only
// by a value outside the four named ones.
[[noreturn]] void raise_draw_error(algo::SpanningDrawError e) {
  switch (e) {
    case algo::SpanningDrawError::DivisionByZero: qvx::throw_error(ErrorKind::ZeroDivision, "division by zero");
    case algo::SpanningDrawError::MissingSample:
      qvx::throw_error(ErrorKind::GraphAlgorithmError, "missing random sample for spanning-tree draw");
    case algo::SpanningDrawError::AssemblyFailed:
      qvx::throw_error(ErrorKind::GraphAlgorithmError, "failed to assemble a spanning tree");
    case algo::SpanningDrawError::Overflow:
      qvx::throw_error(ErrorKind::Overflow, "spanning-tree totals exceed the range of a float");
  }
  qvx::internal_failure("a draw error has a message");
}

PyObject* random_spanning_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kRandomSig, args, nargs, kwnames, a);
    // An omitted weight and an explicit None both leave this empty, and the weight check is then
    // skipped.
    std::optional<std::string> weight;
    if (a[1] != nullptr && a[1] != Py_None) weight = std::string(py::arg_str(a[1], "weight"));
    const bool multiplicative = a[2] ? py::arg_bool(a[2], "multiplicative") : true;
    py::Ref seed;
    // The seed is read as an unsigned 64-bit number and made into a fresh int, so Random receives
    // a plain int and not the caller's object.
    if (a[3] != nullptr && a[3] != Py_None)
      seed = py::checked(PyLong_FromUnsignedLongLong(py::arg_u64(a[3], "seed")));
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    const qvx_classes::Graph& s = *g.graph_store();
    if (weight) check_weights(g, s, *weight);
    py::Ref rnd = random_object(seed.get());
    // The weights were checked above. Moving this line or the one before it ahead of that check
    // would let a refused call consume shared random state.
    Draws d = shuffle_edges_and_draw(s, rnd.get());
    algo::SpanningDraw out;
    {
      py::ReleaseGil nogil;
      // The kernel reads the store and the two vectors of d, none of which needs the interpreter
      // while the lock is released.
      out = algo::random_spanning_tree_kernel(s, weight, multiplicative, d.shuffled, d.values);
    }
    if (out.error) raise_draw_error(*out.error);
    return tree_graph_from_edges(g, out.edges).release();
  });
}

PyMethodDef kRandomFunctions[] = {
    {"random_spanning_tree", py::as_cfunction(&random_spanning_tree), METH_FASTCALL | METH_KEYWORDS,
     "random_spanning_tree(g, weight=None, multiplicative=True, seed=None)\n--\n\n"
     "A spanning tree drawn at random, uniformly or with chances proportional to the product (or the sum) of its "
     "edge weights, as a new Graph with the source's attributes."},
};

const FunctionTableRegistration kRegisterRandom(kRandomFunctions);

}  // namespace

}  // namespace qvx::python
