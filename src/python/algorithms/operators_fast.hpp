#pragma once
// The product fast path's core, shared by the plain and the edge-attributed product entries.

#include "algorithms/operators/fast_paths.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::operators {

// A simple product's result and its node table (the result's node i is nodes.names[i] unless
// names repeat); an empty object where the factors' kinds differ.
struct ProductStructure {
  ShownNodes nodes;
  py::Ref object;
};
ProductStructure product_structure(GraphRef& g, GraphRef& h, algo::ProductKind kind);

// The product of g and h as a new graph of the module's classes, or empty: no graph (the caller
// falls back). Two multigraphs of one kind under the cartesian product keep their parallel edges and
// keys (no graph where a self-loop of each shares a key); any other product with a multigraph factor
// gives no graph, since its simple result would drop parallel edges.
py::Ref product_fast_path(GraphRef& g, GraphRef& h, algo::ProductKind kind);
// The keyed cartesian product of two MultiGraphs or two MultiDiGraphs, or empty where a graph shows
// other objects than its store's (remapped keys, row overrides).
py::Ref multigraph_cartesian(GraphRef& g, GraphRef& h);

// The corona product's nodes: g's own nodes (showing g's objects unless a product tuple has their
// key), then the product nodes.
ShownNodes corona_nodes(const GraphRef& g, const qvx_classes::Graph& gs, const GraphRef& h,
                        const qvx_classes::Graph& hs);

}  // namespace qvx::python::operators
