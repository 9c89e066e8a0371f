// The maximal-clique graph: one node per maximal clique, an edge between cliques that share a node.

#include <Python.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

const py::Signature kMaxCliqueGraphSig("make_max_clique_graph", {{"g", true}});

// What a member contributes to its clique's name: a string node its own text, any other node its
// key text (so integer nodes read as their digits).
std::string natural_text(PyObject* shown, std::string_view key) {
  if (!PyUnicode_Check(shown)) return std::string(key);
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(shown, &size);
  if (text == nullptr) py::throw_already_set();
  return std::string(text, static_cast<std::size_t>(size));
}

// The object clique i shows as: a one-member clique of an integer node that int, else the members'
// texts joined by commas; a name whose key an earlier clique holds becomes (name, i), which no other
// clique can show, so there is exactly one node per clique.
struct CliqueNode {
  py::Ref shown;
  std::string key;
};

std::vector<CliqueNode> clique_nodes(const Shown& shown, const std::vector<std::string_view>& names,
                                     const algo::CliqueList& found) {
  std::vector<std::string> texts(names.size());
  std::vector<std::uint8_t> have(names.size(), 0);
  std::vector<CliqueNode> out;
  out.reserve(found.size());
  std::unordered_set<std::string> claimed;
  claimed.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto c = found[i];
    py::Ref obj;
    if (c.size() == 1 && PyLong_Check(shown.at(c[0]))) {
      obj = py::checked(PyNumber_Index(shown.at(c[0])));
    } else {
      std::string name;
      for (std::size_t m = 0; m < c.size(); ++m) {
        if (have[c[m]] == 0) {
          texts[c[m]] = natural_text(shown.at(c[m]), names[c[m]]);
          have[c[m]] = 1;
        }
        if (m != 0) name.push_back(',');
        name += texts[c[m]];
      }
      obj = py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    }
    std::string key = node_key_to_string(obj.get());
    if (claimed.count(key) != 0) {
      py::Ref index = py_u64(i);
      obj = py::checked(PyTuple_Pack(2, obj.get(), index.get()));
      key = node_key_to_string(obj.get());
    }
    claimed.insert(key);
    out.push_back({std::move(obj), std::move(key)});
  }
  return out;
}

PyObject* make_max_clique_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kMaxCliqueGraphSig, args, nargs, kwnames);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    algo::CliqueList found;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
    {
      py::ReleaseGil nogil;
      found = algo::find_cliques_dense(store).value;
      edges = algo::clique_overlap_edges(found, store.node_table().live_count());
    }
    std::vector<CliqueNode> nodes = clique_nodes(Shown(g), store.node_table().live_names(), found);
    std::vector<std::string> keys;
    std::vector<py::Ref> shown;
    keys.reserve(nodes.size());
    shown.reserve(nodes.size());
    for (CliqueNode& n : nodes) {
      keys.push_back(std::move(n.key));
      shown.push_back(std::move(n.shown));
    }
    qvx_classes::Graph out = qvx_classes::Graph::with_policy(store.runtime_policy().clone());
    out.extend_nodes_unrecorded(std::move(keys));
    out.extend_index_edges_unrecorded(edges);
    return py_graph_from_shown_store(std::move(out), std::move(shown)).release();
  });
}

PyMethodDef kCliqueGraphFunctions[] = {
    {"make_max_clique_graph", py::as_cfunction(&make_max_clique_graph), METH_FASTCALL | METH_KEYWORDS,
     "make_max_clique_graph(g)\n--\n\nA Graph with one node per maximal clique (named by its members) and an edge "
     "between cliques that share a node."},
};

const FunctionTableRegistration kRegisterCliqueGraph(kCliqueGraphFunctions);

}  // namespace

}  // namespace qvx::python
