#pragma once
// The undirected simple form of a DiGraph, MultiGraph or MultiDiGraph as the mixing and degree
// entries read it, kept across calls for the store's revision: those entries read only the form's
// nodes and rows (node values come from the graph itself), so a form built at a revision serves
// every call at that revision.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "algorithms/common/pair_count.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The counts of a form's pairs as its readers use them: none when each pair is one edge.
struct FormCounts {
  std::shared_ptr<const RowCounts> laid;
};

// A value set once by the first reader that makes it and read by the rest. Made outside the lock
// (making it may call into code that waits for other readers), so two first readers may both make
// one: the first to publish is kept and handed to both.
class FormCountsSlot {
 public:
  std::shared_ptr<const FormCounts> get() const {
    std::lock_guard<std::mutex> held(*lock_);
    return value_;
  }
  std::shared_ptr<const FormCounts> publish(std::shared_ptr<const FormCounts> made) const {
    std::lock_guard<std::mutex> held(*lock_);
    if (!value_) value_ = std::move(made);
    return value_;
  }

 private:
  std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();  // shared, so the slot moves
  mutable std::shared_ptr<const FormCounts> value_;
};

struct UndirectedForm {
  qvx_classes::Graph store;  // nodes in the graph's dense order; no records of its building
  // A multigraph whose undirected pairs do not all stand for one edge each (parallel edges, or a
  // MultiDiGraph's reciprocal arcs under different keys): its pairs must be counted. Judged by the
  // store's internal keys, which stand for the user's keys only while the binding shows each key
  // as its internal one; otherwise the binding matches the keys it shows.
  bool counted_pairs = false;
  // The counts of its pairs, made for it by the first reader that needs them: a form stands for
  // one store at one revision, and so do its counts, also those matched by shown keys.
  FormCountsSlot counts;
};

// The edge count of every entry of `form`'s rows (a form of g, its nodes in g's dense order), read
// from g's own rows: the keys of the pair. Complexity: O(n + m), no pair lookups.
RowCounts lay_multigraph_counts(const qvx_classes::Graph& form, const qvx_classes::MultiGraph& g);
// The same for a MultiDiGraph's form: the pair's arcs in both directions, less those of one
// direction that have a reverse arc under the same key (each such couple one edge, as
// to_undirected joins them). `shared(a, b)`, for a pair holding arcs both ways, gives that number;
// none: by the store's internal keys. Complexity: O(n + m + keys of the reciprocal pairs).
using SharedKeyCount = std::function<std::uint64_t(std::uint64_t a, std::uint64_t b)>;
RowCounts lay_multidigraph_counts(const qvx_classes::Graph& form, const qvx_classes::MultiDiGraph& g,
                                  const SharedKeyCount& shared = nullptr);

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
// undirected_form_kept: whether the form of `g` at its revision is kept (no ask noted), for a reader
// that can answer without it. Complexity: O(1).
bool undirected_form_kept(const qvx_classes::DiGraph& g);
bool undirected_form_kept(const qvx_classes::MultiGraph& g);
bool undirected_form_kept(const qvx_classes::MultiDiGraph& g);
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::DiGraph& g);
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiGraph& g);
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiDiGraph& g);

// The directed simple form of a MultiDiGraph (multidigraph_to_digraph) as the directed mixing
// entries read it: its nodes and successor rows, with the number of parallel arcs of each entry
// laid along the successor rows (none without parallel arcs). Kept as the undirected forms are.
struct DirectedForm {
  qvx_classes::DiGraph store;
  std::shared_ptr<const RowCounts> laid;
};
// Complexity: O(1) on a hit; the projection's build and O(n + m) for the counts otherwise.
std::shared_ptr<const DirectedForm> kept_directed_form(const qvx_classes::MultiDiGraph& g);

// While off, kept_undirected_form and kept_directed_form build every form afresh and keep none (the former path, the
// reference the tests hold the kept forms against). On by default.
void set_keep_undirected_forms(bool keep) noexcept;

}  // namespace qvx::algo
