// Triangle functions of the module: per-node triangle counts and the triangle list, the counts
// for node subsets (undirected and directed), and the Robins-Alexander counts.

#include <Python.h>

#include <vector>

#include "algorithms/clustering/clustering.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/convert/nbunch.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// The functions bound with one argument go through graph_of. The two subset signatures need both
// arguments, so their functions bind them directly and read the nodes before the graph.
const py::Signature kTrianglesSig("triangles", {{"g", true}});
const py::Signature kAllTrianglesSig("all_triangles", {{"g", true}});
const py::Signature kSubsetSig("triangles_and_degrees_for", {{"g", true}, {"nodes", true}});
const py::Signature kDirectedSubsetSig("directed_triangles_and_degrees_for", {{"g", true}, {"nodes", true}});
const py::Signature kRobinsSig("robins_alexander_counts", {{"g", true}});

// Counts by dense index without the lock, then shows the counts as a dict in node order. The
// kernel is chosen by the class of the graph, since a multigraph is counted from its own rows and
// not through g.undirected().
PyObject* triangles(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kTrianglesSig, args, nargs, kwnames);
    refuse_directed(g);
    std::vector<std::uint64_t> counts;
    // refuse_directed has already ruled out the directed classes, so a null graph store leaves
    // only the multigraph, and the other branch dereferences its store without a test. Moving the
    // refusal below this point would break that.
    if (const auto* s = g.graph_store()) {
      py::ReleaseGil nogil;
      counts = algo::triangle_count(*s).value;
    } else {
      // The multigraph's own integer rows: each neighbour once, so parallel edges count once.
      py::ReleaseGil nogil;
      counts = algo::triangle_count_rows(*g.multigraph_store()->int_adj_rows());
    }
    const Shown shown(g);
    return dict_by_index(shown, counts.size(), [&](std::uint64_t i) { return py_u64(counts[i]); }).release();
  });
}

PyObject* all_triangles(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kAllTrianglesSig, args, nargs, kwnames);
    refuse_directed(g);
    // The undirected view serves both Graph and MultiGraph, so unlike triangles this needs no
    // branch on the class.
    const qvx_classes::Graph& store = g.undirected();
    std::vector<algo::IndexTriple> found;
    {
      py::ReleaseGil nogil;
      found = algo::all_triangles_kernel(store);
    }
    const Shown shown(g);
    py::GcPause pause;
    // The list is created at its final length with null slots, which list deallocation tolerates,
    // so an exception during the loop can still drop it. It must not reach Python code before the
    // loop has filled it.
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.size())));
    for (std::size_t k = 0; k < found.size(); ++k) {
      PyObject* t = PyTuple_New(3);
      if (t == nullptr) py::throw_already_set();
      // PyTuple_SET_ITEM takes over a reference, while shown.at only lends one, hence Py_NewRef.
      // Without it the node objects would lose a reference for each triangle they appear in.
      PyTuple_SET_ITEM(t, 0, Py_NewRef(shown.at(found[k].a)));
      PyTuple_SET_ITEM(t, 1, Py_NewRef(shown.at(found[k].b)));
      PyTuple_SET_ITEM(t, 2, Py_NewRef(shown.at(found[k].c)));
      // Hands the only reference to t over to the list, so t must not be released here.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), t);
    }
    return out.release();
  });
}

// Turns each row into a tuple of the given width, keeping the order of the rows. fill has to set
// every slot from 0 to width - 1, since PyTuple_New leaves them null.
template <class Row, class Fill>
py::Ref tuple_list(const std::vector<Row>& rows, Py_ssize_t width, Fill&& fill) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(rows.size())));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    py::Ref t = py::checked(PyTuple_New(width));
    // If fill throws, t still owns the partly filled tuple and releases it; ownership passes to
    // the list only in the next step.
    fill(t.get(), rows[k]);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), t.release());
  }
  return out;
}

// PyTuple_SET_ITEM steals the reference that release() gives up, and it does not drop an earlier
// occupant, so a slot may be set only once.
void set_u64(PyObject* t, Py_ssize_t i, std::uint64_t v) { PyTuple_SET_ITEM(t, i, py_u64(v).release()); }

PyObject* triangles_and_degrees_for(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kSubsetSig, args, nargs, kwnames, a);
    // The nodes are copied into held references before the graph is looked at, so an error in
    // reading them is raised ahead of one about the graph.
    const std::vector<py::Ref> nodes = py::arg_sequence_items(a[1], "nodes");
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // Needs the lock, as it works on Python objects; the kernel afterwards sees only integers.
    const std::vector<std::uint64_t> indices = resolve_nbunch_indices(nodes, store);
    std::vector<algo::DegreeTriangles> found;
    {
      py::ReleaseGil nogil;
      found = algo::triangles_and_degrees_kernel(store, indices);
    }
    // The second number is passed on doubled, as the kernel returns it. A node with one triangle
    // therefore shows 2, and the caller has to halve it.
    return tuple_list(found, 2, [](PyObject* t, const algo::DegreeTriangles& r) {
             set_u64(t, 0, r.degree);
             set_u64(t, 1, r.double_triangles);
           })
        .release();
  });
}

PyObject* directed_triangles_and_degrees_for(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kDirectedSubsetSig, args, nargs, kwnames, a);
    const std::vector<py::Ref> nodes = py::arg_sequence_items(a[1], "nodes");
    GraphRef g = extract_graph_ref(a[0]);
    // The package's Python layer answers the other classes itself.
    const qvx_classes::DiGraph* store = g.digraph_store();
    // A null store means the graph is not a DiGraph, and None is an answer here, not an error. The
    // nodes argument has been read by then, so a bad one raises for the other classes too.
    if (store == nullptr) Py_RETURN_NONE;
    const std::vector<std::uint64_t> indices = resolve_nbunch_indices_directed(nodes, *store);
    std::vector<algo::DirectedDegreeTriangles> found;
    {
      py::ReleaseGil nogil;
      found = algo::directed_triangles_and_degrees_kernel(*store, indices);
    }
    return tuple_list(found, 3, [](PyObject* t, const algo::DirectedDegreeTriangles& r) {
             set_u64(t, 0, r.total_degree);
             set_u64(t, 1, r.reciprocal_degree);
             set_u64(t, 2, r.triangles);
           })
        .release();
  });
}

// An exact Python int of a 128-bit value.
py::Ref py_u128(unsigned __int128 v) {
  // The cast keeps the low 64 bits. For v = 2^64 + 5 low is 5 and high_word is 1, and the result
  // is (1 << 64) | 5. A value below 2^64 returns early and needs no Python arithmetic.
  py::Ref low = py_u64(static_cast<std::uint64_t>(v));
  const auto high_word = static_cast<std::uint64_t>(v >> 64);
  if (high_word == 0) return low;
  py::Ref high = py_u64(high_word);
  py::Ref shift = py_u64(64);
  py::Ref shifted = py::checked(PyNumber_Lshift(high.get(), shift.get()));
  // The shift left the lower 64 bits zero, so OR joins the halves without a carry, just as an
  // addition would.
  return py::checked(PyNumber_Or(shifted.get(), low.get()));
}

// Returns the two counts as exact integers and leaves any division to the caller. They go through
// py_u128 because the kernel's counts can be wider than 64 bits.
PyObject* robins_alexander_counts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kRobinsSig, args, nargs, kwnames);
    // The package's Python layer takes its own path for the other classes.
    const qvx_classes::Graph* store = g.graph_store();
    if (store == nullptr) Py_RETURN_NONE;
    algo::RobinsAlexanderCounts c;
    {
      py::ReleaseGil nogil;
      c = algo::robins_alexander_kernel(*store);
    }
    py::Ref c4 = py_u128(c.c4_numer);
    py::Ref l3 = py_u128(c.l3_numer);
    // PyTuple_Pack takes its own references, so c4 and l3 release theirs normally, unlike the
    // SET_ITEM calls above.
    return py::checked(PyTuple_Pack(2, c4.get(), l3.get())).release();
  });
}

// The docstrings open with a signature line closed by "--", the form from which CPython derives
// __text_signature__. A changed parameter has to be changed there as well as in the signature
// objects.
PyMethodDef kClusteringTriangleFunctions[] = {
    {"triangles", py::as_cfunction(&triangles), METH_FASTCALL | METH_KEYWORDS,
     "triangles(g)\n--\n\nThe number of triangles through each node of an undirected graph, in node order."},
    {"all_triangles", py::as_cfunction(&all_triangles), METH_FASTCALL | METH_KEYWORDS,
     "all_triangles(g)\n--\n\nEvery triangle of an undirected graph once, its corners in key order."},
    {"triangles_and_degrees_for", py::as_cfunction(&triangles_and_degrees_for), METH_FASTCALL | METH_KEYWORDS,
     "triangles_and_degrees_for(g, nodes)\n--\n\n(degree, twice the triangles) for each of the nodes, in order."},
    {"directed_triangles_and_degrees_for", py::as_cfunction(&directed_triangles_and_degrees_for),
     METH_FASTCALL | METH_KEYWORDS,
     "directed_triangles_and_degrees_for(g, nodes)\n--\n\n(total degree, reciprocal degree, directed triangles) for "
     "each of the nodes of a DiGraph; None for the other classes."},
    {"robins_alexander_counts", py::as_cfunction(&robins_alexander_counts), METH_FASTCALL | METH_KEYWORDS,
     "robins_alexander_counts(g)\n--\n\n(4 * the 4-cycles, 2 * the paths of three edges) of a Graph; None for the "
     "other classes."},
};

// Stays below the table, which has to be initialised first.
const FunctionTableRegistration kRegisterClusteringTriangles(kClusteringTriangleFunctions);

}  // namespace

}  // namespace qvx::python
