// The ego graph, the power, the quotient, node identification, SNAP aggregation and
// dedensification: one undirected read form in, a new Graph out. Nodes of the input come back as
// the input's objects; the nodes a kernel names itself (blocks, supernodes, compressors) are stored
// under the key of the object they stand for (an int, a str) and shown as that object.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/operators/local.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/decoded_display.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kEgoSig("ego_graph_rust", {{"g", true}, {"center", true}, {"radius"}, {"undirected"}});
const py::Signature kPowerSig("power_rust", {{"g", true}, {"k", true}});
const py::Signature kQuotientSig("quotient_graph_rust", {{"g", true}, {"partition", true}});
const py::Signature kIdentifiedSig("identified_nodes_rust", {{"g", true}, {"u", true}, {"v", true}});
const py::Signature kSnapSig("snap_aggregation_rust", {{"g", true}, {"node_attributes", true}});
const py::Signature kDedensifySig("dedensify_rust", {{"g", true}, {"threshold", true}, {"prefix"}, {"copy"}});

// Made-up names are stored under the key of the str they are shown as.
std::string str_key(std::string_view name) { return str_node_key(name); }

// Each node shown as g's object when g has it, else as the object its key stands for.
py::Ref input_nodes_result(qvx_classes::Graph&& store, const GraphRef& g, NodeDicts dicts = NodeDicts::Empty) {
  const std::vector<std::string_view> names = store.node_table().live_names();
  std::vector<py::Ref> shown;
  shown.reserve(names.size());
  for (std::string_view n : names) shown.push_back(g.has_node_key(n) ? g.node_display(n) : decoded_display_object(n));
  return py_graph_from_shown_store(std::move(store), std::move(shown), ResultLedger::Kept, dicts);
}

// Every node shown as the object its key stands for (a block's int, a supernode's str).
py::Ref made_nodes_result(qvx_classes::Graph&& store) {
  const std::vector<std::string_view> names = store.node_table().live_names();
  std::vector<py::Ref> shown;
  shown.reserve(names.size());
  for (std::string_view n : names) shown.push_back(decoded_display_object(n));
  return py_graph_from_shown_store(std::move(store), std::move(shown), ResultLedger::Kept);
}

template <class Kernel>
qvx_classes::Graph unlocked(Kernel&& kernel) {
  std::optional<qvx_classes::Graph> out;
  {
    py::ReleaseGil nogil;
    out.emplace(kernel());
  }
  return std::move(*out);
}

PyObject* ego_graph_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kEgoSig, args, nargs, kwnames, a);
    const std::uint64_t radius = a[2] != nullptr ? py::arg_u64_named(a[2], "radius") : 1;
    if (a[3] != nullptr) (void)py::arg_bool(a[3], "undirected");  // validated; the view is always undirected
    // Edge maps are copied: pending edits are pushed first.
    GraphRef g = operators::operand(a[0], operators::Reads::EdgeAttrs);
    // The induced subgraph of a multigraph keeps every parallel edge with its own data; the Graph
    // this entry returns cannot hold them.
    if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    const std::string center = node_key_to_string(a[1]);
    const qvx_classes::Graph& s = g.undirected();
    return input_nodes_result(unlocked([&] { return algo::ego_graph_kernel(s, center, radius); }), g).release();
  });
}

PyObject* power_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kPowerSig, args, nargs, kwnames, a);
    const std::uint64_t k = py::arg_u64_named(a[1], "k");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    return input_nodes_result(unlocked([&] { return algo::power_kernel(s, k); }), g).release();
  });
}

PyObject* quotient_graph_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kQuotientSig, args, nargs, kwnames, a);
    std::vector<std::vector<py::Ref>> members;
    for (const py::Ref& block : py::arg_sequence_items(a[1], "partition"))
      members.push_back(py::arg_sequence_items(block.get(), "partition"));
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    std::vector<std::vector<std::string>> blocks;
    blocks.reserve(members.size());
    for (const auto& block : members) {
      auto& keys = blocks.emplace_back();
      keys.reserve(block.size());
      for (const py::Ref& m : block) keys.push_back(node_key_to_string(m.get()));
    }
    return made_nodes_result(unlocked([&] { return algo::quotient_graph_kernel(s, blocks); })).release();
  });
}

PyObject* identified_nodes_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kIdentifiedSig, args, nargs, kwnames, a);
    // Node and edge maps are copied: pending edits of both are pushed first.
    GraphRef g = operators::operand(a[0], operators::Reads::AllAttrs);
    const qvx_classes::Graph& s = g.undirected();
    const std::string u = node_key_to_string(a[1]);
    const std::string v = node_key_to_string(a[2]);
    return input_nodes_result(unlocked([&] { return algo::identified_nodes_kernel(s, u, v); }), g,
                              NodeDicts::FromStore)
        .release();
  });
}

PyObject* snap_aggregation_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kSnapSig, args, nargs, kwnames, a);
    std::vector<std::string> attrs;
    for (const py::Ref& item : py::arg_sequence_items(a[1], "node_attributes"))
      attrs.emplace_back(py::arg_str(item.get(), "node_attributes"));
    // Node attributes are read: pending edits are pushed first.
    GraphRef g = operators::operand(a[0], operators::Reads::AllAttrs);
    const qvx_classes::Graph& s = g.undirected();
    return made_nodes_result(unlocked([&] { return algo::snap_aggregation_kernel(s, attrs, &str_key); })).release();
  });
}

PyObject* dedensify_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kDedensifySig, args, nargs, kwnames, a);
    const std::uint64_t threshold = py::arg_u64_named(a[1], "threshold");
    // Validated only: compressors never carry a prefix and the input is never changed.
    if (a.has(2)) (void)py::arg_str(a[2], "prefix");
    if (a[3] != nullptr) (void)py::arg_bool(a[3], "copy");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    std::optional<algo::Dedensified> d;
    {
      py::ReleaseGil nogil;
      d.emplace(algo::dedensify_kernel(s, threshold, &str_key));
    }
    py::Ref graph = input_nodes_result(std::move(d->store), g);
    py::Ref names = py::checked(PyList_New(static_cast<Py_ssize_t>(d->compressors.size())));
    for (std::size_t i = 0; i < d->compressors.size(); ++i) {
      const std::string& c = d->compressors[i];
      PyList_SET_ITEM(names.get(), static_cast<Py_ssize_t>(i),
                      py::checked(PyUnicode_FromStringAndSize(c.data(), static_cast<Py_ssize_t>(c.size()))).release());
    }
    return py::checked(PyTuple_Pack(2, graph.get(), names.get())).release();
  });
}

PyMethodDef kOperatorLocalFunctions[] = {
    {"ego_graph_rust", py::as_cfunction(&ego_graph_rust), METH_FASTCALL | METH_KEYWORDS,
     "ego_graph_rust(g, center, radius=1, undirected=False)\n--\n\nThe Graph induced by the nodes within radius "
     "hops of center, read undirected."},
    {"power_rust", py::as_cfunction(&power_rust), METH_FASTCALL | METH_KEYWORDS,
     "power_rust(g, k)\n--\n\nA Graph with g's nodes and an edge between every two nodes at most k hops apart."},
    {"quotient_graph_rust", py::as_cfunction(&quotient_graph_rust), METH_FASTCALL | METH_KEYWORDS,
     "quotient_graph_rust(g, partition)\n--\n\nA Graph with one node per block (its number) and an edge between "
     "blocks that an edge joins."},
    {"identified_nodes_rust", py::as_cfunction(&identified_nodes_rust), METH_FASTCALL | METH_KEYWORDS,
     "identified_nodes_rust(g, u, v)\n--\n\nA Graph in which v is merged into u."},
    {"snap_aggregation_rust", py::as_cfunction(&snap_aggregation_rust), METH_FASTCALL | METH_KEYWORDS,
     "snap_aggregation_rust(g, node_attributes)\n--\n\nThe SNAP summary of g by the given node attributes."},
    {"dedensify_rust", py::as_cfunction(&dedensify_rust), METH_FASTCALL | METH_KEYWORDS,
     "dedensify_rust(g, threshold, prefix=None, copy=True)\n--\n\nA dedensified Graph and the names of its "
     "compressor nodes."},
};

const FunctionTableRegistration kRegisterOperatorLocal(kOperatorLocalFunctions);

}  // namespace

}  // namespace qvx::python
