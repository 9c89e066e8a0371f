// Paley, Kneser, circulant, generalized Petersen and chordal cycle graphs.

#include <string>
#include <vector>

#include "generators/named/named_detail.hpp"

namespace qvx::gen::named {

using namespace detail;

namespace {

using U128 = unsigned __int128;

// C(n, k) when it fits 64 bits; each step's product stays exact in 128 bits.
bool binomial(U64 n, U64 k, U64& out) noexcept {
  if (k > n) {
    out = 0;
    return true;
  }
  if (k > n - k) k = n - k;
  U128 c = 1;
  for (U64 i = 1; i <= k; ++i) {
    // c = C(n - k + i - 1, i - 1); c * (n - k + i) / i is C(n - k + i, i), exact.
    const U128 next = c * (n - k + i);
    if (next / (n - k + i) != c) return false;
    c = next / i;
    if (c > ~U64{0}) return false;
  }
  out = static_cast<U64>(c);
  return true;
}

// The k-subsets of 0..n-1 in lexicographic order (a depth-first walk over an explicit stack that
// drops a branch once too few candidates remain), each handed to `emit` as its ascending elements.
template <class Emit>
void each_kneser_subset(U64 n, U64 k, Emit&& emit) {
  std::vector<U64> subset;
  subset.reserve(k);
  U64 next = 0;  // the next candidate for the open position
  for (;;) {
    if (subset.size() == k) {
      emit(subset);
    } else if (n - next >= k - subset.size()) {
      subset.push_back(next++);
      continue;
    }
    // Backtrack: advance the last element, if it leaves room for the rest.
    for (;;) {
      if (subset.empty()) return;
      next = subset.back() + 1;
      subset.pop_back();
      if (n - next >= k - subset.size()) break;
    }
  }
}

}  // namespace

Graph paley_graph_kernel(U64 q) {
  if (q == 0) refuse("q must be >= 1");
  // At most every pair; the exact count waits for the residue table.
  bool ok = true;
  pairs_among(q, ok);
  if (!ok) overflow("edge count", {{"q", q}});
  return build_or_memory_error("the Paley graph", [&] {
    if (!runtime::items_fit(q, 32)) throw std::bad_alloc();
    std::vector<char> square(q, 0);
    for (U64 a = 1; a < q; ++a) square[static_cast<std::size_t>(static_cast<U128>(a) * a % q)] = 1;
    // The exact edge count first (difference d joins q - d pairs), so a graph beyond memory is
    // refused before the quadratic walk starts.
    U64 edges = 0;
    for (U64 d = 1; d < q; ++d)
      if (square[d]) edges += q - d;
    runtime::require_graph_room(q, edges, "the Paley graph");
    Graph g = integer_store(q);
    IndexPairs pairs;
    reserve_items(pairs, edges);
    runtime::InterruptTicker ticker;
    for (U64 i = 0; i < q; ++i) {
      ticker.advance(q - i);
      for (U64 k = i + 1; k < q; ++k)
        if (square[k - i]) pairs.emplace_back(i, k);
    }
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph kneser_graph_kernel(U64 n, U64 k) {
  if (n == 0 || k == 0) refuse("n and k must be >= 1");
  if (k > n) return strict_store();
  U64 count = 0, others = 0, edges = 0;
  bool ok = binomial(n, k, count) && binomial(n - k, k, others);
  if (!ok) overflow("node count", {{"n", n}, {"k", k}});
  // count * others counts each disjoint pair twice.
  const U128 twice = static_cast<U128>(count) * others;
  if (twice / 2 > ~U64{0}) overflow("edge count", {{"n", n}, {"k", k}});
  edges = static_cast<U64>(twice / 2);
  return build_or_memory_error("the Kneser graph", [&] {
    runtime::require_graph_room(count, edges, "the Kneser graph");
    std::vector<std::vector<U64>> subsets;
    subsets.reserve(count);
    std::vector<std::string> names;
    names.reserve(count);
    std::string text;
    each_kneser_subset(n, k, [&](const std::vector<U64>& s) {
      subsets.push_back(s);
      text.clear();
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (i != 0) text += ',';
        text += dec(s[i]);
      }
      // A single element is a decimal name and shows as an int.
      names.push_back(k == 1 ? text : str_key(text));
    });
    Graph g = strict_store();
    for (const std::string& name : names) g.add_node(name, {});
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    reserve_items(pairs, edges);
    auto disjoint = [](const std::vector<U64>& a, const std::vector<U64>& b) {
      for (U64 x : a)
        for (U64 y : b)
          if (x == y) return false;
      return true;
    };
    runtime::InterruptTicker ticker;
    for (std::size_t i = 0; i < subsets.size(); ++i) {
      ticker.advance(subsets.size() - i);
      for (std::size_t j = i + 1; j < subsets.size(); ++j)
        if (disjoint(subsets[i], subsets[j])) pairs.emplace_back(names[i], names[j]);
    }
    g.extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(pairs));
    return g;
  });
}

Graph circulant_graph_kernel(U64 n, std::span<const U64> offsets) {
  if (n == 0) refuse("n must be >= 1");
  bool ok = true;
  const U64 offered = mul(n, offsets.size(), ok);
  if (!ok) overflow("edge count", {{"n", n}});
  return build_or_memory_error("the circulant graph", [&] {
    IndexPairs pairs;
    reserve_pairs(pairs, offered);
    Graph g = integer_store(n);
    for (U64 c = 0; c < n; ++c)
      for (U64 o : offsets) {
        const U64 d = static_cast<U64>((static_cast<U128>(c) + o % n) % n);
        if (d != c) pairs.emplace_back(c, d);
      }
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph generalized_petersen_graph_kernel(U64 n, U64 k) {
  if (n <= 2) refuse("n must be >= 3");
  if (k == 0 || k >= n - n / 2) refuse("k must be 1 <= k < n/2");  // 2k >= n, without doubling k
  bool ok = true;
  const U64 count = mul(n, 2, ok);
  if (!ok) overflow("node count", {{"n", n}, {"k", k}});
  const U64 edges = mul(n, 3, ok);
  if (!ok) overflow("edge count", {{"n", n}, {"k", k}});
  return build_or_memory_error("the generalized Petersen graph", [&] {
    IndexPairs pairs;
    reserve_pairs(pairs, edges);
    Graph g = integer_store(count);
    for (U64 i = 0; i < n; ++i) pairs.emplace_back(i, i + 1 == n ? 0 : i + 1);
    for (U64 j = 0; j < n; ++j) pairs.emplace_back(n + j, n + (j + k) % n);
    for (U64 i = 0; i < n; ++i) pairs.emplace_back(i, n + i);
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph chordal_cycle_graph_kernel(U64 n) {
  if (n == 0) refuse("n must be >= 1");
  bool ok = true;
  mul(n, 2, ok);
  if (!ok) overflow("edge count", {{"n", n}});
  return build_or_memory_error("the chordal cycle graph", [&] {
    Graph g = integer_store(n);
    for (U64 i = 0; i < n; ++i) {
      g.extend_index_edges_unrecorded(i, (i + 1) % n);
      if (n >= 4) g.extend_index_edges_unrecorded(i, (i + 2) % n);
    }
    return g;
  });
}

}  // namespace qvx::gen::named
