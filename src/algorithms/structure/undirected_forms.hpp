#pragma once
// The undirected simple form of a DiGraph, MultiGraph or MultiDiGraph as the mixing and degree
// entries read it, kept across calls for the store's revision: those entries read only the form's
// nodes and rows (node values come from the graph itself), so a form built at a revision serves
// every call at that revision.

#include <memory>

#include "classes/graph_store.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct UndirectedForm {
  qvx_classes::Graph store;  // nodes in the graph's dense order; no records of its building
  // A multigraph whose undirected pairs do not all stand for one edge each (parallel edges, or a
  // MultiDiGraph's reciprocal arcs under different keys): its pairs must be counted. Judged by the
  // store's internal keys, which stand for the user's keys only while the binding shows each key
  // as its internal one; otherwise the binding matches the keys it shows.
  bool counted_pairs = false;
};

// Whether some undirected pair of `g` stands for more than one edge: parallel arcs of an ordered
// pair, or two reciprocal arcs that do not share an internal key (to_undirected keeps those apart).
// Complexity: O(keyed arcs) expected.
bool undirected_pairs_repeat(const qvx_classes::MultiDiGraph& g);

// The form of `g` at its current revision: DiGraph::to_undirected, multigraph_to_graph, or the
// MultiDiGraph's directed collapse made undirected, as GraphRef::undirected builds them. A form is
// kept (a couple of graphs at once) once a store is asked twice at one revision, stamped as the
// weight pictures are (weight_picture.hpp): by the store's node-key rank array of that revision,
// which no other store, nor the same store after a clear or an unpickling, can hand out.
// Complexity: O(1) on a hit; the projection's build otherwise (plus the ranks when it is kept).
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::DiGraph& g);
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiGraph& g);
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiDiGraph& g);

// While off, kept_undirected_form builds every form afresh and keeps none (the former path, the
// reference the tests hold the kept forms against). On by default.
void set_keep_undirected_forms(bool keep) noexcept;

}  // namespace qvx::algo
