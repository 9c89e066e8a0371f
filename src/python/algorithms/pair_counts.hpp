#pragma once
// The number of edges each pair of a multigraph's simple form stands for, by the dense indices the
// form shares with the multigraph, for the kernels that read a simple form and must count parallel
// edges (degrees, mixing walks, tie strengths).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "python/graph_ref/graph_ref.hpp"

#include "algorithms/common/pair_count.hpp"
#include "algorithms/structure/mixing.hpp"

namespace qvx::algo {
struct UndirectedForm;
struct DirectedForm;
}

namespace qvx::python {

using PairCounts = algo::PairCount;

// Over the undirected form (`g.undirected()`): a MultiGraph's keyed edges of the pair; a
// MultiDiGraph's arcs of the pair in both directions with those that share a key one edge, as its
// to_undirected makes them (keys compared as the graph shows them, not as the store numbered them) (so reciprocal single arcs are one edge, as for a DiGraph). None for
// the simple classes and for a multigraph whose undirected pairs are one edge each.
std::optional<PairCounts> undirected_pair_counts(GraphRef& g);
// The undirected form of g and the counts of its pairs, as `g.undirected()` and
// undirected_pair_counts give them: a Graph's own store, else the form kept for the store's
// revision (algo::kept_undirected_form), held here for the call. The counts are laid along the
// form's rows once per form, from the store's own rows (`laid`; `count` reads them).
struct KeptUndirected {
  const qvx_classes::Graph* store = nullptr;
  std::shared_ptr<const algo::UndirectedForm> kept;
  std::optional<PairCounts> count;
  std::shared_ptr<const algo::RowCounts> laid;
};
KeptUndirected kept_undirected_counted(GraphRef& g);
// The directed form of g and the counts of its arcs, as `g.directed()` and directed_pair_counts
// give them: a DiGraph's own store, else a MultiDiGraph's form kept for its revision
// (algo::kept_directed_form) with its arcs' counts laid along its successor rows.
struct KeptDirected {
  const qvx_classes::DiGraph* store = nullptr;
  std::shared_ptr<const algo::DirectedForm> kept;
  std::optional<PairCounts> count;
  std::shared_ptr<const algo::RowCounts> laid;
};
KeptDirected kept_directed_counted(GraphRef& g);

// While off, kept_undirected_counted and kept_directed_counted lay no counts and hands out the per-pair counts of
// undirected_pair_counts instead (the former path, the reference the tests hold the laid counts
// against). On by default.
void set_lay_form_counts(bool lay) noexcept;

// For a MultiDiGraph some of whose shown keys are not its internal ones: its undirected degrees and
// joined pairs with the arcs joined by the keys shown (degree_assortativity_exact's JoinedDegrees):
// the rows read and the pairs' shown keys looked up on the pool, matched with the lock held. None
// for other graphs: their internal keys tell.
std::optional<algo::JoinedDegrees> shown_joined_degrees(GraphRef& g);
// shown_joined_degrees begun before the caller's own work with the lock held (the graph borrowed
// throughout): its rows and shown keys are read on the pool meanwhile, finish() matches the keys.
// Not started where shown_joined_degrees would take another path (no shown key apart from its
// internal one, the serial pass). Leaving before finish() waits for the pool's part.
class ShownJoinedDegreesAhead {
 public:
  explicit ShownJoinedDegreesAhead(GraphRef& g);
  ShownJoinedDegreesAhead(const ShownJoinedDegreesAhead&) = delete;
  ShownJoinedDegreesAhead& operator=(const ShownJoinedDegreesAhead&) = delete;
  ~ShownJoinedDegreesAhead();
  bool started() const noexcept { return pass_ != nullptr; }
  // shown_joined_degrees' answer, once; requires started().
  algo::JoinedDegrees finish();

 private:
  struct Pass;
  std::unique_ptr<Pass> pass_;
};
// degree_assortativity_exact's answer for a MultiDiGraph some of whose shown keys are not its
// internal ones, the arcs joined by the keys shown: the degree sums read on the pool in the pass that
// finds the pairs both ways and looks up their shown keys, the joined arcs' share taken off once
// the keys are matched with the lock held. What the pass summed is kept with the graph: a later
// call whose store the single arc insertions and removals alone have changed since (the store's arc
// journal) matches the shown keys of the pairs they touched and reads their ends' rows, nothing
// else. A MultiDiGraph whose shown keys are its internal ones is read by the store's own walk, its
// sums kept the same way (while set_degree_picture is on). Not `taken` for other graphs, on the
// serial path and while set_shown_degree_ends is off.
struct ShownDegreeAnswer {
  bool taken = false;
  std::optional<algo::KernelOutput<double>> value;
};
ShownDegreeAnswer shown_degree_assortativity(GraphRef& g);
// Whether a MultiDiGraph keeps a degree picture that joined_pairs_from_picture may bring up to
// date: one whose journal has seen every change since. Complexity: O(1).
bool joined_picture_kept(GraphRef& g);
// The pairs both ways of a MultiDiGraph with their joined arcs (`degree` and `loops` unread), from
// the picture a former degree call kept, brought up to the store's revision as that call would
// bring it (its answer kept no more than the call keeps it); none where no picture serves (it is
// then dropped). Complexity: O(touched pairs' ends' rows + joined pairs * log).
std::optional<algo::JoinedDegrees> joined_pairs_from_picture(GraphRef& g);
// While off, shown_degree_assortativity takes no graph and the caller joins the degrees first and
// walks the rows again (shown_joined_degrees, the former path the tests hold it against). On by
// default.
void set_shown_degree_ends(bool on) noexcept;
// While off, shown_degree_assortativity keeps no picture and reads every row on each call (the
// former path, the reference the tests hold the kept picture against). On by default.
void set_degree_picture(bool on) noexcept;
// While on, the shown-key matches walk every row with the lock held, in one pass with the degrees
// (the former path, the reference the tests hold the pairs found on the pool against). Off by default.
void set_serial_shown_pairs(bool serial) noexcept;

// While off, numeric_assortativity_coefficient_rust reads a DiGraph, MultiGraph or MultiDiGraph on
// its undirected form (the former path, the reference the tests hold the own-row walk against)
// instead of its own rows. On by default (defined with the entry, assortativity.cpp).
void set_numeric_own_rows(bool own) noexcept;
// While off, the attribute coefficients read a DiGraph, MultiGraph or MultiDiGraph on its undirected
// form (the former path) instead of its own rows. On by default (assortativity.cpp).
void set_attribute_own_rows(bool own) noexcept;
// The same for average_neighbor_degree.
void set_neighbor_degree_own_rows(bool own) noexcept;

// Over the directed form (`g.directed()`): a MultiDiGraph's arcs a -> b; none for a DiGraph and for
// a MultiDiGraph without parallel arcs.
std::optional<PairCounts> directed_pair_counts(GraphRef& g);

}  // namespace qvx::python
