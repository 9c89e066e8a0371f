// Prüfer coding with the linear leaf walk: the smallest leaf goes first and the leaf pointer only
// moves forward, so both directions are O(n).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/trees/tree_queries.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kBadLabels = "tree must have node labels {0, ..., n - 1}";

// An unsigned decimal below n: an optional '+', then digits only.
std::optional<std::uint64_t> parse_label(std::string_view s, std::uint64_t n) {
  // "+3" reads as 3, while a lone "+" becomes empty and is refused. Leading zeros are accepted, so
  // "3" and "03" give the same label and clash in the caller's duplicate check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests v * 10 + d against the 64-bit limit without computing it, so a long digit string is
    // refused instead of wrapping round to a small label.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (v >= n) return std::nullopt;
  return v;
}

// The first label at or after `from` whose degree is 1; degree.size() when none is left.
std::uint64_t next_leaf(std::uint64_t from, const std::vector<std::uint64_t>& degree) {
  while (from < degree.size() && degree[from] != 1) ++from;
  return from;
}

}  // namespace

CodingResult<std::vector<std::uint64_t>> to_prufer_sequence_kernel(const qvx_classes::Graph& g) {
  CodingResult<std::vector<std::uint64_t>> out;
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n < 2) {
    out.error = "Prüfer sequence undefined for trees with fewer than two nodes";
    return out;
  }
  // The coding loop relies on there being a leaf at each step, so the tree check has to come
  // before it.
  if (!is_tree_kernel(g).value) {
    out.error = "provided graph is not a tree";
    return out;
  }
  return prufer_sequence_of_tree(g);
}

// Does not check the shape itself: the caller must already know that g is a tree. Unsuitable
// labels are reported through the error field, while too few nodes is an internal failure.
CodingResult<std::vector<std::uint64_t>> prufer_sequence_of_tree(const qvx_classes::Graph& g) {
  CodingResult<std::vector<std::uint64_t>> out;
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n < 2) qvx::internal_failure("a tree to code has two nodes");
  std::vector<std::uint64_t> label(n);
  std::vector<std::uint8_t> taken(n, 0);
  const auto names = nodes.live_names();
  // Nodes added as 0, 1, ...: labels are dense indices and the walk skips both translations.
  bool identity = true;
  // n distinct labels below n form a permutation, so node_of is later filled in every slot.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto v = parse_label(names[i], n);
    if (!v || taken[*v] != 0) {
      out.error = kBadLabels;
      return out;
    }
    taken[*v] = 1;
    label[i] = *v;
    identity = identity && *v == i;
  }
  // The code of a two-node tree is empty, but its labels have been checked by now.
  if (n == 2) return out;
  // A label's neighbours are its node's row read through the labels; its degree is the row length.
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint64_t> node_of(n);
  std::vector<std::uint64_t> degree(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    node_of[label[i]] = i;
    degree[label[i]] = rows.row(i).size();
  }
  std::uint64_t ptr = next_leaf(0, degree);
  if (ptr == n) qvx::internal_failure("tree invariant: a leaf must exist");
  std::uint64_t u = ptr;
  out.value.reserve(n - 2);
  // The path 1-0-2-3 starts with leaf 1 and writes 0. Label 0 is now a leaf below ptr, so it goes
  // next and writes 2, giving the sequence 0, 2.
  while (out.value.size() < n - 2) {
    if (u >= n) qvx::internal_failure("tree invariant: a leaf must exist");
    std::uint64_t v = n;
    for (const auto t : rows.row(identity ? u : node_of[u])) {
      if (t >= n) continue;
      const std::uint64_t w = identity ? t : label[t];
      // Degree 0 marks a removed label. A leaf has one neighbour left, so the first one with a
      // nonzero degree is the right one.
      if (degree[w] != 0) {
        v = w;
        break;
      }
    }
    if (v == n) qvx::internal_failure("leaf has one remaining neighbour");
    out.value.push_back(v);
    degree[u] = 0;
    --degree[v];
    // No other leaf lies below ptr, so a new leaf there is the smallest and is taken at once. ptr
    // stays put and the scan resumes after it later.
    if (degree[v] == 1 && v < ptr) {
      u = v;
    } else {
      ptr = next_leaf(ptr + 1, degree);
      u = ptr;
    }
  }
  return out;
}

CodingResult<std::vector<std::pair<std::uint64_t, std::uint64_t>>> from_prufer_sequence_kernel(
    const std::vector<std::uint64_t>& sequence) {
  CodingResult<std::vector<std::pair<std::uint64_t, std::uint64_t>>> out;
  // An empty sequence stands for two nodes and produces the single edge (0, 1).
  const std::uint64_t n = static_cast<std::uint64_t>(sequence.size()) + 2;
  for (const auto v : sequence)
    if (v >= n) {
      out.error = "Invalid Prufer sequence: Values must be between 0 and " + std::to_string(n - 1) + ", got " +
                  std::to_string(v);
      return out;
    }
  // A label occurs in the sequence one time fewer than its degree, hence the start at 1.
  std::vector<std::uint64_t> degree(n, 1);
  for (const auto v : sequence) ++degree[v];
  std::uint64_t ptr = next_leaf(0, degree);
  if (ptr == n) qvx::internal_failure("a Prüfer degree sequence always has a leaf");
  std::uint64_t u = ptr;
  out.value.reserve(n - 1);
  // For the sequence 0, 2 the degrees start as 2, 1, 2, 1. Leaf 1 is joined to 0, then 0 to 2, and
  // labels 2 and 3 remain for the closing edge.
  for (const auto t : sequence) {
    if (u >= n) qvx::internal_failure("a Prüfer degree sequence always has a leaf");
    out.value.emplace_back(std::min(u, t), std::max(u, t));
    --degree[t];
    --degree[u];
    if (t < ptr && degree[t] == 1) {
      u = t;
    } else {
      ptr = next_leaf(ptr + 1, degree);
      u = ptr;
    }
  }
  // The degrees sum to 2n - 2 and each of the n - 2 steps removes 2, so a total of 2 is left for
  // the last edge. Scanning upwards keeps a below b.
  std::uint64_t a = n;
  std::uint64_t b = n;
  std::uint64_t ones = 0;
  for (std::uint64_t i = 0; i < n; ++i)
    if (degree[i] == 1) {
      if (ones == 0) a = i;
      else b = i;
      ++ones;
    }
  if (ones == 2) out.value.emplace_back(a, b);
  return out;
}

}  // namespace qvx::algo
