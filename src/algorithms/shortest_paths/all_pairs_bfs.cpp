// The unweighted all-pairs searches over one compressed picture of the rows.

#include "algorithms/shortest_paths/all_pairs_bfs.hpp"

#include <limits>

#include "algorithms/shortest_paths/stamped_bfs.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// The records of sources [begin, end) into their slots, with one scratch and one buffer that holds
// a record while it grows (so each record is kept at its exact size).
void lengths_into(const CsrPicture& rows, std::uint64_t n, std::optional<std::uint64_t> cutoff, std::size_t begin,
                  std::size_t end, std::vector<LengthsRecord>& out) {
  // Each call has its own scratch and buffer and writes only the slots of its own range, so calls
  // on disjoint ranges can run side by side.
  StampedBfsScratch sc(n);
  std::vector<HopCount> buffer;
  buffer.reserve(n);
  for (std::size_t s = begin; s != end; ++s) {
    buffer.clear();
    // The source is entered by hand at level 0, so a written record is never empty;
    // all_pairs_bfs_lengths uses this to detect slots that were missed.
    buffer.push_back({static_cast<std::uint32_t>(s), 0});
    detail::stamped_bfs(sc, rows, s, cutoff, [&](std::uint32_t, std::uint32_t v, std::uint64_t level) {
      buffer.push_back({v, static_cast<std::uint32_t>(level)});
    });
    // Copying instead of moving leaves the buffer its capacity for the next source.
    out[s] = LengthsRecord{s, std::vector<HopCount>(buffer.begin(), buffer.end())};
  }
}

// Lets the casts of node indices to 32 bits lose nothing. A count equal to the maximum still
// passes, since the largest index is one less.
void check_index_width(std::uint64_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("node count beyond 32-bit indices");
}

}  // namespace

LengthsRecord stamped_bfs_lengths_from_source(StampedBfsScratch& sc, const CsrPicture& rows, std::uint64_t source,
                                              std::optional<std::uint64_t> cutoff) {
  // The scratch's stamp count stands for the node count here, so the scratch must be sized for
  // these rows.
  check_index_width(sc.stamps.size());
  LengthsRecord out{source, {}};
  out.reached.push_back({static_cast<std::uint32_t>(source), 0});
  detail::stamped_bfs(sc, rows, source, cutoff, [&](std::uint32_t, std::uint32_t v, std::uint64_t level) {
    out.reached.push_back({v, static_cast<std::uint32_t>(level)});
  });
  return out;
}

bool all_pairs_bfs_uses_pool(std::uint64_t n, std::uint64_t entries, std::optional<std::uint64_t> cutoff) {
  if (n < 128 || (cutoff && *cutoff == 0)) return false;
  // The product saturates instead of wrapping, and the test for zero entries comes first to avoid
  // dividing by zero. For example, 512 nodes with 512 entries give 262144 and just reach the pool,
  // while 511 with 512 stay serial.
  const std::uint64_t work = (entries != 0 && n > std::numeric_limits<std::uint64_t>::max() / entries)
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : n * entries;
  return work >= 262144;
}

std::vector<LengthsRecord> all_pairs_bfs_lengths(const CsrPicture& rows, std::uint64_t n,
                                                 std::optional<std::uint64_t> cutoff) {
  check_index_width(n);
  if (rows.offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  // All slots exist before the work is split, so the workers assign by index and the vector never
  // grows under them.
  std::vector<LengthsRecord> out(static_cast<std::size_t>(n));
  if (!all_pairs_bfs_uses_pool(n, rows.targets.size(), cutoff)) {
    lengths_into(rows, n, cutoff, 0, static_cast<std::size_t>(n), out);
  } else {
    detail::split_over_pool(static_cast<std::size_t>(n),
                            [&](std::size_t b, std::size_t e) { lengths_into(rows, n, cutoff, b, e, out); });
    // A default slot has an empty reached list, so a range that the pool skipped is caught here
    // and not returned as a result.
    for (std::size_t s = 0; s < out.size(); ++s)
      if (out[s].reached.empty() || out[s].source != s) qvx::internal_failure("a source's record was not written");
  }
  return out;
}

std::vector<LengthsRecord> all_pairs_shortest_path_length_kernel(const qvx_classes::Graph& g,
                                                                 std::optional<std::uint64_t> cutoff) {
  const CsrPicture p = node_csr_picture(g);
  // The offsets hold one entry more than there are rows, which gives the node count.
  return all_pairs_bfs_lengths(p, p.offsets.size() - 1, cutoff);
}

std::vector<LengthsRecord> all_pairs_shortest_path_length_kernel(const qvx_classes::DiGraph& g,
                                                                 std::optional<std::uint64_t> cutoff) {
  const CsrPicture p = node_csr_picture(g);
  return all_pairs_bfs_lengths(p, p.offsets.size() - 1, cutoff);
}

std::vector<SourceTree> all_pairs_bfs_paths(const CsrPicture& rows, std::uint64_t n,
                                            std::optional<std::uint64_t> cutoff) {
  check_index_width(n);
  std::vector<SourceTree> out;
  out.reserve(static_cast<std::size_t>(n));
  StampedBfsScratch sc(n);
  for (std::uint64_t s = 0; s < n; ++s) {
    SourceTree t{s, {}};
    // Each reported pair is kept as a tree edge from u to the node v reached through it, in search
    // order; the source has no edge of its own.
    detail::stamped_bfs(sc, rows, s, cutoff,
                        [&](std::uint32_t u, std::uint32_t v, std::uint64_t) { t.edges.push_back({u, v}); });
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<AllShortestPathsRecord> all_pairs_all_shortest_paths(const CsrPicture& rows, std::uint64_t n) {
  check_index_width(n);
  if (rows.offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();
  using Paths = std::vector<std::vector<std::uint32_t>>;
  std::vector<AllShortestPathsRecord> out;
  out.reserve(static_cast<std::size_t>(n));
  std::vector<std::uint64_t> dist(n, kUnset);
  std::vector<Paths> paths(n);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  const std::uint64_t m = rows.targets.size();
  for (std::uint64_t s = 0; s < n; ++s) {
    // The queue still lists exactly the nodes the previous source reached, so only those are
    // restored, not all n. It must be cleared after this loop, not before.
    for (const std::uint32_t v : queue) {
      dist[v] = kUnset;
      paths[v].clear();
    }
    queue.clear();
    dist[s] = 0;
    paths[s].push_back({static_cast<std::uint32_t>(s)});
    queue.push_back(static_cast<std::uint32_t>(s));
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint32_t u = queue[head];
      const std::uint64_t b = rows.offsets[u], e = rows.offsets[u + 1];
      // Checked before the row is read, so k stays inside targets.
      if (b > e || e > m) qvx::internal_failure("row offsets out of order");
      for (std::uint64_t k = b; k < e; ++k) {
        const std::uint32_t v = rows.targets[k];
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (dist[v] == kUnset) {
          dist[v] = dist[u] + 1;
          queue.push_back(v);
        } else if (dist[v] != dist[u] + 1) {
          // Only a node exactly one level further takes paths from u. This also skips self-loops,
          // so v differs from u below and paths[u] does not change while it is being read.
          continue;
        }
        // The paths of u are complete by now, as all nodes one level nearer were handled earlier
        // in the queue. With edges 0-1, 0-2, 1-3 and 2-3 from source 0, node 1 gives 3 the path 0,
        // 1, 3, and node 2 then adds 0, 2, 3.
        for (const auto& p : paths[u]) {
          std::vector<std::uint32_t> longer;
          longer.reserve(p.size() + 1);
          longer.assign(p.begin(), p.end());
          longer.push_back(v);
          paths[v].push_back(std::move(longer));
        }
      }
    }
    AllShortestPathsRecord rec{s, {}};
    // The source is always queued, so the subtraction cannot wrap.
    rec.targets.reserve(queue.size() - 1);
    // Starts at 1 to leave out the source; targets come in order of distance. The moved-from lists
    // are cleared before the next source uses them.
    for (std::size_t i = 1; i < queue.size(); ++i) rec.targets.emplace_back(queue[i], std::move(paths[queue[i]]));
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace qvx::algo
