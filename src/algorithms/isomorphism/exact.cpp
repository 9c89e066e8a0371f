// The exact tests and the VF2++ mappings: counts, degree records and colour classes first, then the
// shared search in the match order.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"

namespace qvx::algo {

namespace {

// Each part of G1 is placed onto a part of G2 isomorphic to it before the next is started, and
// parts of one isomorphism type are interchangeable, so an existence search never revisits a part
// once a later one finds no image.
// Classes of one node per graph: a stable partition keeps every node's edge counts to each single
// node, so pairing the class members is the only isomorphism and needs no search.
bool discrete(const IsoColours& colours) { return colours.size.size() == colours.of_a.size(); }

IsoMapping class_pairs(const IsoColours& colours) {
  IsoMapping image(colours.of_a.size());
  std::vector<std::uint64_t> of_class(colours.size.size());
  for (std::uint64_t k = 0; k < colours.of_b.size(); ++k) of_class[colours.of_b[k]] = k;
  for (std::uint64_t u = 0; u < colours.of_a.size(); ++u) image[u] = of_class[colours.of_a[u]];
  return image;
}

// The balls' edge budget: on a random 3-regular graph radius 2 and the parents of radius 3 (cycles
// up to length 6), on a 4-regular one radius 1 and the parents of radius 2. Random regular graphs
// hold a dozen such cycles whatever their size, and their nodes' balls differ.
constexpr std::uint64_t kBallBudget = 24;

// Whether some class holds two ball colours among the nodes [lo, hi) (G1 positions, then G2 offset
// by n): else refining again would change nothing there.
bool balls_split(const IsoColours& colours, const std::vector<std::uint64_t>& extra, std::uint64_t lo,
                 std::uint64_t hi) {
  const std::uint64_t n = colours.of_a.size();
  std::vector<std::uint64_t> seen(colours.size.size());
  std::vector<std::uint8_t> has(colours.size.size(), 0);
  for (std::uint64_t v = lo; v < hi; ++v) {
    const std::uint64_t c = v < n ? colours.of_a[v] : colours.of_b[v - n];
    if (has[c] == 0) {
      has[c] = 1;
      seen[c] = extra[v];
    } else if (seen[c] != extra[v]) {
      return true;
    }
  }
  return false;
}

std::uint64_t largest_class(const IsoColours& colours) {
  std::uint64_t largest = 0;
  for (std::uint64_t s : colours.size) largest = std::max(largest, s);
  return largest;
}

// The stable partition of both graphs, refined further from ball colours when it leaves a large
// class (a regular graph stays one class): the search's first node then meets few candidates.
class Partition {
 public:
  // Classes below `ball_class` G1 nodes keep their colours: there the search's own refinement of a
  // first node's candidates costs little, and small graphs keep their search unchanged.
  Partition(const IsoSide& a, const IsoSide& b, std::uint64_t ball_class) : plain_(a, b) {
    balanced_ = plain_.refine();
    if (!balanced_) return;
    colours_ = plain_.colours();
    if (discrete(colours_) || largest_class(colours_) < ball_class) return;
    // G1's balls first: where they leave every class whole (a graph that looks alike everywhere, a
    // forest's leaves), G2's are not needed, and the search goes on as without them.
    const std::uint64_t n = a.n;
    extra_.assign(2 * n, 0);
    iso_ball_invariants(a, colours_.of_a, colours_.size, ball_class, kBallBudget, extra_.data());
    if (!balls_split(colours_, extra_, 0, n)) return;
    iso_ball_invariants(b, colours_.of_b, colours_.size, ball_class, kBallBudget, extra_.data() + n);
    balls_.emplace(a, b, &extra_);
    balanced_ = balls_->refine();
    if (balanced_) colours_ = balls_->colours();
  }
  bool balanced() const { return balanced_; }
  const IsoColours& colours() const { return colours_; }
  IsoRefinement& refinement() { return balls_ ? *balls_ : plain_; }

 private:
  IsoRefinement plain_;
  std::vector<std::uint64_t> extra_;
  std::optional<IsoRefinement> balls_;
  IsoColours colours_;
  bool balanced_ = false;
};

bool mapping_exists(const IsoSide& a, const IsoSide& b, std::uint64_t ball_class = kIsoBallClass) {
  Partition part(a, b, ball_class);
  if (!part.balanced()) return false;
  const IsoColours& colours = part.colours();
  if (discrete(colours)) return true;
  bool found = false;
  iso_search(
      a, b, colours, iso_match_order(a, colours), true,
      [&](const std::vector<std::uint64_t>&) {
        found = true;
        return false;
      },
      &part.refinement());
  return found;
}

std::vector<IsoMapping> found_mappings(const IsoSide& a, const IsoSide& b, bool first_only,
                                       std::uint64_t ball_class = kIsoBallClass) {
  Partition part(a, b, ball_class);
  if (!part.balanced()) return {};
  const IsoColours& colours = part.colours();
  if (discrete(colours)) return {class_pairs(colours)};
  const IsoOrder order = iso_match_order(a, colours);
  std::vector<IsoMapping> out;
  iso_search(
      a, b, colours, order, true,
      [&](const std::vector<std::uint64_t>& image) {
        out.push_back(image);
        return false;
      },
      &part.refinement());
  if (first_only || out.empty()) return out;
  out.clear();
  iso_search(
      a, b, colours, order, false,
      [&](const std::vector<std::uint64_t>& image) {
        out.push_back(image);
        return true;
      },
      &part.refinement());
  // The search order follows the structure; the list keeps the order of the image vectors.
  std::sort(out.begin(), out.end());
  return out;
}

// Counts first, then the pictures and their degree records; false when the graphs differ already.
template <class Store, class Multi>
bool sides(const Store& g1, const Store& g2, const Multi* m1, const Multi* m2, IsoSide& a, IsoSide& b) {
  if (g1.node_count() != g2.node_count() || g1.edge_count() != g2.edge_count()) return false;
  if (m1 != nullptr && m2 != nullptr && m1->edge_count() != m2->edge_count()) return false;
  const bool keyed = m1 != nullptr || m2 != nullptr;
  a = iso_side(g1, m1, keyed);
  b = iso_side(g2, m2, keyed);
  return iso_degrees_agree(a, b);
}

}  // namespace

bool isomorphic_sides(const IsoSide& a, const IsoSide& b, std::uint64_t ball_class) {
  if (a.n != b.n || a.out_to.size() != b.out_to.size()) return false;
  if (a.n == 0) return true;
  return iso_degrees_agree(a, b) && mapping_exists(a, b, ball_class);
}

std::vector<IsoMapping> mappings_of_sides(const IsoSide& a, const IsoSide& b, bool first_only,
                                          std::uint64_t ball_class) {
  if (a.n != b.n) return {};
  if (a.n == 0) return {IsoMapping{}};
  if (a.out_to.size() != b.out_to.size() || !iso_degrees_agree(a, b)) return {};
  return found_mappings(a, b, first_only, ball_class);
}

bool isomorphism_backtrack_undirected(const IsoSide& a, const IsoSide& b) { return mapping_exists(a, b); }
bool isomorphism_backtrack_directed(const IsoSide& a, const IsoSide& b) { return mapping_exists(a, b); }

bool is_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2, const qvx_classes::MultiGraph* m1,
                          const qvx_classes::MultiGraph* m2) {
  if (g1.node_count() != g2.node_count()) return false;
  if (g1.node_count() == 0) return true;
  IsoSide a, b;
  if (!sides(g1, g2, m1, m2, a, b)) return false;
  return isomorphism_backtrack_undirected(a, b);
}

bool is_isomorphic_directed_kernel(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                   const qvx_classes::MultiDiGraph* m1, const qvx_classes::MultiDiGraph* m2) {
  if (g1.node_count() != g2.node_count()) return false;
  if (g1.node_count() == 0) return true;
  IsoSide a, b;
  if (!sides(g1, g2, m1, m2, a, b)) return false;
  return isomorphism_backtrack_directed(a, b);
}

std::vector<IsoMapping> vf2pp_mappings(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2, bool first_only,
                                       const qvx_classes::MultiGraph* m1, const qvx_classes::MultiGraph* m2) {
  if (g1.node_count() != g2.node_count()) return {};
  if (g1.node_count() == 0) return {IsoMapping{}};
  IsoSide a, b;
  if (!sides(g1, g2, m1, m2, a, b)) return {};
  return found_mappings(a, b, first_only);
}

std::vector<IsoMapping> vf2pp_mappings_directed(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                                bool first_only, const qvx_classes::MultiDiGraph* m1,
                                                const qvx_classes::MultiDiGraph* m2) {
  if (g1.node_count() != g2.node_count()) return {};
  if (g1.node_count() == 0) return {IsoMapping{}};
  IsoSide a, b;
  if (!sides(g1, g2, m1, m2, a, b)) return {};
  return found_mappings(a, b, first_only);
}

}  // namespace qvx::algo
