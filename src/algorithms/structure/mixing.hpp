#pragma once
// Triads and the degree and attribute correlations of a simple store: the triad census, the triples
// with an arc, the type of three given nodes; the degree pairs of the edges, mixing counts,
// assortativity coefficients and neighbour-degree averages. Results are dense indices; the
// coefficients follow a fixed summation order, so that equal graphs give equal bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/pair_count.hpp"
#include "classes/arc_change.hpp"
#include "classes/store_fwd.hpp"

namespace qvx_classes {
class KeySet;  // multigraph_keys.hpp
}

namespace qvx::algo {

// ---- triads ----

// The sixteen triad types in census order ("003" first, "300" last).
extern const std::array<std::string_view, 16> kTriadNames;
// The census index of the triad that code (v, u, w) describes: 1 for v->u, 2 for u->v, 4 for v->w,
// 8 for w->v, 16 for u->w, 32 for w->u.
std::uint8_t triad_code_index(std::uint8_t code) noexcept;

// n(n-1)(n-2)/6, exact. Complexity: O(1).
unsigned __int128 triple_count(std::uint64_t n) noexcept;

struct TriadCensus {
  std::array<std::uint64_t, 16> counts{};  // counts[0] unused: the empty triads are `empty`
  unsigned __int128 empty = 0;             // n(n-1)(n-2)/6 less the others, in 128 bits
};
// Adjacent pairs only; the triads with one connected pair are counted in bulk per pair.
// Complexity: O(m + sum over adjacent pairs of their neighbourhoods).
TriadCensus triadic_census_kernel(const qvx_classes::DiGraph& g);

// A triple i < j < k of dense indices with at least one arc, and its dyad-count code.
struct TriadRecord {
  std::uint64_t i, j, k;
  std::uint8_t code;  // index into kDyadCodes
};
// The codes "012", "021", "030", "102", "111", "120", "201", "210", "300" by index.
extern const std::array<std::string_view, 9> kDyadCodes;
// Every such triple in lexicographic order. Complexity: O(n^3).
std::vector<TriadRecord> all_triads_kernel(const qvx_classes::DiGraph& g);
// The census index of the triad of three keys (absent keys have no arcs). Complexity: O(1) lookups.
std::uint8_t triad_type_kernel(const qvx_classes::DiGraph& g, std::string_view u, std::string_view v,
                               std::string_view w);

// ---- degree pairs and mixing counts ----

// The kernels below take a PairCount (common/pair_count.hpp) as an optional last argument: given,
// every degree counts parallel edges and every parallel edge is one edge of the walk (one degree
// pair, one mixing count, one sample); absent, each pair is one edge. The undirected ones also take
// the same counts laid along g's rows (RowCounts), read beside the entries where they lay along
// them (a DiGraph's along its successor rows); `count` then serves only a walk the rows cannot give.

using DegreePair = std::pair<std::uint64_t, std::uint64_t>;
// (row length of u, row length of v) per edge in the canonical edge order (a self-loop counts once).
std::vector<DegreePair> node_degree_xy_kernel(const qvx_classes::Graph& g, const PairCount* count = nullptr,
    const RowCounts* laid = nullptr);
// (x-degree of the source, y-degree of the target) per arc, source-major: "in" and "out" select a
// side, any other text both.
std::vector<DegreePair> node_degree_xy_directed_kernel(const qvx_classes::DiGraph& g, std::string_view x,
                                                       std::string_view y, const PairCount* count = nullptr,
                                                       const RowCounts* laid = nullptr);
// Counts by pair, in order of each pair's first occurrence in the edge walk. Undirected: both
// orientations of an edge between distinct nodes, a self-loop once (degrees with a self-loop counting
// twice). Directed: (out-degree of the source, in-degree of the target) per arc. Complexity: O(n + m).
std::vector<std::pair<DegreePair, std::uint64_t>> degree_mixing_kernel(const qvx_classes::Graph& g,
                                                                       const PairCount* count = nullptr,
    const RowCounts* laid = nullptr);
std::vector<std::pair<DegreePair, std::uint64_t>> degree_mixing_directed_kernel(const qvx_classes::DiGraph& g,
                                                                                const PairCount* count = nullptr,
                                                                                const RowCounts* laid = nullptr);
// The same over the nodes' attribute texts (the empty text without the attribute). Complexity: O(n + m).
using TextPair = std::pair<std::string, std::string>;
std::vector<std::pair<TextPair, std::uint64_t>> attribute_mixing_kernel(const qvx_classes::Graph& g,
                                                                        std::string_view attribute,
                                                                        const PairCount* count = nullptr);
// The same over value numbers read elsewhere: `number[i]` is dense node i's (below `values`); the
// pairs come as pairs of numbers, in the same order. Complexity: O(n + m) (the order of first
// occurrence is read from a prefix of the edge walk, once the cells met are known).
std::vector<std::pair<DegreePair, std::uint64_t>> attribute_mixing_of_numbers(const qvx_classes::Graph& g,
                                                                              const std::vector<std::uint32_t>& number,
                                                                              std::uint64_t values,
                                                                              const PairCount* count = nullptr,
                                                                              const RowCounts* laid = nullptr);

// ---- coefficients ----

// Whether a MultiGraph's degree coefficient takes its sums from one pass over the rows where few
// nodes' degrees are not their entry counts (true, the default), or from the degree pass and the
// walk after it (false, the former path).
void set_multigraph_degree_ends(bool on) noexcept;
// Whether the numeric coefficient over few values reads its dense grid of counts in place (true,
// the default) or first lays the grid out as sparse rows (false, the former path).
void set_numeric_dense_grid(bool on) noexcept;
// Whether the numeric coefficient and the attribute mixing counts of a Graph below the pool's share
// of a walk count their grid from the edge store's entries in order (the attribute mixing reading
// where it first meets each cell from a prefix of its rows' walk) (true, the default) or from its
// rows (false, the former path).
void set_numeric_edge_entries(bool on) noexcept;

// The correlation of the degrees at both ends of every edge in both orientations; 0.0 without edges,
// NaN without variance. Counters: nodes, edges, 0. Complexity: O(n + m).
KernelOutput<double> degree_assortativity(const qvx_classes::Graph& g, const PairCount* count = nullptr,
    const RowCounts* laid = nullptr);
// The same for a MultiGraph's or a DiGraph's undirected simple form (each parallel edge one edge,
// reciprocal arcs one), read from the store itself: the bits degree_assortativity gives over the
// form with its counts, wherever its sums stay exact in doubles; none past that (the caller then
// takes the form). Complexity: O(n + m).
std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiGraph& g);
std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::DiGraph& g);
// A MultiDiGraph's arcs of a pair both ways are one edge where they share an internal key (for a
// graph whose shown keys are its internal ones), or, given `shared`, as many as it says:
// `shared(a, b)`, for slots a != b holding arcs both ways, is the number of a -> b arcs whose key
// the b -> a arcs hold too, the same either way round; it is called from the pool's threads.
using SharedKeysBySlot = std::function<std::uint64_t(std::uint64_t a, std::uint64_t b)>;
struct KeyedDegreePicture;
// Given `picture`, what the walk summed goes there too (KeyedDegreePicture below).
std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiDiGraph& g,
                                                               const SharedKeysBySlot* shared = nullptr,
                                                               KeyedDegreePicture* picture = nullptr);
// The same with the undirected degrees and the joined pairs read by the caller in one pass over the
// rows: by slot, each live node's degree (its arcs both ways, a self-loop's keys once, less the
// joined arcs of its pairs both ways), and each pair holding joined arcs from both ends, grouped by
// ascending u: (u, t, the arcs of u -> t whose reverse arc is the same edge).
struct JoinedDegrees {
  struct Pair {
    std::uint64_t u, t, joined;
  };
  std::vector<std::uint64_t> degree;
  std::vector<Pair> pairs;
  // Where the pass that read the degrees listed them: the self-loops by ascending slot with their keys.
  std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> loops;
};
std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiDiGraph& g,
                                                               const JoinedDegrees& joined);
// A MultiDiGraph's pairs of slots u < t holding arcs both ways, by ascending u, then t, with the
// keys of u -> t and of t -> u (pointers into the store's rows, valid while it is unchanged); with
// `degrees`, by slot each node's arcs both ways, a self-loop's keys once, no arc joined yet.
// Complexity: O(n + m), on the pool for large graphs; the same on any pool.
struct KeyedPairBothWays {
  std::uint64_t u, t;
  const qvx_classes::KeySet* ab;
  const qvx_classes::KeySet* ba;
};
// With `ends`, what degree_assortativity_exact needs of every row besides the joined arcs, read in
// the same pass: by slot the entries of both rows (a self-loop's twice), and the sum over both rows'
// entries but a self-loop of each entry's keys times the other end's entries; the self-loops by
// ascending slot with their keys.
struct KeyedDegreeEnds {
  std::vector<std::uint32_t> entries;
  std::vector<std::uint64_t> sums;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> loops;
};
struct KeyedRowsBothWays {
  std::vector<std::uint64_t> degree;
  std::vector<KeyedPairBothWays> pairs;
  KeyedDegreeEnds ends;  // empty unless asked for
  // With degrees: the self-loops by ascending slot with their keys.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> loops;
};
// Given `found`, each chunk's pairs (its run of the list, chunk < kKeyedRowChunks) are handed to it
// on the thread that found them, as soon as they are found: work on the pairs rides the same pass.
inline constexpr std::size_t kKeyedRowChunks = 16;
using KeyedPairsFound = std::function<void(std::size_t chunk, std::span<const KeyedPairBothWays> pairs)>;
KeyedRowsBothWays keyed_rows_both_ways(const qvx_classes::MultiDiGraph& g, bool degrees,
                                       const KeyedPairsFound* found = nullptr, bool ends = false);
// degree_assortativity_exact over rows read with degrees and ends, given per pair both ways its
// joined arcs (`joined[k]` for `rows.pairs[k]`): the sums are those rows' sums with the joined arcs'
// share taken off, so no second walk over the rows runs; the rows of the nodes whose degree the
// joins, parallel arcs or self-loops moved off their entry count are read again (where they are
// many, the walk of the JoinedDegrees runs instead). Complexity: O(n + pairs + the moved nodes' rows).
// What that answer summed, kept so that a later revision reached by single arc insertions and
// removals is answered from the pairs they touched: by slot each degree as the sums read it (a
// self-loop's keys twice, joined arcs once), the pairs both ways holding joined arcs (u < t, keyed
// u << 32 | t) with their joined arcs, and the exact sums. `made`: filled by the call.
struct KeyedDegreePicture {
  std::vector<std::uint32_t> degree;  // within 2^18 wherever the sums are exact
  std::unordered_map<std::uint64_t, std::uint64_t> joined;
  unsigned __int128 squares = 0, cubes = 0, degrees = 0;
  __int128 products = 0;
  bool made = false;
};
std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiDiGraph& g,
                                                               KeyedRowsBothWays&& rows,
                                                               const std::vector<std::uint64_t>& joined,
                                                               KeyedDegreePicture* picture = nullptr);
// The same answer for the store as it stands, from a picture made (or last brought up to date) at
// the revision from which `changes` lead to it: only the touched pairs and their ends' rows are
// read. `joined_now(u, t)`, for slots u < t holding arcs both ways among the touched pairs, gives
// the arcs u -> t that are one edge with an arc t -> u now. The picture is changed only on success;
// none where it cannot serve (a bound passed, changes that disagree with the rows): the full pass
// then runs. Complexity: O(changes * log + the touched ends' rows).
using JoinedNow = std::function<std::uint64_t(std::uint64_t u, std::uint64_t t)>;
std::optional<KernelOutput<double>> advance_keyed_degree_picture(
    const qvx_classes::MultiDiGraph& g, KeyedDegreePicture& picture,
    std::span<const qvx_classes::ArcChange> changes, const JoinedNow& joined_now);
// The JoinedDegrees of those rows given, per pair both ways, how many of its arcs u -> t are one
// edge with an arc t -> u (`joined[k]` for `rows.pairs[k]`), their self-loops listed.
// Complexity: O(n + pairs).
JoinedDegrees joined_degrees(KeyedRowsBothWays&& rows, const std::vector<std::uint64_t>& joined);
// Out-degree of each arc's source against in-degree of its target; NaN without arcs.
KernelOutput<double> degree_assortativity_directed(const qvx_classes::DiGraph& g);
// Over the mixing matrix of the attribute texts, numbered in order of first occurrence; 0.0 without
// edges, NaN when the matrix's square sums to 1. Sparse rows, the dense summation order kept.
// Complexity: O(n + m + the sparse square).
double attribute_assortativity_kernel(const qvx_classes::Graph& g, std::string_view attribute,
                                      const PairCount* count = nullptr);
// The same from mixing counts by pairs of value numbers, in the order the mixing kernels give them.
double attribute_assortativity_of_counts(const std::vector<std::pair<DegreePair, std::uint64_t>>& counts);
struct NumericAssortativity {
  double value = 0.0;
  std::optional<std::uint64_t> unusable;  // a node whose value is not a number (a map, bad text)
};
// Over the distinct values in bit-pattern order; a node without a value is left out with its edges.
// Complexity: O(n + m + k^2) for k distinct values.
NumericAssortativity numeric_assortativity_kernel(const qvx_classes::Graph& g, std::string_view attribute,
                                                  const PairCount* count = nullptr);
// The same over values read elsewhere (a caller that reads live values over the stored ones):
// `values[i]` is dense node i's value, none where it has none; `unusable` stays unset.
// Complexity: O(n + m + k^2).
NumericAssortativity numeric_assortativity_of_values(const qvx_classes::Graph& g,
                                                     const std::vector<std::optional<double>>& values,
                                                     const PairCount* count = nullptr);
class DistinctBits;  // distinct_bits.hpp
// The same over value numbers by first meeting: `number[i]` is dense node i's value's number in
// `distinct` (DistinctBits::kNone without one).
NumericAssortativity numeric_assortativity_of_numbers(const qvx_classes::Graph& g, std::vector<std::uint32_t> number,
                                                      const DistinctBits& distinct, const PairCount* count = nullptr,
    const RowCounts* laid = nullptr);
// The same over the undirected form of a DiGraph, MultiGraph or MultiDiGraph (each parallel edge one
// sample pair, reciprocal arcs one edge, a MultiDiGraph's as degree_assortativity_exact joins them),
// read from the store's own rows: `number` by the store's dense index. None where the rows cannot
// be read so (the caller then takes the form). Complexity: O(n + m + k^2).
std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::DiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct);
std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::MultiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct);
std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct,
                                                                   const SharedKeysBySlot* shared = nullptr);
// The same with the pairs both ways and their joined arcs as the caller read them (`joined.degree`
// unread), from the successor rows alone.
std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct,
                                                                   const JoinedDegrees& joined);
// The same in two steps, for a caller whose joined pairs are still being found (on the pool, while
// this thread would otherwise wait for them): the grid of value pairs counted from the edge store's
// entries in one sequential pass, every arc once, nothing joined yet (none for no value, for more
// than kEntryGridSide values and where the own rows decline); then its joined arcs taken off and
// the coefficient read, the same bits as numeric_assortativity_own_rows given `joined`.
// Complexity: O(n + m + k^2), then O(joined pairs + k^2).
inline constexpr std::uint64_t kEntryGridSide = 2048;
struct KeyedEntryCells {
  std::vector<double> x;                // the values by rank
  std::vector<std::uint16_t> number;    // by slot, each node's value rank (k without one)
  std::vector<std::uint64_t> grid;      // (k + 1) x (k + 1) counts, one orientation of every arc
  std::uint64_t side = 0;
  bool whole = false;                   // the entries held every arc (else the rows are walked)
};
std::optional<KeyedEntryCells> keyed_entry_cells(const qvx_classes::MultiDiGraph& g, std::vector<std::uint32_t> number,
                                                 const DistinctBits& distinct);
std::optional<NumericAssortativity> numeric_of_entry_cells(const qvx_classes::MultiDiGraph& g, KeyedEntryCells&& cells,
                                                           const JoinedDegrees& joined);
// attribute_assortativity_of_counts over the mixing counts of the undirected form of a DiGraph,
// MultiGraph or MultiDiGraph (as numeric_assortativity_own_rows counts its edges; given `joined`,
// a MultiDiGraph's arcs of a pair joined as it says), read from the store's own rows, with the values
// numbered in the order the form's edge walk first meets them, so the bits are the form's:
// `number[i]` is dense node i's value number, below `values`. None where the rows cannot be read
// so, or for many values (the caller then takes the form). Complexity: O(n + m + values^2).
std::optional<double> attribute_assortativity_own_rows(const qvx_classes::DiGraph& g, std::vector<std::uint32_t> number,
                                                       std::uint64_t values);
std::optional<double> attribute_assortativity_own_rows(const qvx_classes::MultiGraph& g,
                                                       std::vector<std::uint32_t> number, std::uint64_t values);
std::optional<double> attribute_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                       std::vector<std::uint32_t> number, std::uint64_t values);
std::optional<double> attribute_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                       std::vector<std::uint32_t> number, std::uint64_t values,
                                                       const JoinedDegrees& joined);
// The same for a store that outlives the call (a graph's own, each edge one sample pair): the
// answer is kept in a small process-wide table for the next call on the same store at the same
// revision with the same values (numeric_kept.cpp); values are compared whole.
// Complexity: O(n) on a hit, as numeric_assortativity_of_numbers otherwise (plus, on the second
// call at a revision that has none, the node-key ranks that stamp the kept answer).
NumericAssortativity numeric_assortativity_kept(const qvx_classes::Graph& g, std::vector<std::uint32_t> number,
                                                const DistinctBits& distinct);
// The answer of numeric_assortativity_own_rows kept for a store at its revision with the same values
// (numeric_kept.cpp): `found` on a hit; else `stamp` is set where the answer is worth keeping
// (the store asked twice at one revision), for keep_numeric. Complexity: O(n) (plus, on the second
// ask at a revision without ranks, the node-key ranks).
struct NumericKeptAsk {
  std::optional<NumericAssortativity> found;
  std::shared_ptr<const std::vector<std::uint32_t>> stamp;
  std::uint64_t revision = 0;
};
NumericKeptAsk ask_kept_numeric(const qvx_classes::DiGraph& g, const std::vector<std::uint32_t>& number,
                                const DistinctBits& distinct);
NumericKeptAsk ask_kept_numeric(const qvx_classes::MultiGraph& g, const std::vector<std::uint32_t>& number,
                                const DistinctBits& distinct);
NumericKeptAsk ask_kept_numeric(const qvx_classes::MultiDiGraph& g, const std::vector<std::uint32_t>& number,
                                const DistinctBits& distinct);
// Whether no answer kept by keep_numeric can serve g at its revision (none is kept without the
// node-key ranks of the revision it was made at), so that a caller may start the work of a
// fresh answer before it asks. Complexity: O(1).
bool numeric_kept_absent(const qvx_classes::MultiDiGraph& g);
// Keeps `answer` under the ask's stamp, if it has one.
void keep_numeric(NumericKeptAsk&& asked, std::vector<std::uint32_t> number, const DistinctBits& distinct,
                  const NumericAssortativity& answer);
// The same for degree_assortativity_exact's answers from a store's own rows (numeric_kept.cpp).
struct DegreeKeptAsk {
  std::optional<double> found;
  std::shared_ptr<const std::vector<std::uint32_t>> stamp;
  std::uint64_t revision = 0;
};
DegreeKeptAsk ask_kept_degree(const qvx_classes::DiGraph& g);
DegreeKeptAsk ask_kept_degree(const qvx_classes::MultiGraph& g);
DegreeKeptAsk ask_kept_degree(const qvx_classes::MultiDiGraph& g);
void keep_degree(DegreeKeptAsk&& asked, double value);
// The same for attribute_assortativity_own_rows' answers, matched by the nodes' text numbers and
// the texts, compared whole. numeric_kept_absent tells for these too whether none can serve.
struct AttributeKeptAsk {
  std::optional<double> found;
  std::shared_ptr<const std::vector<std::uint32_t>> stamp;
  std::uint64_t revision = 0;
};
AttributeKeptAsk ask_kept_attribute(const qvx_classes::DiGraph& g, const std::vector<std::uint32_t>& number,
                                    const std::vector<std::string>& texts);
AttributeKeptAsk ask_kept_attribute(const qvx_classes::MultiGraph& g, const std::vector<std::uint32_t>& number,
                                    const std::vector<std::string>& texts);
AttributeKeptAsk ask_kept_attribute(const qvx_classes::MultiDiGraph& g, const std::vector<std::uint32_t>& number,
                                    const std::vector<std::string>& texts);
void keep_attribute(AttributeKeptAsk&& asked, std::vector<std::uint32_t> number, std::vector<std::string> texts,
                    double value);

// ---- neighbour degrees ----

// Per dense index, the mean degree of the row's entries (0.0 for degree 0). Counters: nodes, row
// entries read, 0. Complexity: O(n + m).
KernelOutput<std::vector<double>> average_neighbor_degree_kernel(const qvx_classes::Graph& g,
                                                                 const PairCount* count = nullptr,
    const RowCounts* laid = nullptr);
// The same over the undirected form of a DiGraph, MultiGraph or MultiDiGraph (as
// numeric_assortativity_own_rows counts its edges; given `joined`, a MultiDiGraph's arcs of a pair
// joined as it says), read from the store's own rows, by the store's dense index: the sums are
// integers, so the bits are the form's. None where the rows cannot be read so. Complexity: O(n + m).
std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::DiGraph& g);
std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::MultiGraph& g);
std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::MultiDiGraph& g);
std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::MultiDiGraph& g,
                                                                    const JoinedDegrees& joined);
// The answers of average_neighbor_degree_own_rows kept for a store at its revision (numeric_kept.cpp),
// as ask_kept_degree keeps the degree coefficient's.
struct NeighbourDegreesKeptAsk {
  std::shared_ptr<const std::vector<double>> found;
  std::shared_ptr<const std::vector<std::uint32_t>> stamp;
  std::uint64_t revision = 0;
};
NeighbourDegreesKeptAsk ask_kept_neighbour_degrees(const qvx_classes::DiGraph& g);
NeighbourDegreesKeptAsk ask_kept_neighbour_degrees(const qvx_classes::MultiGraph& g);
NeighbourDegreesKeptAsk ask_kept_neighbour_degrees(const qvx_classes::MultiDiGraph& g);
void keep_neighbour_degrees(NeighbourDegreesKeptAsk&& asked, std::shared_ptr<const std::vector<double>> values);
// (k, mean neighbour degree over the edge ends at nodes of degree k) for every degree present,
// ascending. Complexity: O(n + m + largest degree).
std::vector<std::pair<std::uint64_t, double>> average_degree_connectivity_kernel(const qvx_classes::Graph& g,
                                                                                 const PairCount* count = nullptr,
    const RowCounts* laid = nullptr);

}  // namespace qvx::algo
