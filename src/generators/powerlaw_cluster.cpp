// Holme–Kim powerlaw cluster graphs: preferential attachment with a triangle-closing step, the
// candidates handed out in the order the interpreter's set of them would pop them.

#include <string>

#include "generators/small_world.hpp"
#include "runtime/cpython_set_order.hpp"
#include "runtime/float_text.hpp"

namespace qvx::gen {

namespace {

constexpr std::uint64_t kPowerlawLimit = 20000;

}  // namespace

GeneratorReport<qvx_classes::Graph> powerlaw_cluster_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                 std::uint64_t m, PythonRandom& rng, double p) {
  constexpr std::string_view op = "powerlaw_cluster_graph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kPowerlawLimit, warnings);
  p = guard_probability(policy, op, p, warnings);
  if (m == 0 || m > n)
    throw qvx_classes::FailClosed(std::string(op),
                                  "requires 1 <= m <= n, got m=" + std::to_string(m) + ", n=" + std::to_string(n));
  // The lists before the nodes: a count beyond memory fails before the store grows.
  std::vector<std::uint64_t> repeated;
  reserve_or_memory_error(repeated, saturating_mul(saturating_mul(2, m), n), "the repeated node list");
  for (std::uint64_t v = 0; v < m; ++v) repeated.push_back(v);
  // marks[v] == source + 1: v is a candidate of `source`; linked[v] == source + 1: v is linked to it.
  std::vector<std::uint64_t> candidate_mark;
  std::vector<std::uint64_t> linked_mark;
  reserve_or_memory_error(candidate_mark, n, "the candidate marks");
  reserve_or_memory_error(linked_mark, n, "the neighbour marks");
  candidate_mark.assign(static_cast<std::size_t>(n), 0);
  linked_mark.assign(static_cast<std::size_t>(n), 0);

  std::vector<std::uint64_t> candidates;
  std::vector<std::uint64_t> queue;
  std::vector<std::uint64_t> triangle;
  qvx::runtime::CpythonSetTable table;
  // The store's rows as they grow: an edge to a node linked already in this round is the one edge
  // the store would skip (the source has no edge from an earlier round). All edges go into the store
  // at the end in one batch, in the order they were made, giving it these rows.
  std::vector<std::vector<std::uint64_t>> rows;
  EdgePairs made;
  reserve_or_memory_error(rows, n, "the working adjacency");
  rows.resize(static_cast<std::size_t>(n));
  reserve_or_memory_error(made, saturating_mul(m, n - m), "the powerlaw cluster edges");
  auto link = [&](std::uint64_t source, std::uint64_t v) {
    if (linked_mark[v] != source + 1) {
      rows[source].push_back(v);
      rows[v].push_back(source);
      made.emplace_back(source, v);
    }
    linked_mark[v] = source + 1;
    repeated.push_back(v);
  };
  runtime::InterruptTicker ticker;
  for (std::uint64_t source = m; source < n; ++source) {
    ticker.advance(m);
    const std::uint64_t mark = source + 1;
    // The repeated list always holds all of 0..m-1, so m distinct candidates exist.
    candidates.clear();
    do {
      const std::uint64_t x = repeated[static_cast<std::size_t>(rng.randbelow(repeated.size()))];
      if (candidate_mark[x] == mark) continue;
      candidate_mark[x] = mark;
      candidates.push_back(x);
    } while (candidates.size() < m);
    table.clear();
    for (std::uint64_t x : candidates) table.add(x);  // a small int hashes to itself
    queue.clear();
    for (std::size_t id : table.iteration_order()) queue.push_back(candidates[id]);
    std::size_t next = 0;

    std::uint64_t target = queue[next++];
    link(source, target);
    std::uint64_t count = 1;
    while (count < m) {
      const double r = rng.random();
      if (r < p) {
        triangle.clear();
        for (const std::uint64_t x : rows[target])
          if (x != source && linked_mark[x] != mark) triangle.push_back(x);
        if (!triangle.empty()) {
          link(source, triangle[static_cast<std::size_t>(rng.randbelow(triangle.size()))]);
          ++count;
          continue;
        }
      }
      if (next == queue.size()) break;
      target = queue[next++];
      link(source, target);
      ++count;
    }
    repeated.insert(repeated.end(), m, source);
  }
  qvx_classes::Graph g = integer_node_graph(policy.mode(), n);
  g.extend_index_edges_unrecorded(made);
  generator_rationale(policy, op, DecisionAction::allow,
                      "generated powerlaw cluster graph with n=" + std::to_string(n) + ", m=" + std::to_string(m) +
                          ", p=" + runtime::float_to_positional(p) + ", seed=" + rng.seed_label(),
                      0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace qvx::gen
