// Hooks into the converters that hand kernel results back to Python: native stores built from a
// description, and the item converters run on a given graph with given keys.

#include <optional>
#include <string>
#include <vector>

#include "classes/graph_store.hpp"
#include "python/convert/attr_values.hpp"
#include "python/graph_ref/component_items.hpp"
#include "python/graph_ref/decoded_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/graph_ref/item_collector.hpp"
#include "python/graph_ref/path_items.hpp"
#include "python/graph_ref/result_lists.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python::test_hooks {
namespace {

// Copies the str's UTF-8 bytes into an owned string, so the result stays valid after the Python
// object is gone. The length comes from n rather than from a terminator, so a text with an
// embedded NUL keeps its full length.
std::string text_of(PyObject* o) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(o, &n);
  // Null means CPython has already set the exception, a TypeError for a non-str or a
  // UnicodeEncodeError for a lone surrogate; it is passed on as it stands.
  if (p == nullptr) py::throw_already_set();
  return std::string(p, static_cast<std::size_t>(n));
}

std::vector<std::string> texts_of(PyObject* seq) {
  std::vector<std::string> out;
  for (const py::Ref& o : items_of(seq)) out.push_back(text_of(o.get()));
  return out;
}

std::vector<std::uint64_t> indices_of(PyObject* seq) {
  std::vector<std::uint64_t> out;
  for (const py::Ref& o : items_of(seq)) {
    unsigned long long v = PyLong_AsUnsignedLongLong(o.get());
    // The all-ones value is both the error return and a legal result for 2**64 - 1, so only
    // PyErr_Occurred tells them apart. A negative int or a non-int ends here with the exception
    // already set.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    out.push_back(v);
  }
  return out;
}

// Reads the optional attribute entry at position i. An entry that is absent or None gives an empty
// map: for an edge (u, v), parts.size() is 2 and i is 2, so the edge gets no attributes.
qvx::runtime::AttrMap attrs_at(const std::vector<py::Ref>& parts, std::size_t i) {
  if (parts.size() <= i || parts[i].get() == Py_None) return {};
  return py_dict_to_attr_map(parts[i].get());
}

// A store from (nodes, edges, removed, mode): nodes are key texts or (key, attrs); edges are
// (u, v) or (u, v, attrs); the removed keys leave holes in the node table.
qvx_classes::Graph store_from_description(PyObject* const* args, Py_ssize_t nargs) {
  // args and nargs are counted from the nodes argument. Hooks that take operands first pass
  // shifted values, so this check sees only the description.
  if (nargs < 2) qvx::type_error("expected (nodes, edges[, removed[, mode]])");
  auto mode = qvx::runtime::CompatibilityMode::strict;
  // A mode that is left out or None keeps strict; any other text that mode_from_text does not know
  // is an error rather than a fallback.
  if (nargs > 3 && args[3] != Py_None) {
    auto m = qvx::runtime::mode_from_text(text_of(args[3]));
    if (!m) qvx::value_error("unknown mode");
    mode = *m;
  }
  qvx_classes::Graph g(mode);
  for (const py::Ref& n : items_of(args[0])) {
    // A bare str is the whole key, so it is tested for before the entry is taken apart as (key,
    // attrs).
    if (PyUnicode_Check(n.get())) {
      g.add_node(text_of(n.get()), {});
      continue;
    }
    std::vector<py::Ref> parts = items_of(n.get());
    g.add_node(text_of(parts.at(0).get()), attrs_at(parts, 1));
  }
  // Edges follow all the nodes, so the store's nodes are first added in the order of the
  // description, whatever order the edges name them in.
  for (const py::Ref& e : items_of(args[1])) {
    std::vector<py::Ref> parts = items_of(e.get());
    if (parts.size() < 2) qvx::value_error("an edge needs two keys");
    g.add_edge(text_of(parts[0].get()), text_of(parts[1].get()), attrs_at(parts, 2));
  }
  // Removal must come last, since a hole can only be left by a key that was already in the table:
  // nodes a, b, c with b removed leave the gap between a and c.
  if (nargs > 2 && args[2] != Py_None)
    for (const std::string& k : texts_of(args[2])) g.remove_node(k);
  return g;
}

// graph_from_native(nodes, edges[, removed[, mode]]) -> a new Graph
PyObject* graph_from_native(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    qvx_classes::Graph store = store_from_description(args, nargs);
    // release() hands the new reference to the caller; without it the temporary Ref would drop the
    // graph on the way out.
    return py_graph_from_native(store).release();
  });
}

// graph_from_native_with_operands(g, h, nodes, edges[, removed]) -> a new Graph
PyObject* graph_from_native_with_operands(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    // Four is the two operands plus the two arguments that store_from_description itself requires.
    if (nargs < 4) qvx::type_error("expected (g, h, nodes, edges[, removed])");
    // Skips g and h: for (g, h, nodes, edges, removed) the helper gets nargs 3 and finds removed
    // at its own args[2].
    qvx_classes::Graph result = store_from_description(args + 2, nargs - 2);
    GraphRef g = extract_graph_ref(args[0]);
    GraphRef h = extract_graph_ref(args[1]);
    return py_graph_from_native_with_operands(result, g, h).release();
  });
}

// graph_from_native_with_operands_per_item(g, h, nodes, edges[, removed]) -> the same Graph, added
// item by item (the reference of the batch build)
PyObject* graph_from_native_with_operands_per_item(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  // Takes the same steps as graph_from_native_with_operands up to the last call, so a difference
  // between the two results comes from the conversion and not from the input.
  return py::guarded_object([&] {
    if (nargs < 4) qvx::type_error("expected (g, h, nodes, edges[, removed])");
    qvx_classes::Graph result = store_from_description(args + 2, nargs - 2);
    GraphRef g = extract_graph_ref(args[0]);
    GraphRef h = extract_graph_ref(args[1]);
    return py_graph_from_native_with_operands_per_item(result, g, h).release();
  });
}

// decoded_display(key) -> the object a kernel-made node with that key shows as
PyObject* decoded_display(PyObject*, PyObject* key) {
  return py::guarded_object([&] { return decoded_display_object(text_of(key)).release(); });
}

// centrality_to_dict(g, [(key, score), ...])
PyObject* centrality_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) qvx::type_error("expected (g, scores)");
    std::vector<CentralityScore> scores;
    for (const py::Ref& item : items_of(args[1])) {
      std::vector<py::Ref> parts = items_of(item.get());
      double x = PyFloat_AsDouble(parts.at(1).get());
      // -1.0 is also a valid score, so it counts as a failure only when an exception is set. An
      // int score is accepted and widened, 3 becoming 3.0.
      if (x == -1.0 && PyErr_Occurred()) py::throw_already_set();
      scores.push_back({text_of(parts.at(0).get()), x});
    }
    GraphRef g = extract_graph_ref(args[0]);
    return centrality_to_dict(g, scores).release();
  });
}

// paths_to_lists(g, [[key, ...], ...]) -> [[node, ...], ...]
PyObject* paths_to_lists(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) qvx::type_error("expected (g, paths)");
    std::vector<std::vector<std::string>> paths;
    for (const py::Ref& p : items_of(args[1])) paths.push_back(texts_of(p.get()));
    GraphRef g = extract_graph_ref(args[0]);
    std::vector<std::vector<py::Ref>> objs = paths_to_py_lists(paths, g);
    std::vector<py::Ref> lists;
    // Each path becomes its own list before the outer list is made. The references are moved out,
    // so objs must not be read after this loop.
    for (auto& path : objs) lists.push_back(refs_to_pylist(std::move(path)));
    return refs_to_pylist(std::move(lists)).release();
  });
}

// node_keys_to_objects(g, indices, keys) -> [node, ...]
PyObject* node_keys_to_objects(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) qvx::type_error("expected (g, indices, keys)");
    // The indices and keys are passed on as given; their lengths are not compared here.
    std::vector<std::uint64_t> indices = indices_of(args[1]);
    std::vector<std::string> keys = texts_of(args[2]);
    GraphRef g = extract_graph_ref(args[0]);
    return refs_to_pylist(node_keys_to_py_objects(indices, g, keys)).release();
  });
}

// component_items(g, member, components[, names]) -> [component object, ...], pulled through the
// collector; index members read each component as indices into `names`.
PyObject* component_items(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs < 3) qvx::type_error("expected (g, member, components[, names])");
    const std::string member = text_of(args[1]);
    // Picks the input form for all components at once: these members take indices, the others take
    // key texts. Only the matching one of `dense` and `owned` is filled. The member name itself is
    // checked later, inside convert.
    const bool indexed = member.starts_with("biconnected") || member == "component_to_py_set_scc_b";
    std::vector<std::vector<std::string>> owned;
    std::vector<std::vector<std::uint64_t>> dense;
    for (const py::Ref& c : items_of(args[2])) {
      if (indexed)
        dense.push_back(indices_of(c.get()));
      else
        owned.push_back(texts_of(c.get()));
    }
    std::vector<std::string> names = nargs > 3 ? texts_of(args[3]) : std::vector<std::string>{};
    // The views point into the strings of `names`, so `names` must stay alive and unchanged until
    // the items are collected.
    std::vector<std::string_view> name_views(names.begin(), names.end());
    GraphRef g = extract_graph_ref(args[0]);
    std::vector<py::Ref> items;
    if (indexed) {
      auto convert = [&](const std::vector<std::uint64_t>& c) -> py::Ref {
        // The members differ in how they take the names, as owned strings or as borrowed views.
        // With names [a, b, c], the component [0, 2] stands for a and c in both forms.
        if (member == "biconnected_to_py_list_a") return biconnected_to_py_list_a(g, c, OwnedKeys(names));
        if (member == "biconnected_to_py_list_b") return biconnected_to_py_list_b(g, c, BorrowedKeys(name_views));
        if (member == "component_to_py_set_scc_b") return component_to_py_set_scc_b(g, c, OwnedKeys(names));
        qvx::value_error("unknown member " + member);
      };
      items = collect_items(each_of(dense, convert));
    } else {
      auto convert = [&](const std::vector<std::string>& c) -> py::Ref {
        // Borrowed from c for this one conversion; some members below take the views and the
        // others take the strings themselves.
        std::vector<std::string_view> views(c.begin(), c.end());
        if (member == "component_to_py_list") return component_to_py_list(g, c);
        if (member == "component_to_py_list_wcc") return component_to_py_list_wcc(g, views);
        if (member == "component_to_py_set_cc") return component_to_py_set_cc(g, views);
        if (member == "component_to_py_set_scc") return component_to_py_set_scc(g, c);
        if (member == "component_to_py_set_clique_removal") return component_to_py_set_clique_removal(g, c);
        qvx::value_error("unknown member " + member);
      };
      items = collect_items(each_of(owned, convert));
    }
    return refs_to_pylist(std::move(items)).release();
  });
}

// spanning_edges(g, [(u, v), ...], data) -> [(u, v[, dict]), ...]
PyObject* spanning_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) qvx::type_error("expected (g, edges, data)");
    std::vector<std::pair<std::string, std::string>> edges;
    for (const py::Ref& e : items_of(args[1])) {
      std::vector<std::string> uv = texts_of(e.get());
      // at() throws when an edge has fewer than two keys. Entries past the second are ignored,
      // though texts_of still requires them to be str.
      edges.emplace_back(uv.at(0), uv.at(1));
    }
    // Kept as an int because PyObject_IsTrue returns -1 when the object's truth test raises; a
    // bool would turn that into true.
    const int data = PyObject_IsTrue(args[2]);
    if (data < 0) py::throw_already_set();
    GraphRef g = extract_graph_ref(args[0]);
    auto items = collect_items(each_of(edges, [&](const std::pair<std::string, std::string>& e) {
      return spanning_edge_to_py_tuple(g, e.first, e.second, data == 1);
    }));
    return refs_to_pylist(std::move(items)).release();
  });
}

// bidirectional_path(g, [(has_parent, parent, node, backward), ...], source, target) -> [node, ...]
PyObject* bidirectional_path(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 4) qvx::type_error("expected (g, steps, source, target)");
    std::vector<BidirectionalPathStep> steps;
    for (const py::Ref& s : items_of(args[1])) {
      std::vector<py::Ref> f = items_of(s.get());
      // Parent and node are packed into a temporary tuple to reuse the checked conversion of
      // indices_of. Both must therefore be valid ints even when has_parent is false: (False, 0, 3,
      // False) gives ix = {0, 3}.
      std::vector<std::uint64_t> ix = indices_of(py::checked(PyTuple_Pack(2, f.at(1).get(), f.at(2).get())).get());
      steps.push_back({PyObject_IsTrue(f.at(0).get()) == 1, ix[0], ix[1], PyObject_IsTrue(f.at(3).get()) == 1});
    }
    GraphRef g = extract_graph_ref(args[0]);
    // source and target go through as the caller's own Python objects, not as key texts. They are
    // borrowed from args, which stay alive for the length of the call.
    auto items = collect_items(each_of(
        steps, [&](const BidirectionalPathStep& s) { return bidirectional_path_step_to_py(g, s, args[2], args[3]); }));
    return refs_to_pylist(std::move(items)).release();
  });
}

}  // namespace

QVX_TEST_HOOK("graph_from_native", graph_from_native, METH_FASTCALL);
QVX_TEST_HOOK("graph_from_native_with_operands", graph_from_native_with_operands, METH_FASTCALL);
QVX_TEST_HOOK("graph_from_native_with_operands_per_item", graph_from_native_with_operands_per_item, METH_FASTCALL);
// METH_O makes the interpreter enforce exactly one argument, so this hook has no count check; the
// METH_FASTCALL hooks receive a raw array and check nargs themselves.
QVX_TEST_HOOK("decoded_display", decoded_display, METH_O);
// The hook is named after the converter it runs, while its C++ function has a shorter name so as
// not to hide that converter.
QVX_TEST_HOOK("centrality_to_dict", centrality_dict, METH_FASTCALL);
QVX_TEST_HOOK("paths_to_lists", paths_to_lists, METH_FASTCALL);
QVX_TEST_HOOK("node_keys_to_objects", node_keys_to_objects, METH_FASTCALL);
QVX_TEST_HOOK("component_items", component_items, METH_FASTCALL);
QVX_TEST_HOOK("spanning_edges", spanning_edges, METH_FASTCALL);
QVX_TEST_HOOK("bidirectional_path", bidirectional_path, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
