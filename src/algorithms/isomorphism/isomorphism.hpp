#pragma once
// Kernels of the isomorphism family: the cheap pre-checks, the exact tests and the VF2++ mappings.
// Every kernel reads simple stores (a graph's own or its simple projection) by dense index. When a
// multigraph takes part, its store is passed beside its simple form and the searches match the
// number of parallel edges of every pair (a self-loop's keys on the diagonal), with degrees counting
// keys (a loop's keys twice undirected); two simple graphs match by adjacency alone.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

// ---- pre-checks ----

// Per dense index: pairs of adjacent row entries b > a of its row's nodes a (a self-loop makes the
// node one of its own row entries). Complexity: O(sum over rows of the entries' row lengths).
std::vector<std::uint64_t> per_node_triangle_counts(const qvx_classes::Graph& g);
// Equal node counts, edge counts and sorted row lengths. Complexity: O(n log n).
bool fast_could_be_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2);
// The same and equal sorted triangle counts. Complexity: O(n log n + the triangle count's cost).
bool could_be_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2);

// The ascending total degrees of a graph object as it stands (every keyed edge of a multigraph,
// a self-loop counting twice). Complexity: O(n log n + m).
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::Graph& g);
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::DiGraph& g);
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::MultiGraph& g);
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::MultiDiGraph& g);

// ---- the search pictures ----

// One graph as the searches see it: sorted rows by dense index with each entry's edge count and the
// degree records. Adjacency is read from the sorted rows, so memory stays linear in the edges.
struct IsoSide {
  std::uint64_t n = 0;
  bool directed = false;
  std::vector<std::uint64_t> out_start, out_to, out_count;  // successors (the row when undirected)
  std::vector<std::uint64_t> in_start, in_to, in_count;     // predecessors, directed only
  std::vector<std::uint64_t> deg_in, deg_out;               // undirected: deg_out only
  // The number of edges a -> b (a - b undirected). Complexity: O(log row).
  std::uint64_t count(std::uint64_t a, std::uint64_t b) const;
};

// `multi`, when given, is the multigraph `g` is the simple form of; `keyed` asks for key-counting
// degrees (set for both sides whenever either is a multigraph). MemoryError when the rows do not fit.
// Complexity: O(n + m log m).
IsoSide iso_side(const qvx_classes::Graph& g, const qvx_classes::MultiGraph* multi, bool keyed);
IsoSide iso_side(const qvx_classes::DiGraph& g, const qvx_classes::MultiDiGraph* multi, bool keyed);
// A MultiGraph read from its own rows, without its simple projection (the same picture as
// iso_side(projection, &m, true)). Complexity: O(n + m log m).
IsoSide iso_side(const qvx_classes::MultiGraph& m);
// A MultiDiGraph read from its own rows: the picture iso_side(projection, &m, true) gives.
// Complexity: O(n + slots + m log m).
IsoSide iso_side(const qvx_classes::MultiDiGraph& m);

// Whether the sorted degree records agree. Complexity: O(n log n).
bool iso_degrees_agree(const IsoSide& a, const IsoSide& b);

// The coarsest partition of both graphs' nodes together that refines the degree records (with the
// loop counts and row lengths) and in which nodes of one class have, for every class, as many edges
// to it in each direction. Every isomorphism maps a node onto a node of its own class, so `agree`
// is false when some class holds more nodes of one graph than of the other. Class ids are shared by
// both sides; `size` is the number of G1 nodes per class. Complexity: O((n + m) log^2 n).
struct IsoColours {
  std::vector<std::uint64_t> of_a, of_b, size;
  bool agree = false;
};
IsoColours iso_colours(const IsoSide& a, const IsoSide& b);

// Per node of one graph of at least three neighbours (both ways) whose class (`of`, with `size` G1
// nodes per class) holds at least `min_class` nodes: a hash of its breadth-first ball (per layer the nodes' classes, parent edges
// and edges inside the layer), up to a small radius and `budget` edges read, mixed into out[v].
// Isomorphisms keep it, so it may join the degree records as a start colour. Complexity:
// O(n * budget).
void iso_ball_invariants(const IsoSide& s, const std::vector<std::uint64_t>& of, const std::vector<std::uint64_t>& size,
                         std::uint64_t min_class, std::uint64_t budget, std::uint64_t* out);

// The refinement behind iso_colours, kept so that a pair (u of G1, k of G2) can be given a class of
// its own and the partition refined again from the stable one: the classes of an isomorphism that
// maps u onto k stay balanced. Class splits hand on all parts but the largest as new splitters, and
// `reset` undoes an individualisation in the time its splits took.
class IsoRefinement {
 public:
  // `extra`, when given, holds one more start colour per node (G1 positions, then G2 offset by n)
  // that every isomorphism keeps; it must outlive refine().
  IsoRefinement(const IsoSide& a, const IsoSide& b, const std::vector<std::uint64_t>* extra = nullptr);
  // The stable partition from the degree records; false when a class is unbalanced.
  bool refine();
  IsoColours colours() const;
  // From the stable partition: u and k (positions in their graphs, of one class) alone in a class,
  // then refined; false when a class is unbalanced (call reset then as well).
  bool individualise(std::uint64_t u, std::uint64_t k);
  // The nodes (G1 positions, then G2 positions offset by n) whose class the last individualisation
  // changed, and their classes now.
  template <class Each>
  void each_changed(Each&& each) const {
    for (std::uint64_t c = stable_classes_; c < start_.size(); ++c)
      for (std::uint64_t i = start_[c]; i < end_[c]; ++i) each(elems_[i], c);
  }
  void reset();

 private:
  const IsoSide& side(std::uint64_t v) const { return v < n_ ? a_ : b_; }
  void initial_classes();
  std::uint64_t new_class(std::uint64_t lo, std::uint64_t hi, std::uint64_t origin);
  bool settle();
  void split_by(bool reverse);
  void split_class(std::uint64_t d);

  const IsoSide& a_;
  const IsoSide& b_;
  const std::vector<std::uint64_t>* extra_;
  std::uint64_t n_, total_;
  std::vector<std::uint64_t> elems_, pos_, cls_, cnt_;
  std::vector<std::uint64_t> start_, end_, split_at_, seen_, origin_, stable_start_, stable_end_, first_count_, first_counts_;
  std::vector<std::uint8_t> queued_;
  std::vector<std::uint64_t> queue_, members_, touched_, touched_classes_, ids_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> groups_;
  std::uint64_t pass_ = 0, stable_classes_ = 0;
  bool unbalanced_ = false;
};

// The match order of G1: each connected part (edges read both ways) taken breadth-first from a node
// of the rarest class, then largest degree, then smallest position; each level ordered by the number
// of edges to the nodes already ordered, then degree, then class rarity, then position. `root[d]`
// marks the depths that start a part (they have no earlier neighbour). Complexity: O((n + m) log n).
struct IsoOrder {
  std::vector<std::uint64_t> node;
  std::vector<std::uint8_t> root;
};
IsoOrder iso_match_order(const IsoSide& a, const IsoColours& colours);

// ---- matchers ----

// Depth-first search on an explicit stack: order.node[d] is mapped at depth d onto a free G2 node of
// its class whose edges to the mapped nodes match in number, and whose unmapped neighbours (the
// frontier ones, adjacent to a mapped node, and the rest apart) match u's by class and edge count.
// Candidates come, in ascending position, from the sorted row of a mapped neighbour's image, or for a
// part's first node from its class. `each` gets every complete mapping (images by G1 position) and
// returns whether to go on. With `commit_parts`, a part that finds no image once the earlier parts
// are placed ends the search: the earlier parts took images isomorphic to themselves, so trying
// their other images cannot help (an existence search only). Complexity: exponential at worst.
using IsoEach = std::function<bool(const std::vector<std::uint64_t>&)>;
// `refinement`, when given, holds the stable partition behind `colours`: a part's first node u is
// then tried on a candidate k only when the partition with (u, k) individualised stays balanced, and
// the part is searched under those finer classes.
void iso_search(const IsoSide& a, const IsoSide& b, const IsoColours& colours, const IsoOrder& order,
                bool commit_parts, const IsoEach& each, IsoRefinement* refinement = nullptr);

// The exact tests' matchers: whether a mapping exists. Complexity: exponential at worst.
bool isomorphism_backtrack_undirected(const IsoSide& a, const IsoSide& b);
bool isomorphism_backtrack_directed(const IsoSide& a, const IsoSide& b);

// ---- exact tests and mappings ----

using IsoMapping = std::vector<std::uint64_t>;

// Complexity: O(n log n + m log m) before the search; the search exponential at worst.
bool is_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2,
                          const qvx_classes::MultiGraph* m1 = nullptr, const qvx_classes::MultiGraph* m2 = nullptr);
bool is_isomorphic_directed_kernel(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                   const qvx_classes::MultiDiGraph* m1 = nullptr,
                                   const qvx_classes::MultiDiGraph* m2 = nullptr);

// Classes of at least this many G1 nodes that refinement leaves whole get ball colours before the
// search (see iso_ball_invariants).
inline constexpr std::uint64_t kIsoBallClass = 32;

// The same on pictures already built (either may be a multigraph's, degrees counting keys on both
// sides then). `ball_class` replaces kIsoBallClass (tests take ball colours on small graphs).
bool isomorphic_sides(const IsoSide& a, const IsoSide& b, std::uint64_t ball_class = kIsoBallClass);
std::vector<IsoMapping> mappings_of_sides(const IsoSide& a, const IsoSide& b, bool first_only,
                                          std::uint64_t ball_class = kIsoBallClass);

// Every mapping in lexicographic order of the image vectors, or the first one the search meets; n = 0
// gives one empty mapping. Complexity: exponential at worst.
std::vector<IsoMapping> vf2pp_mappings(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2, bool first_only,
                                       const qvx_classes::MultiGraph* m1 = nullptr,
                                       const qvx_classes::MultiGraph* m2 = nullptr);
std::vector<IsoMapping> vf2pp_mappings_directed(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                                bool first_only, const qvx_classes::MultiDiGraph* m1 = nullptr,
                                                const qvx_classes::MultiDiGraph* m2 = nullptr);

}  // namespace qvx::algo
