// The scale-free multidigraph: three preferential-attachment moves grow a copy of the initial graph
// (or the three-cycle) edge by edge through the store's own add_edge.

#include <cmath>
#include <string>
#include <unordered_map>

#include "generators/growth_models.hpp"
#include "runtime/float_text.hpp"

namespace qvx::gen {

namespace {

constexpr std::string_view kOp = "scale_free_graph";
constexpr std::uint64_t kScaleFreeLimit = 20000;

[[noreturn]] void refuse(std::string reason) { throw qvx_classes::FailClosed(std::string(kOp), std::move(reason)); }

// A node the kernel may choose: an optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> node_number(std::string_view t) noexcept {
  // A single leading plus is dropped, so "+5" gives 5, while "+", "-5" and the empty string give
  // no number.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checked arithmetic stops a long name from wrapping onto a small number: 18446744073709551615
    // is accepted, 18446744073709551616 is not.
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

// A node stands in out and in once per edge leaving or entering it, so a uniform pick from either
// list is already weighted by degree.
struct Lists {
  std::vector<std::uint64_t> nodes, out, in;
};

// The numbered nodes in node order, each repeated once per outgoing (incoming) keyed edge.
Lists lists_of(const qvx_classes::MultiDiGraph& g) {
  std::unordered_map<std::string_view, std::pair<std::uint64_t, std::uint64_t>> degree;
  for (const auto& e : g.edges_ordered()) {
    ++degree[e.u].first;
    ++degree[e.v].second;
  }
  Lists l;
  for (std::string_view name : g.nodes_ordered()) {
    const auto v = node_number(name);
    // Nodes without a number stay in the graph with their edges but enter no list, so no move can
    // pick them.
    if (!v) continue;
    l.nodes.push_back(*v);
    if (auto it = degree.find(name); it != degree.end()) {
      l.out.insert(l.out.end(), it->second.first, *v);
      l.in.insert(l.in.end(), it->second.second, *v);
    }
  }
  return l;
}

// Picks a node with weight degree + delta by mixing two uniform picks. With 5 nodes, delta 0.2 and
// 4 candidates, b is 1 and p is 0.2; a node listed twice among the candidates gets 0.2/5 + 0.8*2/4
// = 0.44, which is (2 + 0.2)/(4 + 1).
std::uint64_t choose(const std::vector<std::uint64_t>& candidates, const std::vector<std::uint64_t>& nodes,
                     double delta, PythonRandom& rng) {
  if (delta > 0.0) {
    const double b = static_cast<double>(nodes.size()) * delta;
    const double p = b / (b + static_cast<double>(candidates.size()));
    // With no nodes and no candidates p is NaN, the comparison fails and control falls through to
    // the refusal below. A delta of 0 skips this draw altogether, which changes how much of the
    // random stream is used.
    if (rng.random() < p) return nodes[static_cast<std::size_t>(rng.randbelow(nodes.size()))];
  }
  if (!candidates.empty()) return candidates[static_cast<std::size_t>(rng.randbelow(candidates.size()))];
  // Only an initial graph without a numbered node gets here, on a first move that needs an old node.
  if (nodes.empty()) refuse("no node named by a number to choose from");
  return nodes[static_cast<std::size_t>(rng.randbelow(nodes.size()))];
}

// The number the next new node gets, refusing once 2^64 - 1 has been given out.
class Cursor {
 public:
  // Numbering continues above the highest number present and leaves gaps unfilled: nodes 0, 1 and
  // 7 give 8 next. Without numbered nodes it starts at 0.
  explicit Cursor(const std::vector<std::uint64_t>& nodes) {
    if (nodes.empty()) return;
    std::uint64_t top = 0;
    for (const std::uint64_t v : nodes) top = std::max(top, v);
    if (top == ~std::uint64_t{0})
      spent_ = true;
    else
      next_ = top + 1;
  }
  std::uint64_t take() {
    if (spent_) refuse("no node number is left: 18446744073709551615 is taken");
    const std::uint64_t v = next_;
    // The top value is tested before the increment, so it is handed out once and next_ never wraps
    // back to 0.
    if (v == ~std::uint64_t{0})
      spent_ = true;
    else
      ++next_;
    return v;
  }

 private:
  std::uint64_t next_ = 0;
  bool spent_ = false;
};

std::string real(double v) { return runtime::float_to_positional(v); }

// The comparisons are negated so that NaN is refused too. The sum may miss 1 by up to 0.000001 to
// allow for rounding.
void check_params(const ScaleFreeParams& p) {
  if (!(p.alpha > 0.0)) refuse("alpha must be > 0");
  if (!(p.beta > 0.0)) refuse("beta must be > 0");
  if (!(p.gamma > 0.0)) refuse("gamma must be > 0");
  if (!(p.delta_in >= 0.0)) refuse("delta_in must be >= 0");
  if (!(p.delta_out >= 0.0)) refuse("delta_out must be >= 0");
  const double s = (p.alpha + p.beta) + p.gamma;
  if (std::fabs(s - 1.0) > 0.000001) refuse("alpha + beta + gamma must = 1.0, got " + real(s));
}

// A store failure is raised again through refuse, so it carries this generator's operation name.
void add_edge(qvx_classes::MultiDiGraph& g, std::uint64_t v, std::uint64_t w) {
  try {
    g.add_edge(std::to_string(v), std::to_string(w), std::nullopt, {});
  } catch (const qvx_classes::FailClosed& e) {
    refuse(e.what());
  }
}

}  // namespace

GeneratorReport<qvx_classes::MultiDiGraph> scale_free_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                  std::optional<qvx_classes::MultiDiGraph> initial,
                                                                  PythonRandom& rng, const ScaleFreeParams& params) {
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, kOp, n, kScaleFreeLimit, warnings);
  check_params(params);
  qvx_classes::MultiDiGraph g = initial ? std::move(*initial) : qvx_classes::MultiDiGraph(policy.mode());
  if (!initial) {
    add_edge(g, 0, 1);
    add_edge(g, 1, 2);
    add_edge(g, 2, 0);
  }
  // The result has at least three nodes even for a smaller n, and an initial graph already at the
  // bound is returned without a draw.
  const std::uint64_t bound = std::max<std::uint64_t>(n, 3);
  // Each step adds one edge and at most one node: the size is known before the walk starts.
  const std::uint64_t have = g.node_count();
  runtime::require_graph_room(bound, bound > have ? bound - have : 0, "the scale-free graph");
  // Each missing node needs at least one step, and each step appends one 64-bit entry to both out
  // and in.
  if (bound > have && !runtime::items_fit(bound - have, 2 * sizeof(std::uint64_t)))
    qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to build the scale-free graph");
  Lists l = lists_of(g);
  Cursor cursor(l.nodes);
  runtime::InterruptTicker ticker;
  const double alpha_beta = params.alpha + params.beta;
  // The middle move adds an edge but no node, so the loop can run more often than there are nodes
  // missing.
  while (g.node_count() < bound) {
    ticker.tick();
    const double r = rng.random();
    std::uint64_t v, w;
    if (r < params.alpha) {
      v = cursor.take();
      // The new node is listed before the target is chosen, so with delta_in above 0 it can be its
      // own target. The last move chooses first and takes the number afterwards, so there the new
      // node cannot be picked.
      l.nodes.push_back(v);
      w = choose(l.in, l.nodes, params.delta_in, rng);
    } else if (r < alpha_beta) {
      v = choose(l.out, l.nodes, params.delta_out, rng);
      w = choose(l.in, l.nodes, params.delta_in, rng);
    } else {
      // The last move takes whatever alpha and beta leave: with 0.41 and 0.54, a draw of 0.5 lands
      // in the middle move and 0.97 here.
      v = choose(l.out, l.nodes, params.delta_out, rng);
      w = cursor.take();
      l.nodes.push_back(w);
    }
    add_edge(g, v, w);
    // The ends are listed only after both choices, so an edge adds weight from the next step on.
    l.out.push_back(v);
    l.in.push_back(w);
  }
  generator_rationale(policy, kOp, DecisionAction::allow,
                      "generated scale_free_graph: n=" + std::to_string(n) + ", α=" + real(params.alpha) +
                          ", β=" + real(params.beta) + ", γ=" + real(params.gamma) +
                          ", δ_in=" + real(params.delta_in) + ", δ_out=" + real(params.delta_out) +
                          ", seed=" + rng.seed_label(),
                      0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace qvx::gen
