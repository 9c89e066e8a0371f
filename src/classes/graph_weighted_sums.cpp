// Stored weights as summation terms and the two timing instruments of the weighted size walk.

#include "classes/graph_weighted_sums.hpp"

#include <cmath>

#include "classes/detail/simple_store_rules.hpp"

namespace qvx_classes {

// Turns one stored edge weight into a summation term, folds a column of terms into a graph's
// weighted size, and times the row walk with part of its work left out. The two-level size goes
// through the degrees of the live nodes, so an edge's term enters twice before the halving; the
// exact integer size reads the column alone, once per edge. In both, one refused term empties the
// whole result.
std::optional<SumValue> stored_weight_term(const qvx::runtime::AttrMap& attrs, std::string_view attr,
                                           AcceptedWeights accept) noexcept {
  const qvx::runtime::CgseValue* w = attrs.get(attr);
  if (w == nullptr) {
    if (accept == AcceptedWeights::Floats) return std::nullopt;
    return SumValue::of_int(1);
  }
  if (w->is_int() && accept != AcceptedWeights::Floats) return SumValue::of_int(w->as_int());
  if (w->is_float() && accept != AcceptedWeights::Ints) return SumValue::of_float(w->as_float());
  return std::nullopt;
}

std::optional<double> weighted_size_two_level(const Graph& g, SumRule rule, const TermColumn& column) {
  // A lone edge of weight 3 between two nodes gives degrees 3 and 3, total 6, and so 3.0.
  return halved_degree_sum(rule, [&](auto&& sink) { return for_each_weighted_degree(g, rule, column, sink); });
}

std::optional<__int128> weighted_size_exact_int(const TermColumn& column) {
  __int128 total = 0;
  for (std::size_t pos = 0; pos < column.size(); ++pos) {
    const std::optional<SumValue> t = column.at(pos);
    // The test order matters: the term must exist before its kind is read, and be an int before
    // `i` is used.
    if (!t || t->is_float || __builtin_add_overflow(total, t->i, &total)) return std::nullopt;
  }
  return total;
}

namespace {

// One Neumaier step; the instruments' own, independent of the interpreter's rule.
void compensated_step(double& f, double& c, double x) noexcept {
  const double t = f + x;
  // Subtracting from the larger operand recovers what rounding dropped: f = 1e16 and x = 1 give t
  // = 1e16, and c gains 1.
  if (std::fabs(f) >= std::fabs(x))
    c += (f - t) + x;
  else
    c += (x - t) + f;
  f = t;
}

}  // namespace

double probe_size_no_lookup(const Graph& g) {
  const WeightedRowWalk walk(g);
  const NodeTable& nodes = g.node_table();
  const std::vector<std::uint64_t> dense = detail::dense_positions(nodes);
  // Stays false until the first non-empty row, so empty rows before it cost no summation step,
  // while later ones add 0.0.
  bool outer_float = false;
  double of = 0.0, oc = 0.0;
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    bool any = false;
    double f = 0.0, c = 0.0, self_loop = 0.0;
    bool has_self_loop = false;
    walk.each_entry(s, [&](std::uint64_t t, std::size_t) {
      const double x = static_cast<double>(dense[t]) + 0.5;
      if (any) {
        compensated_step(f, c, x);
      } else {
        f = 0.0 + x;
        any = true;
      }
      if (t == s) {
        self_loop = x;
        has_self_loop = true;
      }
      return true;
    });
    if (!any) {
      if (outer_float) compensated_step(of, oc, 0.0);
      continue;
    }
    // The correction is folded in before the self-loop's second share, which is a plain addition.
    double total = f + c;
    if (has_self_loop) total += self_loop;
    if (outer_float) {
      compensated_step(of, oc, total);
    } else {
      of = total;
      outer_float = true;
    }
  }
  return outer_float ? (of + oc) * 0.5 : 0.0;
}

std::optional<double> probe_size_no_compensation(const Graph& g, std::string_view attr) {
  const NodeTable& nodes = g.node_table();
  const std::vector<Row>& rows = g.adj_indices();
  double outer = 0.0;
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    double total = 0.0, self_loop = 0.0;
    bool has_self_loop = false;
    for (std::uint64_t t : rows[s]) {
      // Stays 1.0 when the edge lookup finds no position, the same as for a missing attribute.
      double x = 1.0;
      if (auto pos = g.edge_position_slots(s, t)) {
        const qvx::runtime::CgseValue* w = g.edge_store().at_position(*pos).second.get(attr);
        if (w == nullptr)
          x = 1.0;
        else if (w->is_int())
          x = static_cast<double>(w->as_int());
        else if (w->is_float())
          x = w->as_float();
        else
          return std::nullopt;
      }
      total += x;
      if (t == s) {
        self_loop = x;
        has_self_loop = true;
      }
    }
    if (has_self_loop) total += self_loop;
    outer += total;
  }
  return outer * 0.5;
}

}  // namespace qvx_classes
