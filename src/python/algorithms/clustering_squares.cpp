// Square clustering (the pairwise kernel in key order and in node order, the two-hop fast paths of
// the package's Python layer) and the generalized degree. Every class is read through its
// undirected simple view; none is refused.

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "algorithms/clustering/clustering.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// `true` marks an argument the caller must pass, and the first string is the name the method table
// below gives the function. The two subset signatures have two slots, so their functions bind into
// a py::Bound<2> themselves instead of going through graph_of, which binds the graph alone.
const py::Signature kSquareSig("square_clustering", {{"g", true}});
const py::Signature kSquareRustSig("square_clustering_rust", {{"g", true}});
const py::Signature kSquareFastSig("square_clustering_fast", {{"g", true}});
const py::Signature kSquareSubsetSig("square_clustering_fast_subset", {{"g", true}, {"nodes", true}});
const py::Signature kGenDegreeSig("generalized_degree_rust", {{"g", true}});
const py::Signature kGenDegreeSubsetSig("generalized_degree_rust_subset", {{"g", true}, {"nodes", true}});

// Must be entered with the interpreter lock held: nogil drops it for the kernel and takes it back
// on return, after the result has been built. Nothing in this scope may touch a Python object.
std::vector<double> pairwise_squares(const qvx_classes::Graph& s) {
  py::ReleaseGil nogil;
  return algo::square_clustering_kernel(s).value;
}

// Gives the same kernel values as square_clustering_rust but inserts them in the sequence
// key_byte_order returns. A Python dict iterates in insertion order, so that sequence is what the
// caller sees.
PyObject* square_clustering(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kSquareSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    std::vector<double> values;
    std::vector<std::uint64_t> order;
    {
      // Both vectors are plain C++ data, so the values and the order can be worked out in one
      // stretch without the lock. The block ends before Shown and the dict are built, because
      // those need the lock again.
      py::ReleaseGil nogil;
      values = algo::square_clustering_kernel(s).value;
      order = algo::key_byte_order(s);
    }
    const Shown shown(g);
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    // Here i is a dense index, not a rank: it selects both the value and the node object. With
    // order {2, 0, 1} the dict receives values[2] first, under node 2's object.
    for (const std::uint64_t i : order) {
      py::Ref v = py_f64(values[i]);
      // PyDict_SetItem takes its own references, so v may drop its own at the end of each round.
      // On failure the exception unwinds through out, which releases the half-filled dict.
      if (PyDict_SetItem(out.get(), shown.at(i), v.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// The values stay in dense index order, so dict_by_index can pair values[i] with node i directly
// and no ordering pass is needed.
PyObject* square_clustering_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kSquareRustSig, args, nargs, kwnames);
    const std::vector<double> values = pairwise_squares(g.undirected());
    const Shown shown(g);
    return dict_by_index(shown, values.size(), [&](std::uint64_t i) { return py_f64(values[i]); }).release();
  });
}

// The fast paths' value: the float ratio where the potential is positive, else the integer 0.
py::Ref square_value(const algo::SquareCounts& c) {
  // Both counts become doubles before the division, so 3 squares out of a potential of 4 give 0.75
  // and not a truncated 0. Zero squares with a positive potential give the float 0.0, while a zero
  // potential skips the division and gives the int 0.
  if (c.potential > 0) return py_f64(static_cast<double>(c.squares) / static_cast<double>(c.potential));
  return py_u64(0);
}

// Differs from square_clustering_rust in its kernel, which returns a pair of counts for a node
// instead of a finished number; square_value turns the pair into a Python object once the lock is
// held again.
PyObject* square_clustering_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kSquareFastSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    std::vector<algo::SquareCounts> counts;
    {
      py::ReleaseGil nogil;
      counts = algo::square_clustering_fast_kernel(s);
    }
    const Shown shown(g);
    return dict_by_index(shown, counts.size(), [&](std::uint64_t i) { return square_value(counts[i]); }).release();
  });
}

// Walks an iterable once, handing each item (borrowed for the call) to f.
template <class F>
void for_each_item(PyObject* iterable, F&& f) {
  // An object that cannot be iterated fails here with the interpreter's own exception, before f
  // has seen anything.
  py::Ref it = py::checked(PyObject_GetIter(iterable));
  while (true) {
    py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      // PyIter_Next returns null both at the end and on an error, and only the pending exception
      // tells them apart. Without this test an iterator that raises halfway would pass for a
      // shorter one.
      if (PyErr_Occurred()) py::throw_already_set();
      return;
    }
    f(item);
  }
}

// Resolves the objects to indices while the lock is held, runs the kernel on the indices alone,
// then keys the results by the caller's own objects and not by the graph's node objects.
PyObject* square_clustering_fast_subset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kSquareSubsetSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    // Objects that name no node are left out without an error.
    std::vector<py::Ref> kept;
    std::vector<std::uint64_t> targets;
    NodeKeyBuffer buf;
    for_each_item(a[1], [&](const py::Ref& item) {
      // Comes before the key conversion, so that an unsuitable object raises instead of being
      // dropped as one that names no node.
      ensure_hashable_unless_scalar(item.get());
      if (auto i = s.node_table().index_of(node_key_to_string_inline(item.get(), buf))) {
        // kept and targets grow together, so position k in one belongs to position k in the other;
        // the loop over counts below depends on that. The Ref copy keeps the object alive after
        // the iterator has moved on.
        kept.push_back(item);
        targets.push_back(*i);
      }
    });
    std::vector<algo::SquareCounts> counts;
    {
      py::ReleaseGil nogil;
      counts = algo::square_clustering_fast_subset_kernel(s, targets);
    }
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t k = 0; k < counts.size(); ++k) {
      py::Ref v = square_value(counts[k]);
      // An object given twice is computed twice but ends as one entry: the second insertion finds
      // an equal key, keeps the first key object and replaces the value.
      if (PyDict_SetItem(out.get(), kept[k].get(), v.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// {triangle count: neighbours} in ascending triangle count.
py::Ref degree_dict(const algo::GeneralizedDegree& gd) {
  py::Ref out = py::checked(PyDict_New());
  // The ascending order comes from iterating gd itself; the dict only preserves it. An empty gd
  // gives an empty dict, which the subset function below relies on.
  for (const auto& [t, count] : gd) {
    py::Ref k = py_u64(t), v = py_u64(count);
    if (PyDict_SetItem(out.get(), k.get(), v.get()) < 0) py::throw_already_set();
  }
  return out;
}

PyObject* generalized_degree_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kGenDegreeSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    std::vector<algo::GeneralizedDegree> found;
    {
      py::ReleaseGil nogil;
      std::vector<std::uint64_t> all(s.node_count());
      // The kernel takes an explicit list of targets, so the whole graph is requested as 0 to n -
      // 1. That makes found[i] the result of node i, as dict_by_index expects.
      for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
      found = algo::generalized_degree_kernel(s, all);
    }
    const Shown shown(g);
    return dict_by_index(shown, found.size(), [&](std::uint64_t i) { return degree_dict(found[i]); }).release();
  });
}

PyObject* generalized_degree_rust_subset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kGenDegreeSubsetSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    // Every object is kept; one that names no node maps to an empty dict.
    std::vector<py::Ref> objects;
    // For each object, its slot in targets, or none if it names no node. For objects a, x, b with
    // a at index 4, b at index 7 and x unknown, targets is {4, 7} and where is {0, none, 1}.
    std::vector<std::optional<std::uint64_t>> where;
    std::vector<std::uint64_t> targets;
    NodeKeyBuffer buf;
    for_each_item(a[1], [&](const py::Ref& item) {
      ensure_hashable_unless_scalar(item.get());
      objects.push_back(item);
      auto i = s.node_table().index_of(node_key_to_string_inline(item.get(), buf));
      where.push_back(i ? std::optional<std::uint64_t>(targets.size()) : std::nullopt);
      // The slot was recorded as targets.size() just above, before this push. Swapping the two
      // steps would shift every slot by one.
      if (i) targets.push_back(*i);
    });
    std::vector<algo::GeneralizedDegree> found;
    {
      py::ReleaseGil nogil;
      found = algo::generalized_degree_kernel(s, targets);
    }
    const algo::GeneralizedDegree none;
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t k = 0; k < objects.size(); ++k) {
      // found has results for the known objects only, so it is reached through where and not by k.
      // A named empty value lets both branches refer to an existing object.
      py::Ref v = degree_dict(where[k] ? found[*where[k]] : none);
      if (PyDict_SetItem(out.get(), objects[k].get(), v.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// The function objects that CPython makes from a PyMethodDef keep a pointer to it, so the table
// needs static storage and must not be a local.
PyMethodDef kClusteringSquareFunctions[] = {
    {"square_clustering", py::as_cfunction(&square_clustering), METH_FASTCALL | METH_KEYWORDS,
     "square_clustering(g)\n--\n\nThe square clustering coefficient of every node, in key order."},
    {"generalized_degree_rust", py::as_cfunction(&generalized_degree_rust), METH_FASTCALL | METH_KEYWORDS,
     "generalized_degree_rust(g)\n--\n\nFor every node, {triangles through an edge: edges with that many}."},
    {"generalized_degree_rust_subset", py::as_cfunction(&generalized_degree_rust_subset), METH_FASTCALL | METH_KEYWORDS,
     "generalized_degree_rust_subset(g, nodes)\n--\n\nThe generalized degree of each of the given objects."},
    {"square_clustering_rust", py::as_cfunction(&square_clustering_rust), METH_FASTCALL | METH_KEYWORDS,
     "square_clustering_rust(g)\n--\n\nThe square clustering coefficient of every node, in node order."},
    {"square_clustering_fast", py::as_cfunction(&square_clustering_fast), METH_FASTCALL | METH_KEYWORDS,
     "square_clustering_fast(g)\n--\n\nSquare clustering by two-hop counts; 0 where no square is possible."},
    {"square_clustering_fast_subset", py::as_cfunction(&square_clustering_fast_subset), METH_FASTCALL | METH_KEYWORDS,
     "square_clustering_fast_subset(g, nodes)\n--\n\nsquare_clustering_fast for the given nodes that are in the "
     "graph."},
};

// Constructed during static initialisation. Objects of one source file are initialised from top to
// bottom, so this has to stay below the table it reads.
const FunctionTableRegistration kRegisterClusteringSquares(kClusteringSquareFunctions);

}  // namespace

}  // namespace qvx::python
