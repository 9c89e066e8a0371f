// Elementary circuits by Johnson's method, one start at a time in node order, each search kept
// inside the start's strong component among the positions from the start on. The searches and the
// component walk use explicit stacks: their depth reaches the node count.

#include <algorithm>
#include <numeric>
#include <string_view>

#include "algorithms/cycles/cycles.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Pos = std::uint32_t;

// Successor lists as one flat buffer, each list ascending.
struct SortedLists {
  std::vector<std::uint64_t> offsets;
  std::vector<Pos> targets;
  std::span<const Pos> list(std::uint64_t v) const {
    return {targets.data() + offsets[v], targets.data() + offsets[v + 1]};
  }
};

SortedLists sorted_successors(const qvx_classes::DiGraph& g, std::uint64_t n) {
  const detail::IndexRows rows(g.node_table(), g.succ_rows());
  SortedLists s;
  s.offsets.assign(n + 1, 0);
  for (std::uint64_t v = 0; v < n; ++v) s.offsets[v + 1] = s.offsets[v] + rows.row(v).size();
  s.targets.resize(s.offsets[n]);
  for (std::uint64_t v = 0; v < n; ++v) {
    const auto row = rows.row(v);
    Pos* out = s.targets.data() + s.offsets[v];
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (row[k] >= n) qvx::internal_failure("index out of bounds");
      out[k] = static_cast<Pos>(row[k]);
    }
    std::sort(out, out + row.size());
  }
  return s;
}

// State reused by every start; per-start membership is by stamp, so nothing is cleared per start.
struct Search {
  explicit Search(std::uint64_t n)
      : index(n, 0), low(n, 0), seen_stamp(n, 0), on_stack(n, 0), comp_begin(n, 0),
        comp_end(n, 0), blocked(n, 0), blockers(n) {}
  // Tarjan.
  std::vector<std::uint64_t> index, low, seen_stamp;
  std::vector<std::uint8_t> on_stack;
  std::vector<Pos> scc_stack;
  std::vector<std::pair<Pos, std::uint64_t>> frames;
  // The start's component and its lists.
  std::vector<Pos> members;
  std::vector<std::uint64_t> comp_begin, comp_end;
  std::vector<Pos> comp_targets;
  // Johnson.
  std::vector<std::uint8_t> blocked;
  std::vector<std::vector<Pos>> blockers;
  std::vector<Pos> path;
  std::vector<Pos> unblock_stack;
  struct Frame {
    Pos v;
    std::uint64_t at;
    bool found;
  };
  std::vector<Frame> circuit_frames;
};

// Tarjan's components from v among the members of `allowed` (stamp `mark`) not yet indexed in this
// pass (index stamp `pass`); every finished component is handed to `done`.
template <class Done>
void tarjan_scc_visit(Pos v, const SortedLists& lists, const std::vector<std::uint64_t>& allowed, std::uint64_t mark,
                      Search& st, std::uint64_t pass, std::uint64_t& counter, Done&& done) {
  auto enter = [&](Pos x) {
    st.seen_stamp[x] = pass;
    st.index[x] = st.low[x] = counter++;
    st.scc_stack.push_back(x);
    st.on_stack[x] = 1;
    st.frames.emplace_back(x, 0);
  };
  st.frames.clear();
  enter(v);
  while (!st.frames.empty()) {
    auto& [x, at] = st.frames.back();
    const auto l = lists.list(x);
    if (at < l.size()) {
      const Pos w = l[at++];
      if (allowed[w] != mark) continue;
      if (st.seen_stamp[w] != pass) {
        enter(w);
      } else if (st.on_stack[w] != 0) {
        st.low[x] = std::min(st.low[x], st.index[w]);
      }
      continue;
    }
    const Pos finished = x;
    st.frames.pop_back();
    if (!st.frames.empty()) {
      const Pos up = st.frames.back().first;
      st.low[up] = std::min(st.low[up], st.low[finished]);
    }
    if (st.low[finished] == st.index[finished]) {
      st.members.clear();
      while (true) {
        const Pos y = st.scc_stack.back();
        st.scc_stack.pop_back();
        st.on_stack[y] = 0;
        st.members.push_back(y);
        if (y == finished) break;
      }
      done(st.members);
    }
  }
}

void johnson_unblock(Pos u, Search& st) {
  st.unblock_stack.assign(1, u);
  st.blocked[u] = 0;
  while (!st.unblock_stack.empty()) {
    const Pos x = st.unblock_stack.back();
    st.unblock_stack.pop_back();
    for (const Pos w : st.blockers[x])
      if (st.blocked[w] != 0) {
        st.blocked[w] = 0;
        st.unblock_stack.push_back(w);
      }
    st.blockers[x].clear();
  }
}

std::span<const Pos> comp_list(const Search& st, Pos v) {
  return {st.comp_targets.data() + st.comp_begin[v], st.comp_targets.data() + st.comp_end[v]};
}

// Johnson's circuit search from s; every circuit found is appended as its path (s first).
bool johnson_circuit(Pos s, Search& st, CycleList& cycles) {
  st.path.assign(1, s);
  st.blocked[s] = 1;
  st.circuit_frames.assign(1, Search::Frame{s, 0, false});
  bool result = false;
  while (!st.circuit_frames.empty()) {
    auto& f = st.circuit_frames.back();
    const auto l = comp_list(st, f.v);
    if (f.at < l.size()) {
      const Pos w = l[f.at++];
      if (w == s) {
        cycles.emplace_back(st.path.begin(), st.path.end());
        f.found = true;
      } else if (st.blocked[w] == 0) {
        st.path.push_back(w);
        st.blocked[w] = 1;
        st.circuit_frames.push_back(Search::Frame{w, 0, false});
      }
      continue;
    }
    const Pos v = f.v;
    const bool found = f.found;
    if (found) {
      johnson_unblock(v, st);
    } else {
      for (const Pos w : l) {
        auto& b = st.blockers[w];
        // A repeat is harmless (unblocking skips what is no longer blocked); skip the usual one.
        if (b.empty() || b.back() != v) b.push_back(v);
      }
    }
    st.path.pop_back();
    st.circuit_frames.pop_back();
    if (st.circuit_frames.empty())
      result = found;
    else if (found)
      st.circuit_frames.back().found = true;
  }
  return result;
}

}  // namespace

CycleList simple_cycles_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  CycleList out;
  if (n == 0) return out;
  const SortedLists lists = sorted_successors(g, n);
  Search st(n);
  // Every circuit lies in one strong component and is found once, from its smallest node s: the
  // strong component of s among the nodes from s on is exactly the component that holds s in the
  // work list below (its nodes other than smaller ones already taken out), so the per-start searches
  // are spared the nodes that can close no circuit through s. The final sort makes the order in
  // which components are taken irrelevant.
  std::vector<std::uint64_t> allowed(n, 0);
  std::uint64_t mark = 1, pass = 0;
  std::vector<std::vector<Pos>> work;
  auto keep_cyclic = [&](const std::vector<Pos>& comp) {
    if (comp.size() >= 2) {
      work.push_back(comp);
      return;
    }
    const auto l = lists.list(comp[0]);
    if (std::binary_search(l.begin(), l.end(), comp[0])) work.push_back(comp);
  };
  auto split = [&](const std::vector<Pos>& nodes) {
    ++pass;
    std::uint64_t counter = 0;
    for (const Pos x : nodes)
      if (st.seen_stamp[x] != pass) tarjan_scc_visit(x, lists, allowed, mark, st, pass, counter, keep_cyclic);
  };
  {
    std::vector<Pos> all(n);
    std::iota(all.begin(), all.end(), Pos{0});
    for (const Pos x : all) allowed[x] = mark;
    split(all);
  }
  while (!work.empty()) {
    std::vector<Pos> comp = std::move(work.back());
    work.pop_back();
    const Pos s = *std::min_element(comp.begin(), comp.end());
    ++mark;
    for (const Pos x : comp) allowed[x] = mark;
    // The component lists: successor lists limited to members, ascending as the lists are.
    st.comp_targets.clear();
    for (const Pos x : comp) {
      st.comp_begin[x] = st.comp_targets.size();
      for (const Pos w : lists.list(x))
        if (allowed[w] == mark) st.comp_targets.push_back(w);
      st.comp_end[x] = st.comp_targets.size();
      st.blocked[x] = 0;
      st.blockers[x].clear();
    }
    johnson_circuit(s, st, out);
    // The rest of the component without s, split into its strong components.
    allowed[s] = 0;
    comp.erase(std::find(comp.begin(), comp.end(), s));
    split(comp);
  }
  if (out.size() >= 2) {
    // Keys are distinct, so comparing their byte ranks compares the key lists.
    const std::vector<std::string_view> names = g.node_table().live_names();
    if (names.size() != n) qvx::internal_failure("live names match the node count");
    std::vector<Pos> by_name(n);
    std::iota(by_name.begin(), by_name.end(), Pos{0});
    std::sort(by_name.begin(), by_name.end(), [&](Pos a, Pos b) { return names[a] < names[b]; });
    std::vector<Pos> rank(n);
    for (std::uint64_t r = 0; r < n; ++r) rank[by_name[r]] = static_cast<Pos>(r);
    std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [&](std::uint64_t x, std::uint64_t y) { return rank[x] < rank[y]; });
    });
  }
  return out;
}

}  // namespace qvx::algo
