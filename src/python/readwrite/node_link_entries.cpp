// Node-link JSON entry points: node_link_data (the native document handed to json.loads),
// read_json_graph and node_link_graph (json.dumps of the data, then the same reader). The readers
// keep the lock throughout; the writer releases it around its kernel.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/readwrite/read_report.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/readwrite/writer_args.hpp"
#include "python/registry.hpp"
#include "readwrite/node_link.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

namespace {

using qvx::io::ReadWriteEngine;

const py::Signature kNodeLinkDataSig("node_link_data", {{"g", true}});
const py::Signature kReadJsonSig("read_json_graph", {{"path", true}, {"mode", false}});
// The handler reads these by number: data is 0, directed 1, multigraph 2, attrs 3, source to link
// 4 to 8, and mode 9. Moving an entry means changing those indices too.
const py::Signature kNodeLinkGraphSig("node_link_graph", {{"data", true},
                                                          {"directed", false},
                                                          {"multigraph", false},
                                                          {"attrs", false},
                                                          {"source", false},
                                                          {"target", false},
                                                          {"name", false},
                                                          {"key", false},
                                                          {"link", false},
                                                          {"mode", false}});

std::optional<std::string_view> mode_arg(PyObject* o) {
  if (o == nullptr || o == Py_None) return std::nullopt;
  return py::arg_str(o, "mode");
}

// The function is called with a single argument, so the json module's own defaults apply. Each
// step is checked, and a Python exception raised in it travels on as a C++ one.
py::Ref json_call(const char* function, PyObject* arg) {
  py::Ref module = py::checked(PyImport_ImportModule("json"));
  py::Ref f = py::checked(PyObject_GetAttrString(module.get(), function));
  return py::checked(PyObject_CallOneArg(f.get(), arg));
}

PyObject* node_link_data(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kNodeLinkDataSig, args, nargs, kwnames, a);
    // Multigraphs are refused on a plain reference first, before any work is spent on syncing edge
    // attributes.
    refuse_multigraph(extract_graph_ref(a[0]), "node_link_data");
    std::string text;
    {
      // Edge attributes come from the store: pending edits through live dicts go in first.
      GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
      // Graph attributes are kept in a Python dict on the binding state, not in the store, so they
      // are converted to an AttrMap while the lock is still held; the kernel then needs no Python
      // object.
      PyObject* graph_dict = g.graph_state() != nullptr ? g.graph_state()->graph_attrs.get()
                                                         : g.digraph_state()->graph_attrs.get();
      const qvx::runtime::AttrMap graph_attrs = py_dict_to_attr_map(graph_dict);
      ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
      if (const auto* s = g.graph_store())
        text = py::without_gil([&] { return qvx::io::write_json_graph_kernel(engine, *s, graph_attrs); });
      else
        text = py::without_gil([&] { return qvx::io::write_json_graph_kernel(engine, *g.digraph_store(), graph_attrs); });
    }
    py::Ref doc = py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    // Swapping with a temporary really frees the buffer, where clear() may keep its capacity. The
    // native text is thus gone before json.loads builds its objects.
    std::string().swap(text);
    return json_call("loads", doc.get()).release();
  });
}

// The reader's outcome as a graph or the exception of its kind; `function` names the entry in the
// flag messages.
PyObject* graph_of_outcome(qvx::io::JsonGraphOutcome&& outcome, const std::string& function) {
  // The outcome is an rvalue, so the report is moved out of it and consumed by the conversion. The
  // alternative found here also decides the Python class of the result.
  if (auto* r = std::get_if<qvx::io::ReadReport<qvx_classes::Graph>>(&outcome))
    return py_graph_from_read_report<PyGraph>(std::move(*r)).release();
  if (auto* r = std::get_if<qvx::io::ReadReport<qvx_classes::DiGraph>>(&outcome))
    return py_graph_from_read_report<PyDiGraph>(std::move(*r)).release();
  // With function "read_json_graph" and flag "directed" the message reads "read_json_graph
  // expected `directed` to be a bool when present".
  if (auto* f = std::get_if<qvx::io::WrongFlagType>(&outcome))
    py::raise_type_error(function + " expected `" + f->flag + "` to be a bool when present");
  // Whatever alternative is left ends up here, so a new one added to the variant needs its own
  // test above or it will be reported as a multigraph.
  py::raise_type_error(function + " does not support multigraph payloads without losing parallel edges");
}

PyObject* read_json_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReadJsonSig, args, nargs, kwnames, a);
    // The type of mode is checked before the source is read, but its text is parsed only
    // afterwards, so a failing read is reported ahead of an unknown mode.
    const std::optional<std::string_view> mode_text = mode_arg(a[1]);
    const std::string text = read_source_text(a[0]);
    const auto mode = qvx::runtime::parse_compatibility_mode(mode_text);
    return graph_of_outcome(qvx::io::read_json_graph_text(text, mode), "read_json_graph");
  });
}

PyObject* node_link_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<10> a;
    py::bind(kNodeLinkGraphSig, args, nargs, kwnames, a);
    // Only the types of directed and multigraph are checked and the values are dropped; the
    // document itself settles which graph class comes back.
    if (a[1] != nullptr) (void)py::arg_bool(a[1], "directed");
    if (a[2] != nullptr) (void)py::arg_bool(a[2], "multigraph");
    // None counts as omitted, but any other value, even an empty dict, makes the call non-default.
    const bool attrs_given = a[3] != nullptr && a[3] != Py_None;
    // Each pair holds an argument's name and the only text accepted for it. Entry i belongs to
    // slot 4 + i, so i = 2 is a[6], the argument "name", which must equal "id".
    static constexpr std::array<std::pair<const char*, const char*>, 5> kTexts{
        {{"source", "source"}, {"target", "target"}, {"name", "id"}, {"key", "key"}, {"link", "links"}}};
    bool defaults = !attrs_given;
    // The arg_str call stands left of the && so that it runs for each argument given, even once
    // defaults is false. With source="s" and target=3 the wrong type of target is reported, not
    // the unsupported source; swapping the operands would lose that.
    for (std::size_t i = 0; i < kTexts.size(); ++i)
      if (PyObject* o = a[4 + i]; o != nullptr) defaults = py::arg_str(o, kTexts[i].first) == kTexts[i].second && defaults;
    // This also precedes the refusal below, so a mode of the wrong type is reported ahead of
    // unsupported parameters.
    const std::optional<std::string_view> mode_text = mode_arg(a[9]);
    if (!defaults)
      qvx::throw_error(qvx::ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports default parameters for node_link_graph");
    // Unlike in read_json_graph, the mode is parsed before the data is touched, so an unknown mode
    // costs no serialisation.
    const auto mode = qvx::runtime::parse_compatibility_mode(mode_text);
    py::Ref dumped = json_call("dumps", a[0]);
    Py_ssize_t size = 0;
    // The buffer belongs to the str object and is not copied, so dumped has to stay alive until
    // the reader has finished with the view.
    const char* utf8 = PyUnicode_AsUTF8AndSize(dumped.get(), &size);
    // On a null return the Python error is already set, and this carries it out as it is.
    if (utf8 == nullptr) py::throw_already_set();
    return graph_of_outcome(qvx::io::read_json_graph_text(std::string_view(utf8, static_cast<std::size_t>(size)), mode),
                            "node_link_graph");
  });
}

// The part of each docstring before the "--" line is what CPython exposes as the text signature.
// Its defaults are plain text, so they have to be kept in step with the checks in the handlers by
// hand.
PyMethodDef kNodeLinkFunctions[] = {
    {"node_link_data", py::as_cfunction(&node_link_data), METH_FASTCALL | METH_KEYWORDS,
     "node_link_data(g)\n--\n\nThe node-link document of a Graph or DiGraph: mode, direction, graph attributes, "
     "node names and edges with their attributes."},
    {"node_link_graph", py::as_cfunction(&node_link_graph), METH_FASTCALL | METH_KEYWORDS,
     "node_link_graph(data, directed=False, multigraph=True, attrs=None, source='source', target='target', "
     "name='id', key='key', link='links', mode=None)\n--\n\nA new Graph or DiGraph from a node-link document "
     "given as Python data."},
    {"read_json_graph", py::as_cfunction(&read_json_graph), METH_FASTCALL | METH_KEYWORDS,
     "read_json_graph(path, mode=None)\n--\n\nA new Graph or DiGraph from a node-link JSON document."},
};

// Registration happens in this object's constructor during static initialisation, so the table has
// to be defined above it.
const FunctionTableRegistration kRegisterNodeLink(kNodeLinkFunctions);

}  // namespace

}  // namespace qvx::python
