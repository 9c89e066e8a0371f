#include "algorithms/cliques/max_weight_clique.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "algorithms/cliques/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// The members of c after position i adjacent to v, ascending as c is: v's sorted row is walked
// where it is the shorter side, else the rest of c is looked up in it.
void later_neighbours(const detail::CliqueRows& rows, std::uint32_t v, const std::vector<std::uint32_t>& c,
                      std::size_t i, std::vector<std::uint32_t>& out) {
  const auto row = rows.row(v);
  const auto rest = c.begin() + static_cast<std::ptrdiff_t>(i + 1);
  if (row.size() <= static_cast<std::size_t>(c.end() - rest)) {
    for (auto it = std::upper_bound(row.begin(), row.end(), v); it != row.end(); ++it)
      if (std::binary_search(rest, c.end(), *it)) out.push_back(*it);
  } else {
    for (auto it = rest; it != c.end(); ++it)
      if (std::binary_search(row.begin(), row.end(), *it)) out.push_back(*it);
  }
}

WeightedClique search(const detail::CliqueRows& rows, std::uint64_t n, const std::vector<double>& weights) {
  WeightedClique best;
  struct Frame {
    std::vector<std::uint32_t> candidates;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::vector<std::uint64_t> clique;
  std::vector<double> weight_at;  // the current weight of each open frame
  // Opens a frame for (candidates, x) unless it is a leaf or cut by the bound. Only the positive
  // weights bound what the candidates can add: a negative one is simply left out of a clique, so
  // counting it would cut branches whose sub-cliques are heavier. NaN stays in (it never cuts).
  auto enter = [&](std::vector<std::uint32_t>&& candidates, double x) {
    if (x > best.weight) {
      best.weight = x;
      best.members = clique;
    }
    if (candidates.empty()) return false;
    double gain = -0.0;
    for (const auto c : candidates)
      if (!(weights[c] <= 0.0)) gain += weights[c];
    if (best.weight >= x + gain) return false;
    stack.push_back(Frame{std::move(candidates), 0});
    weight_at.push_back(x);
    return true;
  };
  std::vector<std::uint32_t> all(n);
  for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
  enter(std::move(all), 0.0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.candidates.size()) {
      stack.pop_back();
      weight_at.pop_back();
      if (!clique.empty()) clique.pop_back();
      continue;
    }
    const std::size_t i = top.next++;
    const std::uint32_t v = top.candidates[i];
    std::vector<std::uint32_t> next;
    later_neighbours(rows, v, top.candidates, i, next);
    const double x = weights[v] + weight_at.back();
    clique.push_back(v);
    if (!enter(std::move(next), x)) clique.pop_back();
  }
  return best;
}

[[noreturn]] void out_of_memory(const char* what) {
  qvx::throw_error(qvx::ErrorKind::Memory, std::string("not enough memory to build ") + what);
}

}  // namespace

WeightedClique max_weight_clique_kernel(const qvx_classes::Graph& g, const std::vector<double>& weights) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return {};
  if (n > std::uint64_t{0xFFFFFFFFu}) out_of_memory("the clique search's neighbour rows");
  detail::CliqueRows rows;
  try {
    rows = detail::clique_rows(g);
  } catch (const std::bad_alloc&) {
    out_of_memory("the clique search's neighbour rows");
  } catch (const std::length_error&) {
    out_of_memory("the clique search's neighbour rows");
  }
  try {
    return search(rows, n, weights);
  } catch (const std::bad_alloc&) {
    out_of_memory("the clique search's candidate lists");
  } catch (const std::length_error&) {
    out_of_memory("the clique search's candidate lists");
  }
}

}  // namespace qvx::algo
