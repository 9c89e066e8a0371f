#pragma once
// The strong-connectivity searches over any row view by dense index (`row(i)` gives a span of dense
// indices): what the Tarjan, completion-order, Kosaraju and component-graph kernels share. A row
// entry at or past n is a corrupt picture.

#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/components/components.hpp"
#include "classes/store_fwd.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::strong_detail {

inline std::uint64_t checked_target(std::uint64_t w, std::uint64_t n) {
  if (w >= n) qvx::internal_failure("index out of bounds");
  return w;
}

// Tarjan's low-link search, roots in dense order, rows in row order. `tree(v, w)` is called for
// every discovery of w from v; `done(members)` for every finished component, members in pop order.
template <class Rows, class Tree, class Done>
void tarjan_search(const Rows& rows, std::uint64_t n, Tree&& tree, Done&& done) {
  constexpr std::uint64_t kUnseen = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> disc(n, kUnseen);
  std::vector<std::uint64_t> low(n, 0);
  std::vector<std::uint8_t> on_stack(n, 0);
  std::vector<std::uint64_t> stack;
  std::vector<std::pair<std::uint64_t, std::size_t>> frames;  // node, next row position
  std::uint64_t counter = 0;
  auto visit = [&](std::uint64_t v) {
    disc[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = 1;
    frames.emplace_back(v, 0);
  };
  for (std::uint64_t root = 0; root < n; ++root) {
    if (disc[root] != kUnseen) continue;
    visit(root);
    while (!frames.empty()) {
      auto& [v, pos] = frames.back();
      const auto row = rows.row(v);
      if (pos < row.size()) {
        const std::uint64_t w = checked_target(static_cast<std::uint64_t>(row[pos++]), n);
        if (disc[w] == kUnseen) {
          const std::uint64_t from = v;
          tree(from, w);
          visit(w);  // invalidates v and pos
        } else if (on_stack[w] != 0 && disc[w] < low[v]) {
          low[v] = disc[w];
        }
        continue;
      }
      const std::uint64_t node = v;
      frames.pop_back();
      if (low[node] == disc[node]) {
        std::size_t at = stack.size();
        do {
          --at;
          on_stack[stack[at]] = 0;
        } while (stack[at] != node);
        // Pop order is from the top of the stack down to the root.
        std::vector<std::uint64_t> members(stack.rbegin(), stack.rend() - static_cast<std::ptrdiff_t>(at));
        stack.resize(at);
        done(std::move(members));
      }
      if (!frames.empty()) {
        const std::uint64_t u = frames.back().first;
        if (low[node] < low[u]) low[u] = low[node];
      }
    }
  }
}

// Sorts each component's members by key bytes, then the components by their smallest key.
void sort_by_keys(Components<std::uint64_t>& comps, const std::vector<std::string_view>& names);

// Whether a stack search from 0 reaches all n >= 1 nodes over `rows`.
template <class Rows>
bool reaches_all(const Rows& rows, std::uint64_t n) {
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> stack{0};
  seen[0] = 1;
  std::uint64_t reached = 1;
  while (!stack.empty()) {
    const std::uint64_t u = stack.back();
    stack.pop_back();
    for (const auto e : rows.row(u)) {
      const std::uint64_t w = checked_target(static_cast<std::uint64_t>(e), n);
      if (seen[w] != 0) continue;
      seen[w] = 1;
      ++reached;
      stack.push_back(w);
    }
  }
  return reached == n;
}

// The completion-order search from the roots in `roots_end` (0..roots_end-1 in order, skipping
// found nodes); `done(component)` returns false to stop the whole search. Each row is read once,
// where the walk left it: a node on the search path keeps its place in its row and its low link in
// its frame (a reached node not yet in a component lowers the link to that node's number, a
// finished child to the child's link), so a finishing node needs no second pass over its row and
// only the numbers are kept by node, a found node's number set to the largest value so that no
// row entry lowers a link to it. Which nodes are roots, and so every component and its member
// order, depends only on the order of descent, which is the row order.
template <class Index, class Rows, class Done>
void preorder_search_as(const Rows& rows, std::uint64_t n, std::uint64_t roots_end, Done&& done) {
  using Entry = std::remove_cvref_t<decltype(*rows.row(0).data())>;
  struct Frame {
    const Entry* next;
    const Entry* end;
    Index node;
    Index low;
  };
  constexpr Index kFound = std::numeric_limits<Index>::max();
  constexpr std::size_t kResumeAhead = 4;
  std::vector<Index> pre(n, 0);
  std::vector<Frame> work;
  std::vector<Index> comp_stack;
  Index counter = 0;
  auto open = [&](std::uint64_t v) {
    pre[v] = ++counter;
    const auto row = rows.row(v);
    work.push_back(Frame{row.data(), row.data() + row.size(), static_cast<Index>(v), counter});
  };
  for (std::uint64_t s = 0; s < roots_end; ++s) {
    if (pre[s] != 0) continue;  // between trees every reached node is in a component
    open(s);
    while (!work.empty()) {
      Frame& top = work.back();
      const Entry* it = top.next;
      const Entry* const end = top.end;
      Index lv = top.low;
      std::uint64_t child = n;
      while (it != end) {
        const std::uint64_t w = checked_target(static_cast<std::uint64_t>(*it++), n);
        const Index pw = pre[w];
        if (pw == 0) {
          child = w;
          break;
        }
        if (pw < lv) lv = pw;
      }
      if (child != n) {
        top.next = it;
        top.low = lv;
        open(child);  // invalidates `top`
        continue;
      }
      const std::uint64_t v = top.node;
      const Index pv = pre[v];
      work.pop_back();
      // Backing out resumes one ancestor after another, each row last read long ago.
      if (work.size() > kResumeAhead) qvx::runtime::detail::prefetch_line(work[work.size() - 1 - kResumeAhead].next);
      if (lv == pv) {
        std::vector<std::uint64_t> comp{v};
        pre[v] = kFound;
        while (!comp_stack.empty() && pre[comp_stack.back()] > pv) {
          const Index k = comp_stack.back();
          comp_stack.pop_back();
          pre[k] = kFound;
          comp.push_back(k);
        }
        if (!done(std::move(comp))) return;
      } else {
        comp_stack.push_back(static_cast<Index>(v));
        // The parent resumes its row after this child: the child's link is the parent's to take.
        Frame& u = work.back();
        if (lv < u.low) u.low = lv;
      }
    }
  }
}

// Node numbers and links in 32 bits while they fit (the numbers the search touches then fit the
// cache better), else in 64.
template <class Rows, class Done>
void preorder_search(const Rows& rows, std::uint64_t n, std::uint64_t roots_end, Done&& done) {
  if (n < std::numeric_limits<std::uint32_t>::max())
    preorder_search_as<std::uint32_t>(rows, n, roots_end, std::forward<Done>(done));
  else
    preorder_search_as<std::uint64_t>(rows, n, roots_end, std::forward<Done>(done));
}

// The components in completion order. A strongly connected graph is one component holding every
// node in dense order (the order its members are always reported in), which the search itself
// tells: a single component has all n members, so no reachability pass runs before it.
template <class Succ>
Components<std::uint64_t> preorder_components(const Succ& succ, std::uint64_t n) {
  Components<std::uint64_t> out;
  if (n == 0) return out;
  preorder_search(succ, n, n, [&](std::vector<std::uint64_t>&& c) {
    out.push_back(std::move(c));
    return true;
  });
  if (out.size() == 1)
    for (std::uint64_t i = 0; i < n; ++i) out[0][i] = i;
  return out;
}

// A set of component pairs (a, b) with a, b < k.
class PairSet {
 public:
  explicit PairSet(std::uint64_t k) : k_(k) {}
  // True when the pair was not in the set.
  bool insert(std::uint64_t a, std::uint64_t b);

 private:
  std::uint64_t k_;
  std::unordered_set<std::uint64_t> packed_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> wide_;  // only when k * k overflows
};

// Tarjan's search over the store's successor rows with its witness; by dense index the number of
// the node's component in completion order (an edge between components always runs from a higher
// number to a lower one). `count` receives the number of components.
std::vector<std::uint64_t> tarjan_completion_numbers(const qvx_classes::DiGraph& g, std::uint64_t& count);

// Component number by dense index for components numbered by position.
std::vector<std::uint64_t> component_numbers(const Components<std::uint64_t>& comps, std::uint64_t n);

// Distinct component pairs (a, b), a != b, over the rows of n nodes, in first-seen order.
template <class Rows>
std::vector<std::pair<std::uint64_t, std::uint64_t>> component_edges(const Rows& rows, std::uint64_t n,
                                                                     const std::vector<std::uint64_t>& comp,
                                                                     std::uint64_t k) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  PairSet seen(k);
  for (std::uint64_t u = 0; u < n; ++u) {
    const std::uint64_t a = comp[u];
    for (const auto e : rows.row(u)) {
      const std::uint64_t b = comp[checked_target(static_cast<std::uint64_t>(e), n)];
      if (a != b && seen.insert(a, b)) out.emplace_back(a, b);
    }
  }
  return out;
}

// Leaving flags by component: set when some edge of a member enters another component (each row is
// read up to its first such edge).
template <class Rows>
std::vector<std::uint8_t> leaving_flags(const Rows& rows, std::uint64_t n, const std::vector<std::uint64_t>& comp,
                                        std::uint64_t k) {
  std::vector<std::uint8_t> leaves(k, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (leaves[comp[i]] != 0) continue;
    for (const auto e : rows.row(i))
      if (comp[checked_target(static_cast<std::uint64_t>(e), n)] != comp[i]) {
        leaves[comp[i]] = 1;
        break;
      }
  }
  return leaves;
}

}  // namespace qvx::algo::strong_detail
