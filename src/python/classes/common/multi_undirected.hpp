#pragma once
// A MultiDiGraph turned into a MultiGraph: every node in node order with its attributes, and the
// arcs of the edge walk joined into undirected keyed edges. Two arcs join when they link the same
// two nodes and their display keys have the same canonical text, so (a, b, "x") and (b, a, "y")
// stay two edges whatever their internal keys, and (a, b, 0) and (b, a, 0) become one whose
// attributes are the first arc's updated by the second's. A graph whose display keys are its
// internal keys keeps them; otherwise each pair numbers its edges 0, 1, ... in the order their
// first arc comes, and an edge shows the display key of its last arc.

#include <memory>

#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python::multi_undirected {

struct JoinOptions {
  // copy.deepcopy, or null: dicts are new dicts holding the source's values.
  PyObject* deepcopy = nullptr;
  // Only arcs whose reverse arc exists under the same display key.
  bool reciprocal = false;
  // The join by names and display keys even where the internal keys would serve (the general path
  // the dense one must agree with).
  bool by_name = false;
  // Without live dicts, the items of the walk through the store's indexed batch rather than the
  // store's own join (the former path the join must agree with).
  bool former = false;
};

// Nodes in one batch, edges in one batch, into a store carrying `policy`. Live dicts are what the
// source holds (its store may lag behind them); the result is clean.
std::unique_ptr<PyMultiGraph> joined_state(PyMultiDiGraph& s, qvx::runtime::RuntimePolicy policy, JoinOptions opts);

}  // namespace qvx::python::multi_undirected
