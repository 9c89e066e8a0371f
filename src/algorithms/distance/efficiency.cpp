/*
 * Averages 1/d over hop distances for a whole graph and for the neighbourhoods of its nodes. The
 * global measure turns each source's search into a histogram of integer counts, perhaps on the
 * pool, and only then adds the fractions in source order. The local measure runs its own searches
 * on the calling thread, each confined to one node's neighbours, over arrays shared by all
 * searches.
 */
#include "algorithms/distance/efficiency.hpp"

#include <algorithm>
#include <string_view>

#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "algorithms/shortest_paths/stamped_bfs.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

LevelHistogram efficiency_level_histogram(StampedBfsScratch& scratch, const CsrPicture& rows, std::uint64_t source) {
  LevelHistogram h;
  // The source is entered by hand; the callback adds the nodes found later. From the hub of a star
  // with three leaves the levels become {1, 3}, from a leaf {1, 1, 2}.
  h.levels.push_back(1);
  detail::stamped_bfs(scratch, rows, source, kNoCutoff, [&](std::uint32_t, std::uint32_t, std::uint64_t level) {
    if (level >= h.levels.size()) h.levels.resize(level + 1, 0);
    ++h.levels[level];
  });
  for (std::uint64_t d = 1; d < h.levels.size(); ++d) h.widest_level = std::max(h.widest_level, h.levels[d]);
  return h;
}

bool global_efficiency_uses_pool(std::uint64_t n, std::uint64_t entries) noexcept {
  if (n < 128) return false;
  std::uint64_t work = 0;
  // A product too large for 64 bits is certainly past the threshold. With n = 128 the pool starts
  // at 2048 entries, since 128 * 2048 = 262144.
  if (__builtin_mul_overflow(n, entries, &work)) return true;
  return work >= 262144;
}

KernelOutput<double> global_efficiency_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  // Without a pair of nodes the divisor n * (n - 1) below would be 0.
  if (n <= 1) return KernelOutput<double>{0.0, "global_efficiency", "O(|V| * (|V| + |E|))", n, 0, 0};
  const CsrPicture rows = node_csr_picture(g);
  const std::uint64_t entries = rows.targets.size();
  const std::vector<LevelHistogram> hist = collect_indexed<LevelHistogram>(
      n, global_efficiency_uses_pool(n, entries), [&] { return StampedBfsScratch(n); },
      [&](StampedBfsScratch& sc, std::size_t s) { return efficiency_level_histogram(sc, rows, s); });
  double h = 0.0;
  std::uint64_t widest = 0;
  for (const LevelHistogram& one : hist) {
    for (std::uint64_t d = 1; d < one.levels.size(); ++d) {
      const double w = 1.0 / static_cast<double>(d);
      // Multiplying w by the count would round differently: adding 0.1 ten times from zero gives
      // 0.9999999999999999, not 1.
      for (std::uint64_t k = 0; k < one.levels[d]; ++k) h = h + w;  // one addition per node, as a sum of 1/d
    }
    widest = std::max(widest, one.widest_level);
  }
  // A path of three nodes sums to 1.5 + 2 + 1.5 = 5 over 6 ordered pairs, about 0.833.
  const double value = h / static_cast<double>(n * (n - 1));
  return KernelOutput<double>{value, "global_efficiency", "O(|V| * (|V| + |E|))", n, 0, widest};
}

KernelOutput<double> local_efficiency_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  KernelOutput<double> out{0.0, "local_efficiency", "O(|V| * d_max * (d_max + |E_sub|))", n, 0, 0};
  if (n == 0) return out;
  const std::vector<std::string_view> names = g.node_table().live_names();
  if (names.size() != n) qvx::internal_failure("the live names are the live nodes");
  const CsrPicture rows = node_csr_picture(g);
  std::vector<std::vector<std::uint32_t>> nbrs(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    nbrs[j].assign(rows.targets.begin() + static_cast<std::ptrdiff_t>(rows.offsets[j]),
                   rows.targets.begin() + static_cast<std::ptrdiff_t>(rows.offsets[j + 1]));
    // The comparator below indexes names with these values, so the range check has to come before
    // the sort.
    for (const std::uint32_t v : nbrs[j])
      if (v >= n) qvx::internal_failure("index out of bounds");
    // char_traits<char> compares bytes as unsigned, a proper prefix first.
    std::sort(nbrs[j].begin(), nbrs[j].end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  }
  std::vector<std::uint8_t> inside(n, 0);
  // k grows with every search and is never reset, so old marks cannot match and need no clearing;
  // dist[y] means something only while mark[y] == k.
  std::vector<std::uint64_t> mark(n, 0), dist(n, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  std::uint64_t k = 0, examined = 0, widest = 0;
  double total = 0.0;
  for (std::uint64_t j = 0; j < n; ++j) {
    const std::uint64_t deg = nbrs[j].size();
    // Such a node adds 0 but still counts in the final division by n; deg * (deg - 1) would be 0
    // here.
    if (deg < 2) continue;
    for (const std::uint32_t v : nbrs[j]) inside[v] = 1;
    double node_sum = 0.0;
    for (const std::uint32_t s : nbrs[j]) {
      mark[s] = ++k;
      dist[s] = 0;
      queue.clear();
      queue.push_back(s);
      // The queue doubles as the visit list: nodes leave it in the order they were reached.
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t x = queue[head];
        examined += nbrs[x].size();
        for (const std::uint32_t y : nbrs[x]) {
          // Only neighbours of j are entered, so a route that leaves the set does not shorten a
          // distance.
          if (!inside[y] || mark[y] == k) continue;
          mark[y] = k;
          dist[y] = dist[x] + 1;
          queue.push_back(y);
          widest = std::max<std::uint64_t>(widest, queue.size() - head - 1);
        }
      }
      // Entry 0 is the source, whose distance 0 must not be a divisor. Unreached neighbours are
      // not in the queue and so add nothing.
      for (std::size_t i = 1; i < queue.size(); ++i) node_sum = node_sum + 1.0 / static_cast<double>(dist[queue[i]]);
    }
    for (const std::uint32_t v : nbrs[j]) inside[v] = 0;
    // Three neighbours with a single edge among them give (1 + 1 + 0) / 6, about 0.333.
    total = total + node_sum / static_cast<double>(deg * (deg - 1));
  }
  out.value = total / static_cast<double>(n);
  out.edges_scanned = examined;
  out.queue_peak = widest;
  return out;
}

}  // namespace qvx::algo
