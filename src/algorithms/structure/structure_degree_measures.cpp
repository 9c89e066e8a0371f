/*
 * Arc reciprocity, rich-club coefficients and the degree-product sum, all computed with integer
 * counts that become floating point only in the final step of each value. The reciprocity kernels
 * stamp the predecessors of a node and then look up its successors, so a successor bearing the
 * current stamp has an arc back. The other two read an undirected graph with self-loops counted
 * twice in the degrees, and use index order to take each edge from one of its two rows.
 */
#include <algorithm>

#include "algorithms/structure/detail.hpp"
#include "algorithms/structure/structure.hpp"

namespace qvx::algo {

using namespace structure_detail;

// Arc i -> s is answered when s is also a predecessor of i. Arcs 0 -> 1, 1 -> 0 and 1 -> 2 give 2
// answered of 3, about 0.667. The starting mark, the largest 64-bit value, equals no node index.
double overall_reciprocity_kernel(const qvx_classes::DiGraph& g, const PairCount* count) {
  const std::uint64_t n = g.node_count();
  // A mark equal to the current node was set for it: no clearing between nodes.
  std::vector<std::uint64_t> mark(n, ~std::uint64_t{0});
  std::uint64_t arcs = 0;
  std::uint64_t answered = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const qvx_classes::RowSpan succ = succ_of(g, i);
    if (succ.empty()) continue;
    for (std::uint64_t p : pred_of(g, i)) mark[p] = i;
    for (std::uint64_t s : succ) {
      const std::uint64_t c = count != nullptr ? (*count)(i, s) : 1;
      arcs += c;
      answered += mark[s] == i ? c : 0;
    }
  }
  return arcs == 0 ? 0.0 : static_cast<double>(answered) / static_cast<double>(arcs);
}

std::vector<double> reciprocity_kernel(const qvx_classes::DiGraph& g, const std::vector<std::string>& keys,
                                       const PairCount* count) {
  // Stamps number the requests, not the nodes, so a key listed twice gets a fresh stamp and the
  // same share.
  std::vector<std::uint64_t> stamp(g.node_count(), ~std::uint64_t{0});
  std::uint64_t next = 0;
  std::vector<double> out;
  out.reserve(keys.size());
  for (const std::string& key : keys) {
    const std::optional<std::uint64_t> x = g.node_table().index_of(key);
    if (!x) {
      out.push_back(0.0);
      continue;
    }
    const qvx_classes::RowSpan succ = succ_of(g, *x);
    const qvx_classes::RowSpan pred = pred_of(g, *x);
    const std::uint64_t total = succ.size() + pred.size();
    if (total == 0) {
      out.push_back(0.0);
      continue;
    }
    ++next;
    for (std::uint64_t p : pred) stamp[p] = next;
    if (count == nullptr) {
      std::uint64_t both = 0;
      for (std::uint64_t s : succ) both += stamp[s] == next ? 1 : 0;
      // A neighbour in both rows stands for two of the node's arcs. Successors {1, 2} and
      // predecessors {1} give 2 * 1 / 3.
      out.push_back(2.0 * static_cast<double>(both) / static_cast<double>(total));
      continue;
    }
    // Arcs out and in, each parallel arc apart; answered: those whose reverse exists.
    std::uint64_t arcs = 0;
    std::uint64_t answered = 0;
    for (std::uint64_t s : succ) {
      const std::uint64_t c = (*count)(*x, s);
      arcs += c;
      // Both directions exist, so both are answered: 2 arcs out and 3 back add 5.
      if (stamp[s] == next) answered += c + (*count)(s, *x);
    }
    for (std::uint64_t p : pred) arcs += (*count)(p, *x);
    out.push_back(static_cast<double>(answered) / static_cast<double>(arcs));
  }
  return out;
}

std::vector<std::pair<std::uint64_t, double>> rich_club_coefficient_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<std::pair<std::uint64_t, double>> out;
  if (n == 0) return out;
  const std::vector<std::uint64_t> degree = loop_twice_degrees(g);
  const std::uint64_t top = *std::max_element(degree.begin(), degree.end());
  std::vector<std::uint64_t> hist(top + 1, 0);
  for (std::uint64_t d : degree) ++hist[d];
  std::vector<std::uint64_t> least;  // per edge between distinct nodes, the smaller end degree
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t j : row_of(g, i))
      if (i < j) least.push_back(std::min(degree[i], degree[j]));
  if (least.empty()) return out;
  // An edge lies among the nodes of degree above k exactly when its smaller end degree exceeds k,
  // so in ascending order one cursor can drop edges as k grows.
  std::sort(least.begin(), least.end());
  std::size_t p = 0;
  std::uint64_t e = least.size();
  std::uint64_t seen = 0;
  for (std::uint64_t k = 0; k <= top; ++k) {
    seen += hist[k];
    // A triangle with a pendant node has degrees 3, 2, 2, 1: k = 0 gives 2 * 4 / (4 * 3), k = 1
    // gives 2 * 3 / (3 * 2) = 1, and k = 2 leaves one node and stops.
    const std::uint64_t above = n - seen;
    // `above` never grows again, so stopping is final; it also keeps the divisor from being zero.
    if (above < 2) break;
    while (p < least.size() && least[p] <= k) {
      ++p;
      --e;
    }
    const double ef = static_cast<double>(e);
    out.emplace_back(k, (ef + ef) / static_cast<double>(above * (above - 1)));
  }
  return out;
}

double s_metric_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  const std::vector<std::uint64_t> degree = loop_twice_degrees(g);
  unsigned __int128 sum = 0;
  // An edge stands in the rows of both ends and is taken at the lower index; a loop passes the
  // test in its own row. A path of three nodes gives 1 * 2 + 2 * 1 = 4.
  for (std::uint64_t j = 0; j < n; ++j)
    for (std::uint64_t x : row_of(g, j))
      if (x >= j) sum += static_cast<unsigned __int128>(degree[j]) * degree[x];
  return static_cast<double>(sum);
}

}  // namespace qvx::algo
