// The Stoer-Wagner phase record: a working copy built in the order edges are first met, phases from
// the first copy node, the most tightly connected node taken from a heap whose ties go to the
// earliest push, and the contractions in order. The package's Python layer rebuilds the partition
// from this record, so every order here is part of the result.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/connectivity/cut_sets.hpp"
#include "algorithms/connectivity/cuts.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

struct Entry {
  std::uint32_t to;
  double w;
};

// Min-heap of (value, push counter, node) with each node's current value; decrease-key by a new
// push, the superseded entries skipped when they come up.
class PhaseHeap {
 public:
  explicit PhaseHeap(std::size_t n) : current_(n, 0.0), has_(n, 0) {}

  bool has(std::uint32_t node) const noexcept { return has_[node] != 0; }
  double value(std::uint32_t node) const noexcept { return current_[node]; }

  void insert(std::uint32_t node, double x) {
    if (has_[node] != 0 && x >= current_[node]) return;
    has_[node] = 1;
    current_[node] = x;
    heap_.push_back({x, counter_++, node});
    std::push_heap(heap_.begin(), heap_.end(), after);
  }

  // The smallest entry whose node still holds its value, removed with the node's value.
  std::pair<std::uint32_t, double> valid_pop() {
    for (;;) {
      const Item top = pop();
      if (has_[top.node] != 0 && current_[top.node] == top.value) {
        has_[top.node] = 0;
        return {top.node, top.value};
      }
    }
  }

  // The same left in place.
  std::pair<std::uint32_t, double> valid_min() {
    for (;;) {
      if (heap_.empty()) qvx::internal_failure("stoer_wagner_phases: empty heap on a connected copy");
      const Item& top = heap_.front();
      if (has_[top.node] != 0 && current_[top.node] == top.value) return {top.node, top.value};
      pop();
    }
  }

 private:
  struct Item {
    double value;
    std::uint64_t counter;
    std::uint32_t node;
  };
  static bool after(const Item& x, const Item& y) {
    return std::tie(x.value, x.counter, x.node) > std::tie(y.value, y.counter, y.node);
  }
  Item pop() {
    if (heap_.empty()) qvx::internal_failure("stoer_wagner_phases: empty heap on a connected copy");
    std::pop_heap(heap_.begin(), heap_.end(), after);
    const Item top = heap_.back();
    heap_.pop_back();
    return top;
  }

  std::vector<Item> heap_;
  std::vector<double> current_;
  std::vector<std::uint8_t> has_;
  std::uint64_t counter_ = 0;
};

// The attribute's number as it is (negatives and infinities kept), 1.0 when absent; none for a value
// that is no number and for NaN.
std::optional<double> phase_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  const qvx::runtime::CgseValue* v = attrs != nullptr ? attrs->get(weight) : nullptr;
  if (v == nullptr) return 1.0;
  const std::optional<double> x = qvx::runtime::number_of_value(*v);
  if (!x || std::isnan(*x)) return std::nullopt;
  return x;
}

bool copy_connected(const std::vector<std::vector<Entry>>& lists) {
  std::vector<std::uint8_t> seen(lists.size(), 0);
  std::vector<std::uint32_t> queue{0};
  seen[0] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const Entry& e : lists[queue[head]])
      if (seen[e.to] == 0) {
        seen[e.to] = 1;
        queue.push_back(e.to);
      }
  return queue.size() == lists.size();
}

struct CopyEdge {
  std::uint64_t k, m;
  double w;
};

}  // namespace

std::optional<double> stoer_wagner_phase_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  return phase_weight(attrs, weight);
}

StoerWagnerPhasesResult stoer_wagner_phases_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows = detail::out_rows(g);
  // Each pair is met first in the row of its lower node, in node order then row order; every weight
  // is read before any is judged.
  std::vector<CopyEdge> met;
  for (std::uint64_t k = 0; k < n; ++k)
    for (const std::uint64_t m : rows.row(k)) {
      if (m <= k) continue;
      const std::optional<double> w = phase_weight(g.edge_attrs_at_positions(k, m), weight);
      if (!w) return UnusableCutWeight{k, m};
      met.push_back({k, m, *w});
    }
  for (const CopyEdge& e : met)
    if (e.w < 0.0) return PhasesFailure::Negative;

  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  StoerWagnerPhases out;
  std::vector<std::uint32_t> copy_of(n, kNone);
  std::vector<std::vector<Entry>> lists;
  auto copy_index = [&](std::uint64_t node, std::optional<std::uint64_t> row) {
    if (copy_of[node] == kNone) {
      copy_of[node] = static_cast<std::uint32_t>(out.copy_nodes.size());
      out.copy_nodes.push_back({node, row});
      lists.emplace_back();
    }
    return copy_of[node];
  };
  for (const CopyEdge& e : met) {
    const std::uint32_t ck = copy_index(e.k, std::nullopt);
    const std::uint32_t cm = copy_index(e.m, e.k);
    lists[ck].push_back({cm, e.w});
    lists[cm].push_back({ck, e.w});
  }
  const std::size_t copies = lists.size();
  if (copies < 2) return PhasesFailure::TooSmall;
  if (!copy_connected(lists)) return PhasesFailure::Disconnected;

  std::vector<std::uint8_t> active(copies, 1), in_a(copies, 0);
  std::vector<std::uint32_t> pos(copies, kNone);
  out.cut_value = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < copies; ++i) {
    const auto start = static_cast<std::uint32_t>(std::find(active.begin(), active.end(), 1) - active.begin());
    std::fill(in_a.begin(), in_a.end(), 0);
    in_a[start] = 1;
    PhaseHeap heap(copies);
    for (const Entry& e : lists[start]) heap.insert(e.to, -e.w);
    std::uint32_t u = start;
    for (std::size_t step = 0; step + i + 2 < copies; ++step) {
      u = heap.valid_pop().first;
      in_a[u] = 1;
      for (const Entry& e : lists[u]) {
        if (in_a[e.to] != 0) continue;
        const double c = heap.has(e.to) ? heap.value(e.to) : 0.0;
        heap.insert(e.to, c - e.w);
      }
    }
    const auto [v, value] = heap.valid_min();
    const double w = -value;
    if (out.cut_value > w) out.best_phase = i;
    out.cut_value = std::min(w, out.cut_value);
    out.contractions.emplace_back(u, v);

    // v into u: a neighbour both share takes the sum on its first entry each way, a new one is
    // appended; v leaves every list, the others keeping their order.
    std::vector<Entry>& row_u = lists[u];
    for (std::size_t j = 0; j < row_u.size(); ++j)
      if (pos[row_u[j].to] == kNone) pos[row_u[j].to] = static_cast<std::uint32_t>(j);
    for (const Entry& e : lists[v]) {
      if (e.to == u) continue;
      if (pos[e.to] != kNone) {
        row_u[pos[e.to]].w += e.w;
        for (Entry& back : lists[e.to])
          if (back.to == u) {
            back.w += e.w;
            break;
          }
      } else {
        pos[e.to] = static_cast<std::uint32_t>(row_u.size());
        row_u.push_back({e.to, e.w});
        lists[e.to].push_back({u, e.w});
      }
    }
    for (const Entry& e : row_u) pos[e.to] = kNone;
    for (const Entry& e : lists[v])
      std::erase_if(lists[e.to], [v = v](const Entry& x) { return x.to == v; });
    lists[v].clear();
    active[v] = 0;
  }
  return out;
}

}  // namespace qvx::algo
