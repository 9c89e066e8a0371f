// One attribute of every edge or node, the edge list as text lines, neighbour lists and self-loop
// counts, read from the store (through the undirected projection for the other classes) with the
// interpreter lock released; the Python objects are made afterwards, one per result entry. Results
// come in node order, then row order.
// The results are built with the cyclic collector paused (py::GcPause): one container per entry.
//
// The readers of stored attributes push the graph's pending Python-side edits into the store
// first, so a value written through `G[u][v][name] = x` is what they report.

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "algorithms/exports/text_exports.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::runtime::CgseKind;

// PyDict_SetItem takes its own references to key and value, so callers may pass the pointers of
// temporaries. A key equal to one already present has its value replaced. A failure leaves the
// Python error set and travels on as a C++ exception to the guarded_object around each entry
// point.
void set_item(PyObject* d, PyObject* k, PyObject* v) {
  if (PyDict_SetItem(d, k, v) < 0) py::throw_already_set();
}

// The length is passed explicitly, so the view needs no terminating NUL. The bytes are decoded as
// UTF-8, and text that doesn't decode ends the call with a Python error.
py::Ref str_of(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// Display objects of the graph that was passed, each made once per call.
class Displays {
 public:
  // Only a reference to g is kept, so the GraphRef has to outlive this object.
  explicit Displays(const GraphRef& g) : g_(g) {}
  // Returns a borrowed pointer: the reference stays in made_, so it holds while this object lives,
  // even after later insertions. The map key is the view itself, not a copy, so the characters
  // behind name must outlive the map. For the edges (a, b) and (a, c), a's object is made at the
  // first call and found at the third.
  PyObject* of(std::string_view name) {
    auto it = made_.find(name);
    if (it == made_.end()) it = made_.emplace(name, g_.node_display(name)).first;
    return it->second.get();
  }

 private:
  const GraphRef& g_;
  std::unordered_map<std::string_view, py::Ref> made_;
};

// ---- one attribute by edge or node ----

PyObject* get_edge_attributes_native(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("get_edge_attributes_native", {{"g", true}, {"name", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    const std::string_view name = py::arg_str(a[1], "name");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    const PyGraph* s = g.graph_state();
    // None, not an exception, is the answer for a graph without a Graph state, so the caller can
    // tell "not served" from an empty dict.
    if (s == nullptr) Py_RETURN_NONE;
    // Only values that come back as the user's own objects: a text may stand for another object.
    py::Ref out = py::checked(PyDict_New());
    // An edge without the attribute is skipped and gets no key, so the dict may have fewer entries
    // than the graph has edges.
    for (const auto& e : s->inner.edges_ordered()) {
      const qvx::runtime::CgseValue* v = e.attrs != nullptr ? e.attrs->get(name) : nullptr;
      if (v == nullptr) continue;
      // One text or map value gives up the whole answer, not just that edge: values 1, 2 and "x"
      // give None, never a dict of two entries. The partly filled dict is freed as out goes out of
      // scope.
      if (v->kind() == CgseKind::String || v->kind() == CgseKind::Map) Py_RETURN_NONE;
      const py::Ref u = s->py_node_key(e.u), w = s->py_node_key(e.v);
      const py::Ref key = py::checked(PyTuple_Pack(2, u.get(), w.get()));
      set_item(out.get(), key.get(), cgse_value_to_py(*v).get());
    }
    return out.release();
  });
}

// Works in two phases: the kernel collects plain C++ texts with the interpreter lock released,
// then the lock is held again while the dict is made from them.
PyObject* get_edge_attributes_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("get_edge_attributes_rust", {{"g", true}, {"name", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    const std::string_view name = py::arg_str(a[1], "name");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    // A dict keyed by node pairs has one value for a pair whose parallel edges each hold their own.
    if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    // Taken while the lock is still held; only the finished store reference is used in the
    // unlocked block below.
    const qvx_classes::Graph& store = g.undirected();
    std::vector<algo::NamedEdgeText> texts;
    {
      // The inner braces end the unlocked stretch before the first Python object is made. Nothing
      // inside them may touch the Python API, and texts is declared outside so that the result
      // survives the block.
      py::ReleaseGil nogil;
      texts = algo::edge_attribute_texts(store, name);
    }
    // Declared after texts and so destroyed before it, which keeps the names used as its map keys
    // valid for its whole life.
    Displays shown(g);
    py::Ref out = py::checked(PyDict_New());
    for (const auto& t : texts) {
      // Both pointers are borrowed from shown; PyTuple_Pack adds the references that the key
      // keeps.
      const py::Ref key = py::checked(PyTuple_Pack(2, shown.of(t.u), shown.of(t.v)));
      set_item(out.get(), key.get(), str_of(t.text).get());
    }
    return out.release();
  });
}

PyObject* get_node_attributes_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("get_node_attributes_rust", {{"g", true}, {"name", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    const std::string_view name = py::arg_str(a[1], "name");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    const qvx_classes::Graph& store = g.undirected();
    std::vector<algo::NamedNodeText> texts;
    {
      py::ReleaseGil nogil;
      texts = algo::node_attribute_texts(store, name);
    }
    py::Ref out = py::checked(PyDict_New());
    // Each display object is asked for directly, without the cache the edge version uses, as a
    // node isn't repeated here the way an endpoint shared by several edges is.
    for (const auto& t : texts) set_item(out.get(), g.node_display(t.node).get(), str_of(t.text).get());
    return out.release();
  });
}

// ---- edge-list lines ----

PyObject* generate_edgelist_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("generate_edgelist_rust", {{"g", true}, {"delimiter", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    // An omitted optional argument is a null entry in a. The fallback views a string literal,
    // which lives as long as the program, so the view stays valid through the unlocked calls
    // below.
    const std::string_view delimiter = a[1] != nullptr ? py::arg_str(a[1], "delimiter") : std::string_view(" ");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    std::vector<std::string> lines;
    // The two multigraph stores are tried first because the projection in the last branch is a
    // simple Graph, where parallel edges could not have a line each.
    if (const qvx_classes::MultiGraph* m = g.multigraph_store()) {
      // Every parallel edge is a line of its own, with its own attributes.
      py::ReleaseGil nogil;
      lines = algo::edgelist_lines(*m, delimiter);
    } else if (const qvx_classes::MultiDiGraph* md = g.multidigraph_store()) {
      // So is every parallel arc, as it is stored (an arc and its reverse are two lines).
      py::ReleaseGil nogil;
      lines = algo::edgelist_lines(*md, delimiter);
    } else {
      const qvx_classes::Graph& store = g.undirected();
      py::ReleaseGil nogil;
      lines = algo::edgelist_lines(store, delimiter);
    }
    // The list is made at its final length with empty cells, which PyList_SET_ITEM fills without a
    // check or an added reference; that is why release() hands over each string. If a string fails
    // part way, the list is freed with the remaining cells still null, which Python allows.
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(lines.size())));
    for (std::size_t i = 0; i < lines.size(); ++i)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), str_of(lines[i]).release());
    return out.release();
  });
}

// ---- neighbour lists and self-loops ----

PyObject* to_dict_of_lists_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("to_dict_of_lists_rust", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    // No attribute is read here, so the plain extraction without the edit sync is enough.
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    algo::DenseNeighbourRows rows;
    {
      py::ReleaseGil nogil;
      rows = algo::dense_neighbour_rows(store);
    }
    // Position i in names has to mean the same node as row i and as the value i in rows.members,
    // since shown is indexed by all three. The graph must therefore not change between the kernel
    // call and this line.
    const std::vector<std::string_view> names = store.node_table().live_names();
    std::vector<py::Ref> shown;
    shown.reserve(names.size());
    for (std::string_view n : names) shown.push_back(g.node_display(n));
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Row i is the half-open range offsets[i] to offsets[i + 1], so offsets needs one entry more
      // than there are nodes. With offsets {0, 2, 3, 4} and members {1, 2, 0, 0}, node 0 gets [1,
      // 2] while nodes 1 and 2 each get [0]. A node without neighbours has lo == hi and still gets
      // an empty list.
      const std::uint64_t lo = rows.offsets[i], hi = rows.offsets[i + 1];
      py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(hi - lo)));
      // The cell takes over a reference, so a copy of the Ref is released into it and shown keeps
      // its own for later rows and keys.
      for (std::uint64_t k = lo; k < hi; ++k)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k - lo), py::Ref(shown[rows.members[k]]).release());
      set_item(out.get(), shown[i].get(), list.get());
    }
    return out.release();
  });
}

// Counts nodes, not edges: a node with three parallel self-loops adds one here and three in
// multigraph_number_of_selfloops_rust.
PyObject* number_of_selfloops_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("number_of_selfloops_rust", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    std::uint64_t n;
    {
      py::ReleaseGil nogil;
      n = algo::count_selfloop_nodes(store);
    }
    return PyLong_FromUnsignedLongLong(n);
  });
}

PyObject* multigraph_number_of_selfloops_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("multigraph_number_of_selfloops_rust", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Counted on the multigraph's own store, because the simple projection can't tell parallel
    // loops apart. The lock stays held here, unlike in the function above.
    if (const auto* s = g.multigraph_store()) return PyLong_FromUnsignedLongLong(algo::count_selfloop_edges(*s));
    if (const auto* s = g.multidigraph_store()) return PyLong_FromUnsignedLongLong(algo::count_selfloop_edges(*s));
    // The lambda has no return after this line, so it relies on throw_error leaving by exception.
    qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for non-multigraph type");
  });
}

// The flags have to match the four-parameter form of the functions (argument array, count, keyword
// names). In each help text the part before "--" is what Python reads as the call signature.
PyMethodDef kTextExportFunctions[] = {
    {"get_edge_attributes_native", py::as_cfunction(&get_edge_attributes_native), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_attributes_native(g, name)\n--\n\n{(u, v): value} of a Graph whose values are numbers or "
     "booleans (None otherwise)."},
    {"get_edge_attributes_rust", py::as_cfunction(&get_edge_attributes_rust), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_attributes_rust(g, name)\n--\n\n{(u, v): value text} over the undirected edges."},
    {"get_node_attributes_rust", py::as_cfunction(&get_node_attributes_rust), METH_FASTCALL | METH_KEYWORDS,
     "get_node_attributes_rust(g, name)\n--\n\n{node: value text}."},
    {"generate_edgelist_rust", py::as_cfunction(&generate_edgelist_rust), METH_FASTCALL | METH_KEYWORDS,
     "generate_edgelist_rust(g, delimiter=' ')\n--\n\nOne text line per edge: per undirected edge of a Graph or "
     "DiGraph, per keyed edge of a multigraph."},
    {"to_dict_of_lists_rust", py::as_cfunction(&to_dict_of_lists_rust), METH_FASTCALL | METH_KEYWORDS,
     "to_dict_of_lists_rust(g)\n--\n\n{node: [neighbours]} over the undirected edges."},
    {"number_of_selfloops_rust", py::as_cfunction(&number_of_selfloops_rust), METH_FASTCALL | METH_KEYWORDS,
     "number_of_selfloops_rust(g)\n--\n\nThe number of nodes with a self-loop."},
    {"multigraph_number_of_selfloops_rust", py::as_cfunction(&multigraph_number_of_selfloops_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "multigraph_number_of_selfloops_rust(g)\n--\n\nThe number of self-loop edges of a multigraph, parallel ones "
     "each."},
};
// Constructing this object during static initialisation registers the table, the only way to reach
// these functions from outside the unnamed namespace.
const FunctionTableRegistration kRegisterTextExportFunctions(kTextExportFunctions);

}  // namespace

}  // namespace qvx::python
