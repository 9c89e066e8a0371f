// The edge-list and adjacency-list entry points: read_edgelist, write_edgelist, read_adjlist,
// write_adjlist and the engine-free read_adjlist_simple.

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/readwrite/edgelist_line.hpp"
#include "python/readwrite/read_report.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/readwrite/writer_args.hpp"
#include "python/registry.hpp"
#include "readwrite/line_formats.hpp"
#include "readwrite/text_lines.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/interrupt.hpp"

namespace qvx::python {

namespace {

using qvx::io::ReadWriteEngine;

// None, or the text of a `str` mode.
std::optional<std::string_view> mode_arg(PyObject* o) {
  // A null slot means the argument was not passed; both it and an explicit None become nullopt, so
  // the choice of mode is left to parse_compatibility_mode.
  if (o == nullptr || o == Py_None) return std::nullopt;
  return py::arg_str(o, "mode");
}

// The text from the source, then the mode (so a bad mode is reported after the source was read),
// then the kernel without the lock and the report as a new Graph (the text outlives the staged
// names that borrow it).
template <class Kernel>
PyObject* run_reader(PyObject* path, PyObject* mode, Kernel kernel) {
  // Only the argument's type is looked at here, before the path is touched; whether the text names
  // a known mode is settled after the read.
  const std::optional<std::string_view> mode_text = mode_arg(mode);
  const SourceText source = read_source_view(path);
  const std::string_view text = source.text();
  // The mode text is parsed at this point, so a failing read is reported ahead of an unknown mode.
  ReadWriteEngine engine(qvx::runtime::parse_compatibility_mode(mode_text));
  // The kernel must not touch Python objects, since other threads may run meanwhile. The lock is
  // held again before the next line, which creates them.
  auto report = py::without_gil([&] { return kernel(engine, text); });
  return py_graph_from_read_report<PyGraph>(std::move(report)).release();
}

// The order of the entries fixes the slots: path is a[0] and mode is a[1]. The flag marks a
// required argument, and each Bound size must match its signature's length.
const py::Signature kReadEdgelistSig("read_edgelist", {{"path", true}, {"mode", false}});
const py::Signature kReadAdjlistSig("read_adjlist", {{"path", true}, {"mode", false}});

// The body signals failure by throwing, and a C++ exception must not unwind into the interpreter's
// C frames, so all the work stays inside guarded_object.
PyObject* read_edgelist(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReadEdgelistSig, args, nargs, kwnames, a);
    return run_reader(a[0], a[1], qvx::io::read_edgelist_staged);
  });
}

PyObject* read_adjlist(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReadAdjlistSig, args, nargs, kwnames, a);
    return run_reader(a[0], a[1], qvx::io::read_adjlist_staged);
  });
}

// Every edge of the store in its edge-list order, with the live dict of the edge when it has one.
template <class S>
std::string edgelist_lines(const S& s) {
  const auto& g = s.inner;
  // The table is indexed by dense node index, which is what e.u and e.v hold; the views borrow
  // from the node table.
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::string out;
  // For an edge between nodes keyed x and y the line begins "x y ", and write_edgelist_line
  // appends the data after the second space.
  for (const auto& e : g.dense_edges_with_positions()) {
    out.append(names[e.u]).push_back(' ');
    out.append(names[e.v]).push_back(' ');
    // The dict table and the edge store share the same positions, so e.pos looks up both.
    py::Ref live = s.edge_dicts.get(e.pos);
    // Both forms are handed over: the live dict can hold edits the stored map has not seen, and
    // the map serves an edge without a dict. This is why the caller does not sync the attributes
    // first.
    write_edgelist_line(live.get(), &g.edge_store().at_position(e.pos).second, out);
    out.push_back('\n');
  }
  return out;
}

const py::Signature kWriteEdgelistSig("write_edgelist", {{"g", true}, {"path", true}});

PyObject* write_edgelist(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kWriteEdgelistSig, args, nargs, kwnames, a);
    // The whole text is built before the sink is opened, so a refused graph or a failing repr
    // writes nothing. The inner block also ends the graph reference before the write.
    std::string text;
    {
      GraphRef g = extract_graph_ref(a[0]);
      // This has to precede the next line, which takes the directed state without a test as soon
      // as the undirected one is null.
      refuse_multigraph(g, "write_edgelist");
      text = g.graph_state() != nullptr ? edgelist_lines(*g.graph_state()) : edgelist_lines(*g.digraph_state());
    }
    write_sink_bytes(a[1], text);
    Py_RETURN_NONE;
  });
}

const py::Signature kWriteAdjlistSig("write_adjlist", {{"g", true},
                                                       {"path", true},
                                                       {"comments", false},
                                                       {"delimiter", false},
                                                       {"encoding", false}});

PyObject* write_adjlist(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kWriteAdjlistSig, args, nargs, kwnames, a);
    // Omitted arguments take the one supported value. An explicit None is not treated as omitted
    // here, unlike for mode in the readers.
    const std::string_view comments = a[2] != nullptr ? py::arg_str(a[2], "comments") : "#";
    const std::string_view delimiter = a[3] != nullptr ? py::arg_str(a[3], "delimiter") : " ";
    const std::string_view encoding = a[4] != nullptr ? py::arg_str(a[4], "encoding") : "utf-8";
    // The comparison is by exact text: "utf-8" passes, "UTF-8" is refused. It runs before the
    // graph is looked at, so an unsupported parameter is reported first.
    if (comments != "#" || delimiter != " " || encoding != "utf-8")
      qvx::throw_error(qvx::ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports default parameters for write_adjlist");
    std::string text;
    {
      GraphRef g = extract_graph_ref(a[0]);
      refuse_multigraph(g, "write_adjlist");
      ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
      // A null graph_store means a directed graph, given that multigraphs were refused above. The
      // reference g stays in scope while the kernel reads the store without the lock.
      if (const auto* store = g.graph_store())
        text = py::without_gil([&] { return qvx::io::write_adjlist_kernel(engine, *store); });
      else
        text = py::without_gil([&] { return qvx::io::write_adjlist_digraph(engine, *g.digraph_store()); });
    }
    write_sink_text(a[1], text);
    Py_RETURN_NONE;
  });
}

// The simple reader's graph: str nodes under their canonical keys, in order of first appearance,
// with empty attribute dicts; the store's own batch records; always strict.
py::Ref simple_adjlist_graph(const qvx::io::SimpleAdjlist& parsed) {
  // The unique_ptr owns the half-built state, so an exception or a pending signal below frees it
  // and no Python object ever sees it.
  auto state = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(qvx::runtime::CompatibilityMode::strict));
  std::vector<std::string> keys;
  keys.reserve(parsed.tokens.size());
  for (std::string_view t : parsed.tokens) keys.push_back(str_node_key(t));
  // The parse interned its tokens, so the keys are distinct.
  std::vector<std::string_view> views(keys.begin(), keys.end());
  // Nodes go in before edges because the pairs refer to them by index: tokens a, b, c take slots
  // 0, 1, 2, and the pair (0, 2) joins a and c.
  state->inner.extend_nodes_unrecorded(std::span<const std::string_view>(views));
  state->inner.extend_index_edges_unrecorded(parsed.pairs);
  state->node_key_map.reserve(keys.size());
  state->node_dicts.reserve(keys.size());
  qvx::runtime::InterruptTicker ticker;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Long inputs stay interruptible: a pending signal ends the loop here.
    ticker.tick();
    const std::string_view t = parsed.tokens[i];
    // The display object is made from the raw token, while the map entry below is filed under the
    // canonical key; the two texts need not be equal.
    py::Ref obj = py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())));
    py::Ref d = py::checked(PyDict_New());
    state->node_key_map.try_emplace(keys[i], std::move(obj));
    state->node_dicts.put(i, d.get());
  }
  return new_binding_object(py::type_object(BindingClass<PyGraph>::id), std::move(state));
}

const py::Signature kReadAdjlistSimpleSig("read_adjlist_simple", {{"path", true}});

PyObject* read_adjlist_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kReadAdjlistSimpleSig, args, nargs, kwnames, a);
    const std::string_view path = py::arg_str(a[0], "path");
    std::optional<std::string> text = read_regular_file(path);
    // The UTF-8 check comes first because PyUnicode_FromStringAndSize would raise on malformed
    // bytes. Here check_utf8 is true for bad text, and None is returned instead of an exception.
    if (!text || qvx::io::check_utf8(*text)) Py_RETURN_NONE;
    // The string behind text stays alive until the graph is built, which covers tokens that are
    // views into it.
    std::optional<qvx::io::SimpleAdjlist> parsed = qvx::io::parse_adjlist_simple(*text);
    if (!parsed) Py_RETURN_NONE;
    return simple_adjlist_graph(*parsed).release();
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// CPython keeps pointers to method definitions instead of copying them, so the table needs static
// storage.
PyMethodDef g_defs[] = {
    QVX_FN("read_edgelist", &read_edgelist, "Read an edge list (`left right [k=v;...]` per line) into a new Graph."),
    QVX_FN("write_edgelist", &write_edgelist, "Write one line per edge: the endpoints' keys and the repr of its data."),
    QVX_FN("read_adjlist", &read_adjlist, "Read an adjacency list (a node and its neighbours per line) into a Graph."),
    QVX_FN("write_adjlist", &write_adjlist, "Write one line per node: its key and the keys of its listed neighbours."),
    QVX_FN("read_adjlist_simple", &read_adjlist_simple,
           "Read a plain adjacency-list file into a Graph of str nodes, or None outside that form."),
};

#undef QVX_FN

// Objects in one translation unit are initialised in order of definition, so this must stay below
// the table it registers.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
