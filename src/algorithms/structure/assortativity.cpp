// Assortativity coefficients. Every sum runs in a fixed order from a fixed start, each product and
// square as written (the build never fuses them), so a coefficient is the same to the last bit on
// every run. The attribute and numeric matrices are kept as sparse rows: each dense sum is
// reproduced by its nonzero terms in the same order, a zero term changing nothing but the sign of
// an all-zero sum.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "algorithms/structure/cell_walk.hpp"
#include "algorithms/structure/detail.hpp"
#include "algorithms/structure/distinct_bits.hpp"
#include "algorithms/structure/mixing.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/pool_split.hpp"

namespace qvx::algo {

namespace {

using structure_detail::loop_twice_degrees;
using structure_detail::pred_of;
using structure_detail::row_of;
using structure_detail::succ_of;
using qvx::runtime::detail::prefetch_line;

// Keyed rows lie scattered in blocks of their own, each a few lines long: a pass over many rows
// loads a row this many rows ahead, the whole row (up to four lines), so that its lines' misses
// overlap. A graph just built holds its rows outside the core's caches even when they would fit the
// last-level cache, and a row's later lines miss as often as its first; only rows that all fit
// the core's own caches take the first line alone, as the rest hits and the hints would only
// cost their issue. (Eight lines did no better than four on a graph past the last-level cache.)
constexpr std::uint64_t kKeyedRowsAhead = 8;
constexpr std::uint64_t kWholeRowArcs = std::uint64_t{1} << 12;
constexpr int keyed_row_lines(std::uint64_t arcs) noexcept { return arcs > kWholeRowArcs ? 4 : 1; }
template <class Row>
void prefetch_keyed_row(const Row& row, int lines) noexcept {
  const char* at = reinterpret_cast<const char*>(row.begin());
  const char* const end = reinterpret_cast<const char*>(row.end());
  for (int line = 0; line < lines && at < end; ++line, at += 64) prefetch_line(at);
}

// Row-major sparse rows of a k x k matrix, each row ascending by column.
using SparseRows = std::vector<std::vector<std::pair<std::uint64_t, double>>>;

// The attribute coefficient of M (its rows by value number, any order within a row): the trace
// and the square in ascending numbers.
double attribute_of_matrix(SparseRows& m);

void sort_rows(SparseRows& rows) {
  for (auto& r : rows) std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The sum of a row from -0.0 in column order over all k columns: its nonzero entries, +0.0 when it
// has none and k > 0.
double dense_row_sum(const std::vector<std::pair<std::uint64_t, double>>& row) {
  double s = -0.0;
  for (const auto& [c, v] : row) s += v;
  return row.empty() ? 0.0 : s;
}

}  // namespace

namespace {

// degree_assortativity's sums over rows without holes, each edge once with one sample pair: the
// same additions in the same order, without the branch that random rows mispredict. A row's
// entries at or past its node are first copied together (every entry stored, the cursor moved by
// 0 or 1), then summed in row order.
void degree_sums_densely(const qvx_classes::Graph& g, double& s, double& p, double& q, std::uint64_t& edges) {
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  const std::uint64_t n = rows.size();
  // Degrees in four bytes (a node's degree is at most n, below 2^32), so the scattered reads of
  // the walk stay in cache; each read back as the double it stands for.
  std::vector<std::uint32_t> d(n);
  std::size_t widest = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The row length, and one more for a self-loop (which stands once in its row).
    std::uint64_t loops = 0;
    for (const qvx_classes::RowEntry t : rows[i]) loops += t == i ? 1 : 0;
    d[i] = static_cast<std::uint32_t>(rows[i].size() + (loops != 0 ? 1 : 0));
    widest = std::max<std::size_t>(widest, rows[i].size());
  }
  std::vector<double> ahead(widest);
  constexpr std::uint64_t kAhead = 6;  // rows' own blocks, asked for a few rows ahead
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k + kAhead < n) {
      const char* next = reinterpret_cast<const char*>(rows[k + kAhead].data());
      prefetch_line(next);
      prefetch_line(next + 64);
    }
    const double f = static_cast<double>(d[k]);
    std::size_t c = 0;
    for (const qvx_classes::RowEntry t : rows[k]) {
      if (t >= n) qvx::internal_failure("index out of bounds");
      ahead[c] = static_cast<double>(d[t]);
      c += t >= k ? 1 : 0;
    }
    for (std::size_t e = 0; e < c; ++e) {
      const double h = ahead[e];
      s += f + h;
      p += (f * h) + (f * h);
      q += (h * h) + (f * f);
    }
    edges += c;
  }
}

// degree_assortativity's three sums in integers. Every term the walks add is an integer (degrees,
// their products and squares), so while each total stays at or below 2^53 every double addition
// of the walk is exact, and the totals in any order are the walk's bits: s is the sum of the
// squared degrees and q of the cubed ones (each node meets its degree once per edge end), p the
// sum over the edge ends of the product of both degrees (a self-loop's twice). The rows are then
// summed in any split over the pool. Each parallel edge is one edge (the laid counts, if given; a
// self-loop once in its row, its degree twice). False past the bound: the double walk then runs.
struct ExactDegreeSums {
  double s = 0.0, p = 0.0, q = 0.0;
  std::uint64_t edges = 0;
};

struct DegreeEnds {
  unsigned __int128 ends = 0;      // over the rows, the degree times its neighbours' (a self-loop left out)
  unsigned __int128 squares = 0;   // the rows' degrees squared
  unsigned __int128 cubes = 0;     // and cubed
  std::uint64_t degrees = 0;       // their sum
  std::uint64_t loops = 0;         // self-loop entries met, each by its count
  // One row: its degree, the sum of its neighbours' degrees by count with the self-loop left out,
  // and its self-loop entries by count.
  void add_row(std::uint64_t degree, std::uint64_t others, std::uint64_t own) {
    const unsigned __int128 x = degree;
    ends += x * others;
    squares += x * x;
    cubes += x * x * x;
    degrees += degree;
    loops += own;
  }
  void add(const DegreeEnds& o) {
    ends += o.ends;
    squares += o.squares;
    cubes += o.cubes;
    degrees += o.degrees;
    loops += o.loops;
  }
};

// exact_degree_sums' walk over rows [from, to): each entry's count (one without `laid`) times its
// neighbour's degree, branch-free; the degrees are read through a pointer of their own so that no
// store of the walk may alias them.
template <bool kCounted>
DegreeEnds degree_ends_walk(const std::vector<qvx_classes::Row>& rows, const std::uint32_t* d,
                            const RowCounts* laid, std::uint64_t from, std::uint64_t to) {
  DegreeEnds sums;
  const std::uint64_t n = rows.size();
  constexpr std::uint64_t kAhead = 6;  // rows' own blocks, asked for a few rows ahead
  for (std::uint64_t u = from; u < to; ++u) {
    if (u + kAhead < to) {
      const char* next = reinterpret_cast<const char*>(rows[u + kAhead].data());
      prefetch_line(next);
      prefetch_line(next + 64);
    }
    std::uint64_t others = 0, own = 0;
    const qvx_classes::RowEntry* t = rows[u].data();
    const qvx_classes::RowEntry* const end = t + rows[u].size();
    const std::uint32_t* c = kCounted ? laid->row(u) : nullptr;
    for (; t != end; ++t) {
      const std::uint64_t j = *t;
      if (j >= n) qvx::internal_failure("index out of bounds");
      const std::uint64_t apart = j != u ? 1 : 0;
      if constexpr (kCounted) {
        // The self-loop's share is taken back after the row: one product less per entry.
        const std::uint64_t times = *c++;
        others += times * d[j];
        own += (1 - apart) * times;
      } else {
        others += apart * d[j];
        own += 1 - apart;
      }
    }
    if constexpr (kCounted) others -= own * d[u];
    sums.add_row(d[u], others, own);
  }
  return sums;
}

// The widest degree of a run of rows.
struct WidestDegree {
  std::uint64_t most = 0;
  void add(const WidestDegree& o) { most = std::max(most, o.most); }
};

// f(from, to) over [0, n) in sixteen fixed chunks, on the pool for graphs of many entries; the
// chunks' results are integers, joined in any order.
template <class Sums, class F>
Sums over_row_chunks(std::uint64_t n, std::uint64_t entries, F&& f) {
  constexpr std::uint64_t kParallelEntries = 1u << 16, kChunks = 16;
  if (entries < kParallelEntries) return f(std::uint64_t{0}, n);
  Sums all;
  std::mutex merge;
  const std::uint64_t size = (n + kChunks - 1) / kChunks;
  qvx::runtime::split_over_pool(kChunks, [&](std::size_t b, std::size_t e) {
    Sums mine;
    for (std::size_t k = b; k < e; ++k) mine.add(f(std::min(n, k * size), std::min(n, (k + 1) * size)));
    std::lock_guard<std::mutex> held(merge);
    all.add(mine);
  });
  return all;
}

// A degree past 2^18 has a cube past 2^53: no walk it is in sums exactly.
constexpr std::uint64_t kWidestExact = std::uint64_t{1} << 18;

// exact_degree_sums over rows of any shape, by index (a dead slot's row empty): `rows` gives
// size(), entries() (both ends of every edge), degree(u) (each entry by its count, a self-loop
// once), walk(d, from, to) (degree_ends_walk's sums) and loop_times(u) (a self-loop's count).
// Given `picture`, the degrees (a self-loop's count twice) and the exact sums go there too.
template <class Rows>
bool exact_degree_sums_of(const Rows& rows, ExactDegreeSums& out, KeyedDegreePicture* picture = nullptr) {
  using Wide = unsigned __int128;
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  const std::uint64_t n = rows.size(), entries = rows.entries();
  // Degrees as if no row held its own node; a self-loop found on the walk adds its count after.
  std::vector<std::uint32_t> d(n);
  const WidestDegree widest = over_row_chunks<WidestDegree>(n, entries, [&](std::uint64_t from, std::uint64_t to) {
    WidestDegree run;
    std::uint32_t* const deg_of = d.data();  // a local: the stores need not reload it
    rows.degrees(from, to, [&](std::uint64_t i, std::uint64_t deg) {
      run.most = std::max(run.most, deg);
      deg_of[i] = static_cast<std::uint32_t>(std::min(deg, kWidestExact + 1));
    });
    return run;
  });
  if (widest.most > kWidestExact) return false;
  const auto walk_all = [&] {
    return over_row_chunks<DegreeEnds>(
        n, entries, [&](std::uint64_t from, std::uint64_t to) { return rows.walk(d.data(), from, to); });
  };
  DegreeEnds all = walk_all();
  Wide loop_ends = 0;
  if (all.loops != 0) {
    // The self-loops' counts join their nodes' degrees, which changes every neighbour's sum.
    std::vector<std::uint32_t> loop_times(n, 0);
    for (std::uint64_t u = 0; u < n; ++u) {
      const std::uint64_t times = rows.loop_times(u);
      if (d[u] + times > kWidestExact) return false;
      loop_times[u] = static_cast<std::uint32_t>(times);
      d[u] += loop_times[u];
    }
    all = walk_all();
    for (std::uint64_t u = 0; u < n; ++u) loop_ends += 2 * Wide{loop_times[u]} * d[u] * d[u];
  }
  const Wide p = all.ends + loop_ends;
  if (all.squares > kExact || p > kExact || all.cubes > kExact) return false;
  out.s = static_cast<double>(static_cast<std::uint64_t>(all.squares));
  out.p = static_cast<double>(static_cast<std::uint64_t>(p));
  out.q = static_cast<double>(static_cast<std::uint64_t>(all.cubes));
  out.edges = all.degrees / 2;
  if (picture != nullptr) {
    picture->degree = std::move(d);
    picture->squares = all.squares;
    picture->cubes = all.cubes;
    picture->degrees = all.degrees;
    picture->products = static_cast<__int128>(p);
    picture->made = true;
  }
  return true;
}

// A simple store's rows, each entry one edge or as many as `laid` gives it.
template <bool kCounted>
struct StoreRows {
  const std::vector<qvx_classes::Row>& rows;
  std::uint64_t edges;
  const RowCounts* laid;
  std::uint64_t size() const { return rows.size(); }
  std::uint64_t entries() const { return 2 * edges; }
  template <class F>
  void degrees(std::uint64_t from, std::uint64_t to, F&& f) const {
    if constexpr (kCounted) {
      // Locals, so that the degrees' stores (four-byte, as the counts) need not reload them.
      const std::uint64_t* const start = laid->start.data();
      const std::uint32_t* const at = laid->at.data();
      for (std::uint64_t i = from; i < to; ++i) {
        std::uint64_t deg = 0;
        for (std::uint64_t e = start[i], end = start[i + 1]; e < end; ++e) deg += at[e];
        f(i, deg);
      }
    } else {
      for (std::uint64_t i = from; i < to; ++i) f(i, rows[i].size());
    }
  }
  DegreeEnds walk(const std::uint32_t* d, std::uint64_t from, std::uint64_t to) const {
    return degree_ends_walk<kCounted>(rows, d, laid, from, to);
  }
  std::uint64_t loop_times(std::uint64_t u) const {
    const std::uint32_t* c = kCounted ? laid->row(u) : nullptr;
    std::uint64_t times = 0;
    for (const qvx_classes::RowEntry t : rows[u]) {
      const std::uint64_t here = kCounted ? std::uint64_t{*c++} : 1;
      if (t == u) times += here;
    }
    return times;
  }
};

bool exact_degree_sums(const qvx_classes::Graph& g, const RowCounts* laid, ExactDegreeSums& out) {
  if (laid != nullptr) return exact_degree_sums_of(StoreRows<true>{g.adj_indices(), g.edge_count(), laid}, out);
  return exact_degree_sums_of(StoreRows<false>{g.adj_indices(), g.edge_count(), nullptr}, out);
}

// What the degree pass of a run of rows met, kept for the walk over the same run (which may read it
// more than once), by the run's first row. The runs are the fixed chunks both passes take.
template <class Item>
class RunRecords {
 public:
  void put(std::uint64_t from, std::vector<Item>&& items) const {
    std::lock_guard<std::mutex> held(lock_);
    runs_.emplace_back(from, std::move(items));
  }
  const std::vector<Item>& at(std::uint64_t from) const {
    std::lock_guard<std::mutex> held(lock_);
    for (const auto& [f, items] : runs_)
      if (f == from) return items;
    qvx::internal_failure("a walk over a run the degree pass took");
  }
  template <class F>
  void each(F&& f) const {
    std::lock_guard<std::mutex> held(lock_);
    for (const auto& [from, items] : runs_)
      for (const Item& item : items) f(item);
  }

 private:
  mutable std::mutex lock_;
  mutable std::vector<std::pair<std::uint64_t, std::vector<Item>>> runs_;
};

// The pairs holding arcs both ways met by the degree pass of a run: per node u of the run, in node
// order, (u, t, the edges the pair stands for less than its arcs both ways count).
class ReciprocalRuns : public RunRecords<JoinedDegrees::Pair> {
 public:
  using Pair = JoinedDegrees::Pair;
};

// A MultiGraph's rows by slot: each neighbour once, counting its keys.
struct MultiGraphRows {
  const std::vector<qvx_classes::MultiRow>& rows;
  std::uint64_t edges;
  // Given: degrees() keeps, in entry order, the key counts of the pairs of more than one key (held
  // apart from the row, each a load of its own that misses the cache), and walk() reads them back
  // instead of loading them again.
  const RunRecords<std::uint64_t>* wide = nullptr;
  std::uint64_t size() const { return rows.size(); }
  std::uint64_t entries() const { return 2 * edges; }
  // Rows' blocks of their own, met in no order the hardware foresees: asked for a few rows ahead.
  void ahead(std::uint64_t u, std::uint64_t to) const {
    if (u + kKeyedRowsAhead < to) prefetch_keyed_row(rows[u + kKeyedRowsAhead], keyed_row_lines(edges));
  }
  // A pair of many keys met in a block of rows: its row's place in the block, its neighbour, its keys.
  struct ManyKeys {
    std::uint64_t row, t;
    const qvx_classes::KeySet* keys;
  };
  static constexpr std::uint64_t kBlockRows = 64;
  // Over the rows [from, to) in blocks of kBlockRows: one(i, t) for each pair of one key as it is
  // met, then many(pending) with the block's pairs of many keys in entry order. Their counts sit
  // apart from the rows, one load each that misses the cache: read in one short loop after the
  // block, their loads overlap where the row walk would meet them one by one.
  template <class One, class Many, class Block>
  void by_blocks(std::uint64_t from, std::uint64_t to, One&& one, Many&& many, Block&& block) const {
    const std::uint64_t n = rows.size();
    std::vector<ManyKeys> pending;
    for (std::uint64_t b = from; b < to; b += kBlockRows) {
      const std::uint64_t e = std::min(to, b + kBlockRows);
      pending.clear();
      for (std::uint64_t i = b; i < e; ++i) {
        ahead(i, to);
        for (const auto& [t, keys] : rows[i]) {
          if (t >= n) qvx::internal_failure("slot out of bounds");
          if (keys.is_inline())
            one(i, std::uint64_t{t});
          else {
            keys.prefetch_body();  // its size is read after the block, from the cache by then
            pending.push_back({i, std::uint64_t{t}, &keys});
          }
        }
      }
      many(pending);
      block(b, e);
    }
  }
  template <class F>
  void degrees(std::uint64_t from, std::uint64_t to, F&& f) const {
    std::vector<std::uint64_t> kept;
    std::uint64_t deg[kBlockRows] = {};
    std::uint64_t times[kBlockRows * 4];
    by_blocks(
        from, to, [&](std::uint64_t i, std::uint64_t) { ++deg[i % kBlockRows]; },
        [&](const std::vector<ManyKeys>& pending) {
          for (std::size_t at = 0; at < pending.size(); at += std::size(times)) {
            const std::size_t len = std::min(pending.size() - at, std::size(times));
            for (std::size_t k = 0; k < len; ++k) times[k] = pending[at + k].keys->size();
            for (std::size_t k = 0; k < len; ++k) deg[pending[at + k].row % kBlockRows] += times[k];
            if (wide != nullptr) kept.insert(kept.end(), times, times + len);
          }
        },
        [&](std::uint64_t b, std::uint64_t e) {
          for (std::uint64_t i = b; i < e; ++i) {
            f(i, deg[i % kBlockRows]);
            deg[i % kBlockRows] = 0;
          }
        });
    if (wide != nullptr) wide->put(from, std::move(kept));
  }
  DegreeEnds walk(const std::uint32_t* d, std::uint64_t from, std::uint64_t to) const {
    DegreeEnds sums;
    const std::uint64_t n = rows.size();
    const std::vector<std::uint64_t>* kept = wide != nullptr ? &wide->at(from) : nullptr;
    std::size_t next = 0;
    for (std::uint64_t u = from; u < to; ++u) {
      ahead(u, to);
      std::uint64_t others = 0, own = 0;
      for (const auto& [t, keys] : rows[u]) {
        if (t >= n) qvx::internal_failure("slot out of bounds");
        std::uint64_t times = 1;
        if (!keys.is_inline()) {
          if (kept == nullptr) {
            times = keys.size();
          } else {
            if (next >= kept->size()) qvx::internal_failure("a pair of many keys the degree pass did not keep");
            times = (*kept)[next++];
          }
        }
        others += times * d[t];
        own += t == u ? times : 0;
      }
      sums.add_row(d[u], others - own * d[u], own);
    }
    return sums;
  }
  std::uint64_t loop_times(std::uint64_t u) const {
    for (const auto& [t, keys] : rows[u])
      if (t == u) return keys.size();
    return 0;
  }
  // f(u, t, count) for every neighbour t of every u in [from, to) once, the pairs of many keys of
  // each block of rows after its pairs of one key (so f must not depend on the order).
  template <class F>
  void counted_neighbours(std::uint64_t from, std::uint64_t to, F&& f) const {
    std::uint64_t times[kBlockRows * 4];
    by_blocks(
        from, to, [&](std::uint64_t u, std::uint64_t t) { f(u, t, std::uint64_t{1}); },
        [&](const std::vector<ManyKeys>& pending) {
          for (std::size_t at = 0; at < pending.size(); at += std::size(times)) {
            const std::size_t len = std::min(pending.size() - at, std::size(times));
            for (std::size_t k = 0; k < len; ++k) times[k] = pending[at + k].keys->size();
            for (std::size_t k = 0; k < len; ++k) f(pending[at + k].row, pending[at + k].t, times[k]);
          }
        },
        [](std::uint64_t, std::uint64_t) {});
  }
};

// Per-neighbour marks for one run of rows, every cell `unmarked` between rows (each row clears what
// it marked). Up to a few hundred thousand cells the thread keeps them from call to call; larger
// ones are the run's own, so no thread holds a large graph's worth after the call.
template <class T>
class RowMarks {
 public:
  RowMarks(std::size_t cells, T unmarked) {
    constexpr std::size_t kKeptCells = std::size_t{1} << 18;
    thread_local std::vector<T> kept;
    if (cells <= kKeptCells) {
      if (kept.size() < cells) kept.resize(cells, unmarked);
      data_ = kept.data();
    } else {
      own_.assign(cells, unmarked);
      data_ = own_.data();
    }
  }
  T* data() const noexcept { return data_; }

 private:
  std::vector<T> own_;
  T* data_ = nullptr;
};

// Marks of one bit per node over a RowMarks block of words, every bit clear between rows (each row
// clears what it set): a graph's worth is kilobytes where a pointer per node would be megabytes, so
// the scattered probes of a row walk stay in the nearest cache.
class NodeBits {
 public:
  // `sets` marks of n bits each (one RowMarks block: a thread holds one kept block per cell type).
  NodeBits(std::uint64_t n, std::size_t sets) : words_(words(n)), marks_(words_ * sets, 0) {}
  static std::size_t words(std::uint64_t n) { return static_cast<std::size_t>((n + 63) / 64); }
  std::uint64_t* set_of(std::size_t k) const noexcept { return marks_.data() + k * words_; }
  static void set(std::uint64_t* w, std::uint64_t t) noexcept { w[t >> 6] |= std::uint64_t{1} << (t & 63); }
  static void clear(std::uint64_t* w, std::uint64_t t) noexcept { w[t >> 6] &= ~(std::uint64_t{1} << (t & 63)); }
  static bool test(const std::uint64_t* w, std::uint64_t t) noexcept { return (w[t >> 6] >> (t & 63)) & 1; }

 private:
  std::size_t words_;
  RowMarks<std::uint64_t> marks_;
};


// A walk's sums over runs whose arcs are read from the successor rows alone: each row's ends by
// twice its arcs' (every arc read once from each end is an arc read twice from one), less the
// joined share of its pairs both ways.
template <class Succ>
DegreeEnds succ_walk(const std::uint32_t* d, std::uint64_t from, std::uint64_t to,
                     std::span<const JoinedDegrees::Pair> pairs, Succ&& succ_sum) {
  DegreeEnds sums;
  std::size_t next = 0;
  for (std::uint64_t u = from; u < to; ++u) {
    std::uint64_t own = 0;
    std::uint64_t others = 2 * succ_sum(u, own);
    for (; next < pairs.size() && pairs[next].u == u; ++next) others -= pairs[next].joined * d[pairs[next].t];
    sums.add_row(d[u], others, own);
  }
  if (next != pairs.size()) qvx::internal_failure("pairs both ways of the run");
  return sums;
}

// A DiGraph's rows by slot read undirected: successors and predecessors joined, a neighbour both
// ways (and a self-loop) once, a row's successors marked (RowMarks).
struct JoinedArcRows {
  const std::vector<qvx_classes::Row>& succ;
  const std::vector<qvx_classes::Row>& pred;
  std::uint64_t arcs;
  const ReciprocalRuns* runs = nullptr;  // given: degrees() keeps the pairs both ways, walk() reads them
  std::uint64_t size() const { return succ.size(); }
  std::uint64_t entries() const { return 2 * arcs; }
  void ahead(std::uint64_t u, std::uint64_t to) const {
    constexpr std::uint64_t kAhead = 6;
    if (u + kAhead < to) {
      prefetch_line(succ[u + kAhead].data());
      prefetch_line(pred[u + kAhead].data());
    }
  }
  // f(t) for every neighbour of u once; `mark` the bits of NodeBits over the rows' nodes.
  template <class F>
  void each(std::uint64_t u, std::uint64_t* mark, F&& f) const {
    const std::uint64_t n = succ.size();
    // Each entry checked right before its mark is set or read.
    for (const qvx_classes::RowEntry t : succ[u]) {
      if (t >= n) qvx::internal_failure("slot out of bounds");
      NodeBits::set(mark, t);
      f(std::uint64_t{t});
    }
    for (const qvx_classes::RowEntry t : pred[u]) {
      if (t >= n) qvx::internal_failure("slot out of bounds");
      if (!NodeBits::test(mark, t)) f(std::uint64_t{t});
    }
    for (const qvx_classes::RowEntry t : succ[u]) NodeBits::clear(mark, t);
  }
  template <class F>
  void degrees(std::uint64_t from, std::uint64_t to, F&& f) const {
    const NodeBits marks(succ.size(), 1);
    std::uint64_t* const mark = marks.set_of(0);
    if (runs != nullptr) {
      // A row's degree is its arcs both ways less its pairs both ways (a self-loop stands in both).
      std::vector<ReciprocalRuns::Pair> pairs;
      const std::uint64_t n = succ.size();
      for (std::uint64_t u = from; u < to; ++u) {
        ahead(u, to);
        for (const qvx_classes::RowEntry t : succ[u]) {
          if (t >= n) qvx::internal_failure("slot out of bounds");
          NodeBits::set(mark, t);
        }
        std::uint64_t both = 0;
        for (const qvx_classes::RowEntry t : pred[u]) {
          if (t >= n) qvx::internal_failure("slot out of bounds");
          if (!NodeBits::test(mark, t)) continue;
          ++both;
          if (t != u) pairs.push_back({u, t, 1});
        }
        for (const qvx_classes::RowEntry t : succ[u]) NodeBits::clear(mark, t);
        f(u, succ[u].size() + pred[u].size() - both);
      }
      runs->put(from, std::move(pairs));
      return;
    }
    for (std::uint64_t i = from; i < to; ++i) {
      ahead(i, to);
      std::uint64_t deg = 0;
      each(i, mark, [&](std::uint64_t) { ++deg; });
      f(i, deg);
    }
  }
  DegreeEnds walk(const std::uint32_t* d, std::uint64_t from, std::uint64_t to) const {
    if (runs != nullptr)
      return succ_walk(d, from, to, runs->at(from), [&](std::uint64_t u, std::uint64_t& own) {
        if (u + 6 < to) prefetch_line(succ[u + 6].data());
        std::uint64_t sum = 0;
        for (const qvx_classes::RowEntry t : succ[u]) {
          const std::uint64_t apart = t != u ? 1 : 0;
          sum += apart * d[t];
          own += 1 - apart;
        }
        return sum;
      });
    DegreeEnds sums;
    const NodeBits marks(succ.size(), 1);
    std::uint64_t* const mark = marks.set_of(0);
    for (std::uint64_t u = from; u < to; ++u) {
      ahead(u, to);
      std::uint64_t others = 0, own = 0;
      each(u, mark, [&](std::uint64_t t) {
        others += d[t];
        own += t == u ? 1 : 0;
      });
      sums.add_row(d[u], others - own * d[u], own);
    }
    return sums;
  }
  std::uint64_t loop_times(std::uint64_t u) const {
    for (const qvx_classes::RowEntry t : succ[u])
      if (t == u) return 1;
    return 0;
  }
  template <class F>
  void counted_neighbours(std::uint64_t from, std::uint64_t to, F&& f) const {
    const NodeBits marks(succ.size(), 1);
    std::uint64_t* const mark = marks.set_of(0);
    for (std::uint64_t u = from; u < to; ++u) {
      ahead(u, to);
      // u by value: a count stored through f may alias a node index held by reference, which would
      // then be read again for every neighbour.
      each(u, mark, [&f, u](std::uint64_t t) { f(u, t, std::uint64_t{1}); });
    }
  }
};

// The degree correlation from its sums over the 2 * edges samples (both ends of each edge).
KernelOutput<double>& degree_pearson(KernelOutput<double>& out, std::uint64_t n, std::uint64_t edges, double s,
                                     double p, double q) {
  out.nodes_touched = n;
  out.edges_scanned = edges;
  if (edges == 0) return out;
  const double total = static_cast<double>(2 * edges);
  const double var = q * total - s * s;
  const double den = std::sqrt(var) * std::sqrt(var);
  out.value = std::fabs(den) < 1e-15 ? std::nan("") : (p * total - s * s) / den;
  return out;
}

// degree_assortativity's sums with the counts laid along the rows: the same additions in the same
// order as the per-pair walk (one sample pair per parallel edge, in turn), each count read beside
// its entry. As in degree_sums_densely, a row's entries at or past its node are first copied
// together with their counts, then summed.
KernelOutput<double>& counted_degree_assortativity(const qvx_classes::Graph& g, const RowCounts& laid,
                                                   KernelOutput<double>& out) {
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  const std::uint64_t n = rows.size();
  // Parallel edges apart, a self-loop twice.
  std::vector<double> d(n);
  std::size_t widest = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint32_t* c = laid.row(i);
    std::uint64_t deg = 0;
    for (const qvx_classes::RowEntry w : rows[i]) deg += (w == i ? 2 : 1) * std::uint64_t{*c++};
    d[i] = static_cast<double>(deg);
    widest = std::max<std::size_t>(widest, rows[i].size());
  }
  std::vector<double> ahead(widest);
  std::vector<std::uint32_t> times(widest);
  double s = 0.0, q = 0.0, p = 0.0;
  std::uint64_t edges = 0;
  constexpr std::uint64_t kAhead = 6;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k + kAhead < n) {
      const char* next = reinterpret_cast<const char*>(rows[k + kAhead].data());
      prefetch_line(next);
      prefetch_line(next + 64);
    }
    const double f = d[k];
    const std::uint32_t* c = laid.row(k);
    std::size_t met = 0;
    for (const qvx_classes::RowEntry j : rows[k]) {
      if (j >= n) qvx::internal_failure("index out of bounds");
      ahead[met] = d[j];
      times[met] = *c++;
      met += j >= k ? 1 : 0;
    }
    for (std::size_t e = 0; e < met; ++e) {
      const double h = ahead[e];
      const std::uint32_t t = times[e];
      edges += t;
      for (std::uint32_t r = t; r > 0; --r) {
        s += f + h;
        p += (f * h) + (f * h);
        q += (h * h) + (f * f);
      }
    }
  }
  return degree_pearson(out, n, edges, s, p, q);
}

// A MultiDiGraph's rows by slot read undirected, each pair counting its arcs both ways less the
// keys held both ways (an arc and its reverse under one internal key are one edge, or, given
// `shared`, under one shown key), a self-loop its keys; a row's arcs marked (RowMarks).
struct JoinedKeyedRows {
  const std::vector<qvx_classes::KeyedRow>& succ;
  const std::vector<qvx_classes::KeyedRow>& pred;
  std::uint64_t arcs;
  const SharedKeysBySlot* shared = nullptr;
  const ReciprocalRuns* runs = nullptr;  // given: degrees() keeps the pairs both ways, walk() reads them
  const JoinedDegrees* given = nullptr;  // given: the degrees and pairs as the caller read them
  // Given with `runs`: degrees() keeps, in entry order, the key counts of the successor pairs of
  // more than one key (MultiGraphRows::wide), and walk() reads them back.
  const RunRecords<std::uint64_t>* wide = nullptr;
  std::uint64_t size() const { return succ.size(); }
  // The given pairs of the nodes [from, to).
  std::span<const JoinedDegrees::Pair> given_run(std::uint64_t from, std::uint64_t to) const {
    const auto by_u = [](const JoinedDegrees::Pair& p, std::uint64_t u) { return p.u < u; };
    const auto first = std::lower_bound(given->pairs.begin(), given->pairs.end(), from, by_u);
    const auto last = std::lower_bound(first, given->pairs.end(), to, by_u);
    return {first, last};
  }
  std::uint64_t entries() const { return 2 * arcs; }
  using Keys = const qvx_classes::KeySet*;
  void ahead(std::uint64_t u, std::uint64_t to) const {
    if (u + kKeyedRowsAhead < to) {
      const int lines = keyed_row_lines(arcs);
      prefetch_keyed_row(succ[u + kKeyedRowsAhead], lines);
      prefetch_keyed_row(pred[u + kKeyedRowsAhead], lines);
    }
  }
  // f(t, count) for every neighbour of u once; `mark` holds 2n cells, the arcs into u first.
  template <class F>
  void each(std::uint64_t u, Keys* mark, F&& f) const {
    const std::uint64_t n = succ.size();
    for (const auto& [t, keys] : succ[u])
      if (t >= n) qvx::internal_failure("slot out of bounds");
    for (const auto& [t, keys] : pred[u])
      if (t >= n) qvx::internal_failure("slot out of bounds");
    Keys* into = mark;
    Keys* out_of = mark + n;
    for (const auto& [t, keys] : pred[u]) into[t] = &keys;
    for (const auto& [t, keys] : succ[u]) out_of[t] = &keys;
    for (const auto& [t, ab] : succ[u]) {
      std::uint64_t c = ab.size();
      if (t != u && into[t] != nullptr) {
        const qvx_classes::KeySet& ba = *into[t];
        c += ba.size() - joined(u, t, ab, ba);
      }
      f(std::uint64_t{t}, c);
    }
    for (const auto& [t, ba] : pred[u])
      if (t != u && out_of[t] == nullptr) f(std::uint64_t{t}, std::uint64_t{ba.size()});
    for (const auto& [t, keys] : pred[u]) into[t] = nullptr;
    for (const auto& [t, keys] : succ[u]) out_of[t] = nullptr;
  }
  // The arcs of u -> t whose reverse arc is the same edge.
  std::uint64_t joined(std::uint64_t u, std::uint64_t t, const qvx_classes::KeySet& ab,
                       const qvx_classes::KeySet& ba) const {
    std::uint64_t both = 0;
    if (shared != nullptr) both = (*shared)(u, t);
    else ba.for_each([&](std::uint64_t k) { both += ab.contains(k) ? 1 : 0; });
    if (both > ab.size() || both > ba.size()) qvx::internal_failure("keys shared by a pair's two directions");
    return both;
  }
  template <class F>
  void degrees(std::uint64_t from, std::uint64_t to, F&& f) const {
    if (given != nullptr) {
      // Pairs alone (a kept picture's) serve the walks that count arcs, never the degrees.
      if (given->degree.size() < to) qvx::internal_failure("joined pairs given without their degrees");
      for (std::uint64_t u = from; u < to; ++u) f(u, given->degree[u]);
      return;
    }
    if (runs != nullptr) {
      // A row's degree is its arcs both ways (a self-loop's once) less the joined arcs of its
      // pairs both ways.
      // The key counts of pairs of many keys sit apart from the rows, each a load that misses the
      // cache: a block of rows' are read together after it (MultiGraphRows::by_blocks), the
      // successors' in entry order. A pair both ways reads its counts at once (they are few).
      struct ManyKeys {
        std::uint64_t row;
        const qvx_classes::KeySet* keys;
        bool out;
      };
      constexpr std::uint64_t kBlockRows = 64;
      std::uint64_t deg[kBlockRows] = {};
      std::vector<ManyKeys> pending;
      std::vector<ReciprocalRuns::Pair> pairs;
      std::vector<std::uint64_t> kept;
      const std::uint64_t n = succ.size();
      const NodeBits marks(n, 1);
      std::uint64_t* const into = marks.set_of(0);  // the row's predecessors but itself
      for (std::uint64_t b = from; b < to; b += kBlockRows) {
        const std::uint64_t e = std::min(to, b + kBlockRows);
        pending.clear();
        for (std::uint64_t u = b; u < e; ++u) {
          ahead(u, to);
          std::uint64_t& du = deg[u % kBlockRows];
          for (const auto& [t, keys] : pred[u]) {
            if (t >= n) qvx::internal_failure("slot out of bounds");
            if (t == u) continue;
            NodeBits::set(into, t);
            if (keys.is_inline()) ++du;
            else {
              keys.prefetch_body();
              pending.push_back({u, &keys, false});
            }
          }
          for (const auto& [t, ab] : succ[u]) {
            if (t >= n) qvx::internal_failure("slot out of bounds");
            if (ab.is_inline()) ++du;
            else {
              ab.prefetch_body();
              pending.push_back({u, &ab, true});
            }
            if (t == u || !NodeBits::test(into, t)) continue;
            const qvx_classes::KeySet* ba = pred[u].get(t);
            if (ba == nullptr) qvx::internal_failure("a predecessor marked and not in the row");
            const std::uint64_t both = joined(u, t, ab, *ba);
            du -= both;  // wraps below zero until the block's counts are in: the sum is exact mod 2^64
            if (both != 0) pairs.push_back({u, std::uint64_t{t}, both});
          }
          for (const auto& [t, keys] : pred[u]) NodeBits::clear(into, t);
        }
        for (const ManyKeys& m : pending) {
          const std::uint64_t times = m.keys->size();
          deg[m.row % kBlockRows] += times;
          if (m.out && wide != nullptr) kept.push_back(times);
        }
        for (std::uint64_t u = b; u < e; ++u) {
          f(u, deg[u % kBlockRows]);
          deg[u % kBlockRows] = 0;
        }
      }
      runs->put(from, std::move(pairs));
      if (wide != nullptr) wide->put(from, std::move(kept));
      return;
    }
    const RowMarks<Keys> marks(2 * succ.size(), nullptr);
    Keys* mark = marks.data();
    for (std::uint64_t i = from; i < to; ++i) {
      ahead(i, to);
      std::uint64_t deg = 0;
      each(i, mark, [&](std::uint64_t, std::uint64_t c) { deg += c; });
      f(i, deg);
    }
  }
  DegreeEnds walk(const std::uint32_t* d, std::uint64_t from, std::uint64_t to) const {
    const std::vector<std::uint64_t>* kept = given == nullptr && runs != nullptr && wide != nullptr ? &wide->at(from) : nullptr;
    std::size_t next = 0;
    const int lines = keyed_row_lines(arcs);
    if (runs != nullptr || given != nullptr)
      return succ_walk(d, from, to, given != nullptr ? given_run(from, to) : std::span(runs->at(from)),
                       [&](std::uint64_t u, std::uint64_t& own) {
        if (u + kKeyedRowsAhead < to) prefetch_keyed_row(succ[u + kKeyedRowsAhead], lines);
        std::uint64_t sum = 0;
        for (const auto& [t, keys] : succ[u]) {
          std::uint64_t c = 1;
          if (!keys.is_inline()) {
            if (kept == nullptr) {
              c = keys.size();
            } else {
              if (next >= kept->size()) qvx::internal_failure("a pair of many keys the degree pass did not keep");
              c = (*kept)[next++];
            }
          }
          if (t == u) own += c;
          else sum += c * d[t];
        }
        return sum;
      });
    DegreeEnds sums;
    const RowMarks<Keys> marks(2 * succ.size(), nullptr);
    Keys* mark = marks.data();
    for (std::uint64_t u = from; u < to; ++u) {
      ahead(u, to);
      std::uint64_t others = 0, own = 0;
      each(u, mark, [&](std::uint64_t t, std::uint64_t c) {
        others += c * d[t];
        own += t == u ? c : 0;
      });
      sums.add_row(d[u], others - own * d[u], own);
    }
    return sums;
  }
  std::uint64_t loop_times(std::uint64_t u) const {
    for (const auto& [t, keys] : succ[u])
      if (t == u) return keys.size();
    return 0;
  }
  // f(u, t, count) as each() gives them, a block of rows at a time: a neighbour one way of one key
  // at once, one both ways at once (they are few), and one way of many keys (a load of its own
  // that misses the cache) after the block, their loads together (so f must not depend on the order).
  template <class F>
  void counted_neighbours(std::uint64_t from, std::uint64_t to, F&& f) const {
    if (given != nullptr) return counted_arcs(from, to, f);
    struct ManyKeys {
      std::uint64_t u, t;
      const qvx_classes::KeySet* keys;
    };
    constexpr std::uint64_t kBlockRows = 64;
    const std::uint64_t n = succ.size();
    const NodeBits marks(n, 1);
    // The row's predecessors but itself not yet met as successors: a successor found here is a
    // pair both ways and takes its mark off, so the marks the predecessors still hold after the
    // successors are their pairs of one way (and every mark is clear again after them).
    std::uint64_t* const into = marks.set_of(0);
    std::vector<ManyKeys> pending;
    const auto one_way = [&](std::uint64_t u, std::uint64_t t, const qvx_classes::KeySet& keys) {
      if (keys.is_inline()) f(u, t, std::uint64_t{1});
      else {
        keys.prefetch_body();
        pending.push_back({u, t, &keys});
      }
    };
    for (std::uint64_t b = from; b < to; b += kBlockRows) {
      const std::uint64_t e = std::min(to, b + kBlockRows);
      pending.clear();
      for (std::uint64_t u = b; u < e; ++u) {
        ahead(u, to);
        for (const auto& [t, keys] : pred[u]) {
          if (t >= n) qvx::internal_failure("slot out of bounds");
          if (t != u) NodeBits::set(into, t);
        }
        for (const auto& [t, ab] : succ[u]) {
          if (t >= n) qvx::internal_failure("slot out of bounds");
          if (t != u && NodeBits::test(into, t)) {
            NodeBits::clear(into, t);
            const qvx_classes::KeySet* ba = pred[u].get(t);
            if (ba == nullptr) qvx::internal_failure("a predecessor marked and not in the row");
            f(u, std::uint64_t{t}, std::uint64_t{ab.size() + ba->size() - joined(u, t, ab, *ba)});
          } else {
            one_way(u, t, ab);
          }
        }
        for (const auto& [t, ba] : pred[u])
          if (t != u && NodeBits::test(into, t)) {
            NodeBits::clear(into, t);
            one_way(u, t, ba);
          }
      }
      std::uint64_t times[256];
      for (std::size_t at = 0; at < pending.size(); at += std::size(times)) {
        const std::size_t len = std::min(pending.size() - at, std::size(times));
        for (std::size_t k = 0; k < len; ++k) times[k] = pending[at + k].keys->size();
        for (std::size_t k = 0; k < len; ++k) f(pending[at + k].u, pending[at + k].t, times[k]);
      }
    }
  }
  // counted_neighbours over the given pairs, from the successor rows alone: every arc u -> t gives
  // f(u, t, keys) and f(t, u, keys) (a self-loop f(u, u, keys) once), the arcs of a pair u < t that
  // are one edge with a reverse arc taken off u's side. Each cell gets the counts each() gives it,
  // split over the two arcs of a pair both ways (neither share below zero, a share of none left out).
  template <class F>
  void counted_arcs(std::uint64_t from, std::uint64_t to, F&& f) const {
    const std::uint64_t n = succ.size();
    const std::span<const JoinedDegrees::Pair> run = given_run(from, to);
    std::size_t next = 0;
    const int lines = keyed_row_lines(arcs);
    for (std::uint64_t u = from; u < to; ++u) {
      if (u + kKeyedRowsAhead < to) prefetch_keyed_row(succ[u + kKeyedRowsAhead], lines);
      // u's joined pairs, ascending by the other end.
      while (next < run.size() && run[next].u < u) ++next;
      std::size_t last = next;
      while (last < run.size() && run[last].u == u) ++last;
      const auto joined_with = [&](std::uint64_t t) -> std::uint64_t {
        const auto first = run.begin() + static_cast<std::ptrdiff_t>(next);
        const auto end = run.begin() + static_cast<std::ptrdiff_t>(last);
        const auto it = std::lower_bound(first, end, t, [](const JoinedDegrees::Pair& p, std::uint64_t v) { return p.t < v; });
        return it != end && it->t == t ? it->joined : 0;
      };
      for (const auto& [t, keys] : succ[u]) {
        if (t >= n) qvx::internal_failure("slot out of bounds");
        std::uint64_t c = keys.size();
        if (t == u) {
          f(u, u, c);
          continue;
        }
        if (t > u && last != next) {
          const std::uint64_t both = joined_with(t);
          if (both > c) qvx::internal_failure("keys shared by a pair's two directions");
          c -= both;
          if (c == 0) continue;
        }
        f(u, std::uint64_t{t}, c);
        f(std::uint64_t{t}, u, c);
      }
      next = last;
    }
  }
};

}  // namespace

KernelOutput<double> degree_assortativity(const qvx_classes::Graph& g, const PairCount* count,
                                          const RowCounts* laid) {
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  const std::uint64_t n = g.node_count();
  laid = laid_along(laid, g);
  if ((laid != nullptr || count == nullptr) && structure_detail::rows_walk_densely(g) &&
      n < (std::uint64_t{1} << 31)) {
    ExactDegreeSums exact;
    if (exact_degree_sums(g, laid, exact)) return degree_pearson(out, n, exact.edges, exact.s, exact.p, exact.q);
  }
  if (laid != nullptr) return counted_degree_assortativity(g, *laid, out);
  if (count == nullptr && structure_detail::rows_walk_densely(g) && n < (std::uint64_t{1} << 31)) {
    double s = 0.0, q = 0.0, p = 0.0;
    std::uint64_t edges = 0;
    degree_sums_densely(g, s, p, q, edges);
    return degree_pearson(out, n, edges, s, p, q);
  }
  std::vector<std::uint64_t> deg = loop_twice_degrees(g);
  if (count != nullptr) {
    // Parallel edges apart, a self-loop twice.
    for (std::uint64_t i = 0; i < n; ++i) {
      deg[i] = 0;
      for (std::uint64_t w : row_of(g, i)) deg[i] += (w == i ? 2 : 1) * (*count)(i, w);
    }
  }
  std::vector<double> d(n);
  for (std::uint64_t i = 0; i < n; ++i) d[i] = static_cast<double>(deg[i]);
  double s = 0.0, q = 0.0, p = 0.0;
  std::uint64_t edges = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const double f = d[k];
    for (std::uint64_t j : row_of(g, k)) {
      if (j < k) continue;
      const double h = d[j];
      // One sample pair per parallel edge, in turn.
      for (std::uint64_t c = count ? (*count)(k, j) : 1; c > 0; --c) {
        ++edges;
        s += f + h;
        p += (f * h) + (f * h);
        q += (h * h) + (f * f);
      }
    }
  }
  return degree_pearson(out, n, edges, s, p, q);
}

namespace {

std::atomic<bool> multigraph_degree_ends_on{true};
std::atomic<bool> numeric_dense_grid_on{true};

// What one pass over a run of a MultiGraph's rows sums against the entry counts `e` (every row's
// head): per row its degree d (each entry by its keys, a self-loop's twice) and the sum S over its
// entries but a self-loop of the keys times the far end's entry count; the self-loops' keys.
struct MultiGraphEnds {
  unsigned __int128 ends = 0;  // the sum of e[u] * S[u]
  unsigned __int128 moved_ends = 0;  // of (d[u] - e[u]) * S[u]
  std::uint64_t widest = 0;
  void add(const MultiGraphEnds& o) {
    ends += o.ends;
    moved_ends += o.moved_ends;
    widest = std::max(widest, o.widest);
  }
};

// The exact degree sums of a MultiGraph in one pass over its rows where few nodes' degrees are not
// their entry counts (parallel edges and self-loops move a node's degree off its entry count): over
// every edge end the product of the degrees at both ends is e[u] * e[t] plus what the moves add,
// 2 * (d - e)[u] * S[u] summed over u and the products of the moves at both ends, read again from
// the moved nodes' rows alone. None where the moves may be many (the two walks then run) or past the
// bounds the walks keep.
std::optional<KernelOutput<double>> multigraph_degree_in_one_pass(const qvx_classes::MultiGraph& g) {
  using Wide = unsigned __int128;
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  const std::vector<qvx_classes::MultiRow>& rows = g.adjacency();
  const std::uint64_t n = rows.size();
  // From the heads alone: twice the edges less the entries bounds the moved nodes (each key past a
  // pair's first moves both its ends, each self-loop its node).
  std::vector<std::uint32_t> e(n);
  std::uint64_t entries = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    const std::uint64_t size = rows[u].size();
    if (size > kWidestExact) return std::nullopt;
    e[u] = static_cast<std::uint32_t>(size);
    entries += size;
  }
  if (2 * g.edge_count() < entries) qvx::internal_failure("a MultiGraph's entries past twice its edges");
  if (2 * g.edge_count() - entries > n / 4) return std::nullopt;
  std::vector<std::uint32_t> d(n);
  std::vector<std::uint32_t> loop(n, 0);
  const std::uint32_t* const heads = e.data();
  const MultiGraphRows walker{rows, g.edge_count()};
  const MultiGraphEnds all = over_row_chunks<MultiGraphEnds>(n, 2 * g.edge_count(), [&](std::uint64_t from,
                                                                                          std::uint64_t to) {
    MultiGraphEnds run;
    std::uint64_t deg[MultiGraphRows::kBlockRows] = {}, sum[MultiGraphRows::kBlockRows] = {},
                  own[MultiGraphRows::kBlockRows] = {};
    const auto add = [&](std::uint64_t i, std::uint64_t t, std::uint64_t times) {
      const std::uint64_t at = i % MultiGraphRows::kBlockRows;
      deg[at] += times;
      if (t != i) sum[at] += times * heads[t];
      else own[at] += times;
    };
    walker.by_blocks(
        from, to, [&](std::uint64_t i, std::uint64_t t) { add(i, t, 1); },
        [&](const std::vector<MultiGraphRows::ManyKeys>& pending) {
          for (const MultiGraphRows::ManyKeys& m : pending) add(m.row, m.t, m.keys->size());
        },
        [&](std::uint64_t b, std::uint64_t end) {
          for (std::uint64_t i = b; i < end; ++i) {
            const std::uint64_t at = i % MultiGraphRows::kBlockRows;
            // A self-loop's keys stand once in the row and count twice in the degree.
            const std::uint64_t du = std::min(deg[at] + own[at], kWidestExact + 1);
            run.widest = std::max(run.widest, du);
            d[i] = static_cast<std::uint32_t>(du);
            loop[i] = static_cast<std::uint32_t>(std::min(own[at], kWidestExact + 1));
            run.ends += Wide{heads[i]} * sum[at];
            if (du > heads[i]) run.moved_ends += Wide{du - heads[i]} * sum[at];
            deg[at] = sum[at] = own[at] = 0;
          }
        });
    return run;
  });
  if (all.widest > kWidestExact) return std::nullopt;
  Wide squares = 0, cubes = 0, degrees = 0, loop_ends = 0, both_moved = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    const Wide x = d[u];
    squares += x * x;
    cubes += x * x * x;
    degrees += x;
    loop_ends += 2 * Wide{loop[u]} * x * x;
    if (d[u] == e[u]) continue;
    if (d[u] < e[u]) qvx::internal_failure("a degree below its entry count");
    Wide near = 0;
    for (const auto& [t, keys] : rows[u]) {
      if (t >= n) qvx::internal_failure("slot out of bounds");
      if (t != u) near += Wide{keys.size()} * (d[t] - e[t]);
    }
    both_moved += Wide{d[u] - e[u]} * near;
  }
  const Wide p = all.ends + 2 * all.moved_ends + both_moved + loop_ends;
  if (squares > kExact || p > kExact || cubes > kExact) return std::nullopt;
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  return degree_pearson(out, g.node_count(), static_cast<std::uint64_t>(degrees / 2),
                        static_cast<double>(static_cast<std::uint64_t>(squares)),
                        static_cast<double>(static_cast<std::uint64_t>(p)),
                        static_cast<double>(static_cast<std::uint64_t>(cubes)));
}

}  // namespace

void set_numeric_dense_grid(bool on) noexcept { numeric_dense_grid_on.store(on, std::memory_order_relaxed); }
void set_numeric_edge_entries(bool on) noexcept {
  structure_detail::edge_entries_on.store(on, std::memory_order_relaxed);
}
void set_multigraph_degree_ends(bool on) noexcept { multigraph_degree_ends_on.store(on, std::memory_order_relaxed); }

std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiGraph& g) {
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  if (g.nodes().slot_count() >= (std::uint64_t{1} << 31) || g.adjacency().size() < g.nodes().slot_count())
    return std::nullopt;
  if (multigraph_degree_ends_on.load(std::memory_order_relaxed))
    if (std::optional<KernelOutput<double>> once = multigraph_degree_in_one_pass(g)) return once;
  ExactDegreeSums exact;
  const RunRecords<std::uint64_t> wide;
  if (!exact_degree_sums_of(MultiGraphRows{g.adjacency(), g.edge_count(), &wide}, exact)) return std::nullopt;
  return degree_pearson(out, g.node_count(), exact.edges, exact.s, exact.p, exact.q);
}

std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::DiGraph& g) {
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  const std::vector<qvx_classes::Row>& succ = g.succ_rows().rows();
  const std::vector<qvx_classes::Row>& pred = g.pred_rows().rows();
  ExactDegreeSums exact;
  const ReciprocalRuns runs;
  if (succ.size() >= (std::uint64_t{1} << 31) || pred.size() != succ.size() ||
      !exact_degree_sums_of(JoinedArcRows{succ, pred, g.edge_count(), &runs}, exact))
    return std::nullopt;
  return degree_pearson(out, g.node_count(), exact.edges, exact.s, exact.p, exact.q);
}

std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiDiGraph& g,
                                                               const SharedKeysBySlot* shared,
                                                               KeyedDegreePicture* picture) {
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  ExactDegreeSums exact;
  const ReciprocalRuns runs;
  const RunRecords<std::uint64_t> wide;
  if (succ.size() >= (std::uint64_t{1} << 31) || pred.size() != succ.size() ||
      !exact_degree_sums_of(JoinedKeyedRows{succ, pred, g.edge_count(), shared, &runs, nullptr, &wide}, exact, picture))
    return std::nullopt;
  if (picture != nullptr) {
    // Each joined pair was met from both ends.
    picture->joined.clear();
    runs.each([&](const ReciprocalRuns::Pair& q) {
      if (q.u < q.t) picture->joined.emplace(q.u << 32 | q.t, q.joined);
    });
  }
  return degree_pearson(out, g.node_count(), exact.edges, exact.s, exact.p, exact.q);
}

namespace {

// Given pairs both ways name slots of the rows, grouped by ascending u.
void check_joined_pairs(const JoinedDegrees& joined, std::uint64_t rows) {
  for (std::size_t k = 0; k < joined.pairs.size(); ++k) {
    const JoinedDegrees::Pair& p = joined.pairs[k];
    if (p.u >= rows || p.t >= rows || (k > 0 && joined.pairs[k - 1].u > p.u))
      qvx::internal_failure("pairs both ways by ascending node");
  }
}

}  // namespace

std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiDiGraph& g,
                                                               const JoinedDegrees& joined) {
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  if (succ.size() >= (std::uint64_t{1} << 31) || pred.size() != succ.size() || joined.degree.size() != succ.size())
    return std::nullopt;
  check_joined_pairs(joined, succ.size());
  ExactDegreeSums exact;
  if (!exact_degree_sums_of(JoinedKeyedRows{succ, pred, g.edge_count(), nullptr, nullptr, &joined}, exact))
    return std::nullopt;
  return degree_pearson(out, g.node_count(), exact.edges, exact.s, exact.p, exact.q);
}

KeyedRowsBothWays keyed_rows_both_ways(const qvx_classes::MultiDiGraph& g, bool degrees, const KeyedPairsFound* found_hook,
                                       bool ends) {
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  const std::uint64_t n = succ.size();
  if (pred.size() != n) qvx::internal_failure("a store's two row sides");
  KeyedRowsBothWays out;
  if (degrees) out.degree.assign(n, 0);
  // Fixed chunks, each found apart and joined in chunk order: the same list on any pool.
  constexpr std::uint64_t kParallelArcs = 1u << 15, kChunks = kKeyedRowChunks;
  const std::uint64_t chunks = g.edge_count() < kParallelArcs ? 1 : kChunks;
  const std::uint64_t size = (n + chunks - 1) / chunks;
  std::vector<std::vector<KeyedPairBothWays>> found(chunks);
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> loops(ends || degrees ? chunks : 0);
  const auto over_chunks = [&](auto&& each) {
    if (chunks == 1) {
      each(std::uint64_t{0});
    } else {
      qvx::runtime::split_over_pool(chunks, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) each(std::uint64_t{k});
      });
    }
  };
  if (ends) {
    // The entry counts come from the rows' heads alone, before the pass reads them at the far end
    // of every entry.
    out.ends.entries.assign(n, 0);
    out.ends.sums.assign(n, 0);
    over_chunks([&](std::uint64_t k) {
      std::uint32_t* const entries = out.ends.entries.data();
      const std::uint64_t from = std::min(n, k * size), to = std::min(n, (k + 1) * size);
      for (std::uint64_t u = from; u < to; ++u)
        entries[u] = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(succ[u].size() + pred[u].size(), std::numeric_limits<std::uint32_t>::max()));
    });
  }
  const auto run = [&](std::uint64_t k) {
    // Locals the walk keeps in registers: a degree it stores could alias what it reads through
    // the captures.
    const std::uint64_t rows = n;
    const qvx_classes::KeyedRow* const succ_of = succ.data();
    const qvx_classes::KeyedRow* const pred_of = pred.data();
    const bool with_degrees = degrees;
    const int lines = keyed_row_lines(g.edge_count());
    const std::uint64_t from = std::min(rows, k * size), to = std::min(rows, (k + 1) * size);
    // A bit per larger predecessor (a pointer per node would be a graph's worth of cache lines):
    // the few successors that hit one find their reverse keys in the row just read.
    const NodeBits marks(rows, 1);
    std::uint64_t* const into = marks.set_of(0);
    std::vector<KeyedPairBothWays>& mine = found[k];
    std::uint64_t* const degree = with_degrees ? out.degree.data() : nullptr;
    const std::uint32_t* const entries = ends ? out.ends.entries.data() : nullptr;
    std::uint64_t* const sums = ends ? out.ends.sums.data() : nullptr;
    // An entry's keys times its far end's entries, but a self-loop's, which is listed instead.
    const bool list_loops = with_degrees || ends;
    const auto end_sum = [&](std::uint64_t u, std::uint64_t t, std::uint64_t keys, std::uint64_t& sum) {
      if (t != u) {
        if (entries != nullptr) sum += keys * entries[t];
      } else if (list_loops) {
        loops[k].emplace_back(u, keys);
      }
    };
    for (std::uint64_t u = from; u < to; ++u) {
      if (u + kKeyedRowsAhead < to) {
        prefetch_keyed_row(succ_of[u + kKeyedRowsAhead], lines);
        prefetch_keyed_row(pred_of[u + kKeyedRowsAhead], lines);
      }
      bool any = false;
      std::uint64_t deg = 0, sum = 0;
      for (const auto& [t, keys] : pred_of[u]) {
        if (t >= rows) qvx::internal_failure("slot out of bounds");
        const std::uint64_t c = keys.size();
        deg += t != u ? c : 0;
        if (entries != nullptr && t != u) sum += c * entries[t];
        if (t <= u) continue;
        NodeBits::set(into, t);
        any = true;
      }
      if (!any) {
        if (degree != nullptr || entries != nullptr) {
          for (const auto& [t, keys] : succ_of[u]) {
            if (t >= rows) qvx::internal_failure("slot out of bounds");
            const std::uint64_t c = keys.size();
            deg += c;
            end_sum(u, t, c, sum);
          }
          if (degree != nullptr) degree[u] = deg;
          if (sums != nullptr) sums[u] = sum;
        }
        continue;
      }
      // One pass over the successors for the degree and the pairs.
      const std::size_t first = mine.size();
      for (const auto& [t, ab] : succ_of[u]) {
        if (t >= rows) qvx::internal_failure("slot out of bounds");
        if (with_degrees || entries != nullptr) {
          const std::uint64_t c = ab.size();
          deg += c;
          end_sum(u, t, c, sum);
        }
        if (t <= u || !NodeBits::test(into, t)) continue;
        const qvx_classes::KeySet* ba = pred_of[u].get(t);
        if (ba == nullptr) qvx::internal_failure("a predecessor marked and not in the row");
        mine.push_back({u, std::uint64_t{t}, &ab, ba});
      }
      if (degree != nullptr) degree[u] = deg;
      if (sums != nullptr) sums[u] = sum;
      for (const auto& [t, keys] : pred_of[u])
        if (t > u) NodeBits::clear(into, t);
      if (mine.size() - first > 1)
        std::sort(mine.begin() + static_cast<std::ptrdiff_t>(first), mine.end(),
                  [](const KeyedPairBothWays& x, const KeyedPairBothWays& y) { return x.t < y.t; });
    }
    if (found_hook != nullptr) (*found_hook)(static_cast<std::size_t>(k), std::span<const KeyedPairBothWays>(mine));
  };
  over_chunks(run);
  std::size_t total = 0;
  for (const auto& f : found) total += f.size();
  out.pairs.reserve(total);
  for (const auto& f : found) out.pairs.insert(out.pairs.end(), f.begin(), f.end());
  for (const auto& l : loops) out.loops.insert(out.loops.end(), l.begin(), l.end());
  if (ends) out.ends.loops = out.loops;
  return out;
}

JoinedDegrees joined_degrees(KeyedRowsBothWays&& rows, const std::vector<std::uint64_t>& joined) {
  if (joined.size() != rows.pairs.size()) qvx::internal_failure("one joined count per pair both ways");
  JoinedDegrees out;
  out.degree = std::move(rows.degree);
  out.loops = std::move(rows.loops);
  const std::uint64_t n = out.degree.size();
  // Each pair joined from both ends, grouped by ascending u (counted out by u).
  std::vector<std::uint64_t> start(n + 1, 0);
  for (std::size_t k = 0; k < joined.size(); ++k) {
    const KeyedPairBothWays& p = rows.pairs[k];
    const std::uint64_t both = joined[k];
    if (p.u >= n || p.t >= n) qvx::internal_failure("slot out of bounds");
    if (both == 0) continue;
    // Every key set holds a key: only a count past one reads the pair's sets (each a load of its own).
    if (both > 1 && (both > p.ab->size() || both > p.ba->size()))
      qvx::internal_failure("keys shared by a pair's two directions");
    out.degree[p.u] -= both;
    out.degree[p.t] -= both;
    ++start[p.u + 1];
    ++start[p.t + 1];
  }
  for (std::uint64_t u = 0; u < n; ++u) start[u + 1] += start[u];
  out.pairs.resize(start[n]);
  for (std::size_t k = 0; k < joined.size(); ++k) {
    const KeyedPairBothWays& p = rows.pairs[k];
    if (joined[k] == 0) continue;
    out.pairs[start[p.u]++] = {p.u, p.t, joined[k]};
    out.pairs[start[p.t]++] = {p.t, p.u, joined[k]};
  }
  return out;
}

std::optional<KernelOutput<double>> degree_assortativity_exact(const qvx_classes::MultiDiGraph& g,
                                                               KeyedRowsBothWays&& rows,
                                                               const std::vector<std::uint64_t>& joined,
                                                               KeyedDegreePicture* picture) {
  using Wide = unsigned __int128;
  using Signed = __int128;
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  const std::uint64_t n = succ.size();
  const KeyedDegreeEnds& ends = rows.ends;
  if (n >= (std::uint64_t{1} << 31) || pred.size() != n) return std::nullopt;
  if (rows.degree.size() != n || ends.entries.size() != n || ends.sums.size() != n ||
      joined.size() != rows.pairs.size())
    qvx::internal_failure("rows read with their degrees and ends");
  // Every degree as the walk would read it (a self-loop's keys twice, the joined arcs taken off),
  // and how far it moved from the entry count the sums were read with.
  std::vector<std::uint64_t> d = rows.degree;
  for (const auto& [u, keys] : ends.loops) {
    if (u >= n) qvx::internal_failure("slot out of bounds");
    d[u] += keys;
  }
  for (std::size_t k = 0; k < joined.size(); ++k) {
    const KeyedPairBothWays& p = rows.pairs[k];
    if (p.u >= n || p.t >= n || p.u == p.t) qvx::internal_failure("pairs both ways of distinct slots");
    if (joined[k] == 0) continue;
    if (joined[k] > p.ab->size() || joined[k] > p.ba->size())
      qvx::internal_failure("keys shared by a pair's two directions");
    d[p.u] -= joined[k];
    d[p.t] -= joined[k];
  }
  // One pass over the nodes for the bound, the sums of the degrees' powers and the moved slots.
  std::uint64_t widest = 0;
  Wide squares = 0, cubes = 0, degrees = 0;
  std::vector<std::uint64_t> moved;  // the slots whose degree is not their entry count
  for (std::uint64_t u = 0; u < n; ++u) {
    const std::uint64_t du = d[u];
    widest = std::max(widest, du);
    const Wide x = du;
    squares += x * x;
    cubes += x * x * x;
    degrees += x;
    if (du != ends.entries[u]) moved.push_back(u);
  }
  if (widest > kWidestExact) return std::nullopt;
  // Many moved nodes: their rows would be read again whole; the walk reads the successors once.
  if (moved.size() > n / 4) {
    if (picture == nullptr) return degree_assortativity_exact(g, joined_degrees(std::move(rows), joined));
    picture->joined.clear();
    for (std::size_t k = 0; k < joined.size(); ++k)
      if (joined[k] != 0) picture->joined.emplace(rows.pairs[k].u << 32 | rows.pairs[k].t, joined[k]);
    const JoinedDegrees walked = joined_degrees(std::move(rows), joined);
    check_joined_pairs(walked, n);
    ExactDegreeSums exact;
    if (!exact_degree_sums_of(JoinedKeyedRows{succ, pred, g.edge_count(), nullptr, nullptr, &walked}, exact))
      return std::nullopt;
    // The walk's sums are exact integers: the picture keeps them as such.
    picture->degree.assign(d.begin(), d.end());
    picture->squares = static_cast<Wide>(static_cast<std::uint64_t>(exact.s));
    picture->cubes = static_cast<Wide>(static_cast<std::uint64_t>(exact.q));
    picture->degrees = 2 * static_cast<Wide>(exact.edges);
    picture->products = static_cast<Signed>(static_cast<std::uint64_t>(exact.p));
    picture->made = true;
    return degree_pearson(out, g.node_count(), exact.edges, exact.s, exact.p, exact.q);
  }
  // Over the arcs (each read from both ends, its keys one edge each) the products of the degrees at
  // the ends are those of the entry counts the sums hold, plus, per node, twice its move times its
  // sum, plus the products of the moves at both ends, read from the moved nodes' rows.
  Signed arcs = 0;
  for (std::uint64_t u = 0; u < n; ++u) arcs += static_cast<Signed>(ends.entries[u]) * static_cast<Signed>(ends.sums[u]);
  // A move is at most a degree's size either way (both bounded by 2^19 here).
  std::vector<std::int32_t> delta(moved.empty() ? 0 : n, 0);
  for (const std::uint64_t u : moved) {
    delta[u] = static_cast<std::int32_t>(static_cast<std::int64_t>(d[u]) - static_cast<std::int64_t>(ends.entries[u]));
    arcs += 2 * static_cast<Signed>(delta[u]) * static_cast<Signed>(ends.sums[u]);
  }
  Signed both_moved = 0;
  for (const std::uint64_t u : moved) {
    Signed near = 0;
    for (const auto* row : {&succ[u], &pred[u]})
      for (const auto& [t, keys] : *row) {
        if (t >= n) qvx::internal_failure("slot out of bounds");
        if (t != u && delta[t] != 0) near += static_cast<Signed>(keys.size()) * delta[t];
      }
    both_moved += static_cast<Signed>(delta[u]) * near;
  }
  arcs += both_moved;
  // A joined couple is one edge, not two; a self-loop's keys are each an edge whose both ends are its node.
  for (std::size_t k = 0; k < joined.size(); ++k)
    if (joined[k] != 0) {
      const KeyedPairBothWays& p = rows.pairs[k];
      arcs -= 2 * static_cast<Signed>(joined[k]) * static_cast<Signed>(d[p.u]) * static_cast<Signed>(d[p.t]);
    }
  for (const auto& [u, keys] : ends.loops) arcs += 2 * static_cast<Signed>(keys) * static_cast<Signed>(d[u]) * d[u];
  if (arcs < 0) qvx::internal_failure("a sum of products of degrees below zero");
  const Wide p = static_cast<Wide>(arcs);
  if (squares > kExact || p > kExact || cubes > kExact) return std::nullopt;
  if (picture != nullptr) {
    picture->joined.clear();
    for (std::size_t k = 0; k < joined.size(); ++k)
      if (joined[k] != 0) picture->joined.emplace(rows.pairs[k].u << 32 | rows.pairs[k].t, joined[k]);
    picture->degree.assign(d.begin(), d.end());
    picture->squares = squares;
    picture->cubes = cubes;
    picture->degrees = degrees;
    picture->products = arcs;
    picture->made = true;
  }
  return degree_pearson(out, g.node_count(), static_cast<std::uint64_t>(degrees / 2),
                        static_cast<double>(static_cast<std::uint64_t>(squares)),
                        static_cast<double>(static_cast<std::uint64_t>(p)),
                        static_cast<double>(static_cast<std::uint64_t>(cubes)));
}

std::optional<KernelOutput<double>> advance_keyed_degree_picture(const qvx_classes::MultiDiGraph& g,
                                                                 KeyedDegreePicture& picture,
                                                                 std::span<const qvx_classes::ArcChange> changes,
                                                                 const JoinedNow& joined_now) {
  using Wide = unsigned __int128;
  using Signed = __int128;
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  KernelOutput<double> out{0.0, "degree_assortativity", "O(|E|)"};
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  const std::uint64_t n = succ.size();
  if (!picture.made || n >= (std::uint64_t{1} << 31) || pred.size() != n || picture.degree.size() > n) return std::nullopt;
  const auto pair_key = [](std::uint64_t a, std::uint64_t b) { return std::min(a, b) << 32 | std::max(a, b); };
  const auto keys_of = [&](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    const qvx_classes::KeySet* k = succ[a].get(b);
    return k != nullptr ? k->size() : 0;
  };
  // The arcs each touched ordered pair gained, by (s, t); the touched pairs and their ends.
  std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::int64_t>> moved;
  std::vector<std::uint64_t> touched, ends;
  for (const qvx_classes::ArcChange& c : changes) {
    if (c.s >= n || c.t >= n) return std::nullopt;
    moved.push_back({{c.s, c.t}, c.arcs});
    touched.push_back(pair_key(c.s, c.t));
    ends.push_back(c.s);
    ends.push_back(c.t);
  }
  std::sort(moved.begin(), moved.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  const auto dedupe = [](std::vector<std::uint64_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  dedupe(touched);
  dedupe(ends);
  const auto gained = [&](std::uint64_t a, std::uint64_t b) -> std::int64_t {
    std::int64_t sum = 0;
    auto it = std::lower_bound(moved.begin(), moved.end(), std::pair{a, b},
                               [](const auto& x, const auto& key) { return x.first < key; });
    for (; it != moved.end() && it->first == std::pair{a, b}; ++it) sum += it->second;
    return sum;
  };
  const auto in = [](const std::vector<std::uint64_t>& v, std::uint64_t x) {
    return std::binary_search(v.begin(), v.end(), x);
  };
  const auto joined_then = [&](std::uint64_t key) -> std::uint64_t {
    const auto it = picture.joined.find(key);
    return it != picture.joined.end() ? it->second : 0;
  };
  // Each touched pair's edges (a self-loop's keys) before and after, and its joined arcs now.
  struct Touched {
    std::uint64_t u, t, before, after, joined;
  };
  std::vector<Touched> pairs;
  pairs.reserve(touched.size());
  for (const std::uint64_t key : touched) {
    const std::uint64_t u = key >> 32, t = key & 0xffffffffu;
    const std::uint64_t ab = keys_of(u, t), ba = u == t ? 0 : keys_of(t, u);
    const std::int64_t ab_then = static_cast<std::int64_t>(ab) - gained(u, t);
    const std::int64_t ba_then = u == t ? 0 : static_cast<std::int64_t>(ba) - gained(t, u);
    if (ab_then < 0 || ba_then < 0) return std::nullopt;
    const std::uint64_t then_joined = joined_then(key);
    if (then_joined > static_cast<std::uint64_t>(std::min(ab_then, ba_then)) && u != t) return std::nullopt;
    const std::uint64_t now_joined = u != t && ab != 0 && ba != 0 ? joined_now(u, t) : 0;
    if (now_joined > std::min(ab, ba)) qvx::internal_failure("keys shared by a pair's two directions");
    pairs.push_back({u, t, static_cast<std::uint64_t>(ab_then + ba_then) - then_joined, ab + ba - now_joined, now_joined});
  }
  // The degrees of the touched ends before and after (a self-loop's keys twice).
  const auto then_degree = [&](std::uint64_t x) { return x < picture.degree.size() ? picture.degree[x] : 0; };
  std::vector<std::uint64_t> after(ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::uint64_t x = ends[i];
    Signed dx = then_degree(x);
    for (const Touched& p : pairs)
      if (p.u == x || p.t == x)
        dx += (p.u == p.t ? 2 : 1) * (static_cast<Signed>(p.after) - static_cast<Signed>(p.before));
    if (dx < 0 || dx > static_cast<Signed>(kWidestExact)) return std::nullopt;
    after[i] = static_cast<std::uint64_t>(dx);
  }
  const auto degree_at = [&](std::uint64_t y, bool now) -> std::uint64_t {
    if (now) {
      const auto it = std::lower_bound(ends.begin(), ends.end(), y);
      if (it != ends.end() && *it == y) return after[static_cast<std::size_t>(it - ends.begin())];
    }
    return then_degree(y);
  };
  // The products over the edge ends at a touched end, before and after: every untouched pair from
  // the current rows (the same edges at both times), the touched ones from their counts. An edge
  // between two touched ends is met from both, once each; one to an untouched end stands for both
  // of its ends' samples.
  Signed before_sum = 0, after_sum = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::uint64_t x = ends[i];
    const Signed dx_then = then_degree(x), dx_now = after[i];
    const auto add = [&](std::uint64_t y, std::uint64_t edges) {
      const Signed times = in(ends, y) ? 1 : 2;
      before_sum += times * static_cast<Signed>(edges) * dx_then * static_cast<Signed>(degree_at(y, false));
      after_sum += times * static_cast<Signed>(edges) * dx_now * static_cast<Signed>(degree_at(y, true));
    };
    if (!in(touched, pair_key(x, x))) {
      // An untouched self-loop's samples move with its node's degree.
      const Signed loops = static_cast<Signed>(keys_of(x, x));
      before_sum += 2 * loops * dx_then * dx_then;
      after_sum += 2 * loops * dx_now * dx_now;
    }
    for (const auto& [t, ab] : succ[x]) {
      if (t >= n) qvx::internal_failure("slot out of bounds");
      if (t == x || in(touched, pair_key(x, t))) continue;
      const qvx_classes::KeySet* ba = pred[x].get(t);
      add(t, ab.size() + (ba != nullptr ? ba->size() : 0) - joined_then(pair_key(x, t)));
    }
    for (const auto& [t, ba] : pred[x]) {
      if (t >= n) qvx::internal_failure("slot out of bounds");
      if (t == x || in(touched, pair_key(x, t)) || succ[x].get(t) != nullptr) continue;
      add(t, ba.size());
    }
  }
  for (const Touched& p : pairs) {
    if (p.u == p.t) {
      const std::size_t i = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), p.u) - ends.begin());
      const Signed then = then_degree(p.u), now = after[i];
      before_sum += 2 * static_cast<Signed>(p.before) * then * then;
      after_sum += 2 * static_cast<Signed>(p.after) * now * now;
      continue;
    }
    before_sum += 2 * static_cast<Signed>(p.before) * degree_at(p.u, false) * degree_at(p.t, false);
    after_sum += 2 * static_cast<Signed>(p.after) * degree_at(p.u, true) * degree_at(p.t, true);
  }
  Signed squares = static_cast<Signed>(picture.squares), cubes = static_cast<Signed>(picture.cubes);
  Signed degrees = static_cast<Signed>(picture.degrees);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const Signed then = then_degree(ends[i]), now = after[i];
    squares += now * now - then * then;
    cubes += now * now * now - then * then * then;
    degrees += now - then;
  }
  const Signed products = picture.products - before_sum + after_sum;
  if (products < 0 || squares < 0 || cubes < 0 || degrees < 0) qvx::internal_failure("a kept degree sum below zero");
  if (squares > static_cast<Signed>(kExact) || products > static_cast<Signed>(kExact) ||
      cubes > static_cast<Signed>(kExact))
    return std::nullopt;
  // Everything read: the picture takes the revision's state.
  picture.degree.resize(n, 0);
  for (std::size_t i = 0; i < ends.size(); ++i) picture.degree[ends[i]] = static_cast<std::uint32_t>(after[i]);
  for (const Touched& p : pairs) {
    if (p.u == p.t) continue;
    if (p.joined != 0) picture.joined[pair_key(p.u, p.t)] = p.joined;
    else picture.joined.erase(pair_key(p.u, p.t));
  }
  picture.squares = static_cast<Wide>(squares);
  picture.cubes = static_cast<Wide>(cubes);
  picture.degrees = static_cast<Wide>(degrees);
  picture.products = products;
  return degree_pearson(out, g.node_count(), static_cast<std::uint64_t>(picture.degrees / 2),
                        static_cast<double>(static_cast<std::uint64_t>(picture.squares)),
                        static_cast<double>(static_cast<std::uint64_t>(products)),
                        static_cast<double>(static_cast<std::uint64_t>(picture.cubes)));
}

KernelOutput<double> degree_assortativity_directed(const qvx_classes::DiGraph& g) {
  KernelOutput<double> out{0.0, "degree_assortativity_directed", "O(|E|)"};
  const std::uint64_t n = g.node_count();
  std::vector<double> out_d(n), in_d(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    out_d[i] = static_cast<double>(succ_of(g, i).size());
    in_d[i] = static_cast<double>(pred_of(g, i).size());
  }
  double sxx = 0.0, syy = 0.0, sx = 0.0, sy = 0.0, sxy = 0.0;
  std::uint64_t arcs = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const double f = out_d[k];
    for (std::uint64_t t : succ_of(g, k)) {
      const double h = in_d[t];
      sxx += f * f;
      syy += h * h;
      sx += f;
      sy += h;
      sxy += f * h;
      ++arcs;
    }
  }
  out.nodes_touched = n;
  out.edges_scanned = arcs;
  if (arcs == 0) {
    out.value = std::nan("");
    return out;
  }
  const double count = static_cast<double>(arcs);
  const double vx = sxx * count - sx * sx;
  const double vy = syy * count - sy * sy;
  out.value = (sxy * count - sy * sx) / (std::sqrt(vy) * std::sqrt(vx));
  return out;
}

double attribute_assortativity_kernel(const qvx_classes::Graph& g, std::string_view attribute,
                                      const PairCount* count) {
  const auto counts = attribute_mixing_kernel(g, attribute, count);
  // Text pairs as pairs of numbers (any one-to-one numbering: the coefficient numbers the values
  // again by first occurrence in the counts).
  std::unordered_map<std::string_view, std::uint64_t> number;
  const auto number_of = [&](const std::string& t) { return number.try_emplace(t, number.size()).first->second; };
  std::vector<std::pair<DegreePair, std::uint64_t>> numbered;
  numbered.reserve(counts.size());
  for (const auto& [key, c] : counts) {
    const std::uint64_t a = number_of(key.first);
    numbered.push_back({{a, number_of(key.second)}, c});
  }
  return attribute_assortativity_of_counts(numbered);
}

double attribute_assortativity_of_counts(const std::vector<std::pair<DegreePair, std::uint64_t>>& counts) {
  if (counts.empty()) return 0.0;
  // Values numbered in order of first occurrence as either component of a key.
  std::unordered_map<std::uint64_t, std::uint64_t> number;
  const auto number_of = [&](std::uint64_t t) { return number.try_emplace(t, number.size()).first->second; };
  std::uint64_t total = 0;
  for (const auto& [key, c] : counts) {
    number_of(key.first);
    number_of(key.second);
    total += c;
  }
  if (total == 0) return 0.0;
  const std::uint64_t k = number.size();
  SparseRows m(k);
  for (const auto& [key, c] : counts)
    m[number.at(key.first)].emplace_back(number.at(key.second), static_cast<double>(c) / static_cast<double>(total));
  return attribute_of_matrix(m);
}

namespace {

double attribute_of_matrix(SparseRows& m) {
  const std::uint64_t k = m.size();
  sort_rows(m);
  double trace = -0.0;
  bool diagonal = false;
  for (std::uint64_t i = 0; i < k; ++i)
    for (const auto& [c, v] : m[i])
      if (c == i) {
        trace += v;
        diagonal = true;
      }
  if (!diagonal) trace = 0.0;  // -0.0 plus k zero terms
  // S: per row l, the inner sums over i ascending for every column v, added in ascending v.
  double square = 0.0;
  std::vector<double> acc(k, 0.0);
  std::vector<std::uint8_t> touched(k, 0);
  std::vector<std::uint64_t> columns;
  for (std::uint64_t l = 0; l < k; ++l) {
    columns.clear();
    for (const auto& [i, mli] : m[l])
      for (const auto& [v, miv] : m[i]) {
        if (touched[v] == 0) {
          touched[v] = 1;
          acc[v] = 0.0;
          columns.push_back(v);
        }
        acc[v] += mli * miv;
      }
    std::sort(columns.begin(), columns.end());
    for (std::uint64_t v : columns) {
      square += acc[v];
      touched[v] = 0;
    }
  }
  if (std::fabs(1.0 - square) < 1e-15) return std::nan("");
  return (trace - square) / (1.0 - square);
}

}  // namespace

NumericAssortativity numeric_assortativity_kernel(const qvx_classes::Graph& g, std::string_view attribute,
                                                  const PairCount* count) {
  NumericAssortativity out;
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  // Without holes a node's slot is its dense index: its map is read from the column directly.
  const bool by_slot = !nodes.has_holes() && g.node_attr_maps().size() >= n;
  const std::vector<std::string_view> names = by_slot ? std::vector<std::string_view>{} : nodes.live_names();
  std::vector<std::optional<double>> values(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const qvx::runtime::AttrMap* attrs = by_slot ? &g.node_attr_maps()[i] : g.node_attrs(names[i]);
    const qvx::runtime::CgseValue* v = attrs != nullptr ? attrs->get(attribute) : nullptr;
    if (v == nullptr) continue;
    values[i] = qvx::runtime::number_of_value(*v);
    if (!values[i]) {
      out.unusable = i;
      return out;
    }
  }
  return numeric_assortativity_of_values(g, values, count);
}

namespace {

// The counts C by cell of a (k + 1)-sided grid whose last row and column take the edges with an
// end without a value, so the walk needs no test for them. Integer counts: the walk's order does
// not matter, so the edge store's entries (below the pool's share of a walk) or the rows are
// walked as they stand and the store's recovered walk is asked for only when rows and store
// disagree.
template <class Number>
std::vector<std::uint64_t> count_grid(const qvx_classes::Graph& g, const std::vector<Number>& number,
                                      std::uint64_t side, const PairCount* count, const RowCounts* laid) {
  std::vector<std::uint64_t> grid(side * side, 0);
  const Number* num = number.data();
  std::uint64_t* cells = grid.data();
  bool whole;
  const auto add_transpose = [&] {
    // One orientation counted, the other added from the transpose (a self-loop's cell twice).
    for (std::uint64_t i = 0; i < side; ++i)
      for (std::uint64_t j = i; j < side; ++j) {
        const std::uint64_t both = cells[i * side + j] + cells[j * side + i];
        cells[i * side + j] = both;
        cells[j * side + i] = both;
      }
  };
  if (count == nullptr && laid == nullptr && structure_detail::edge_entries_on.load(std::memory_order_relaxed) &&
      2 * g.edge_count() < structure_detail::kCellWalkParallelEntries &&
      structure_detail::count_entry_cells(g, num, side, cells, nullptr)) {
    add_transpose();
    return grid;
  }
  if ((count == nullptr || laid != nullptr) && structure_detail::rows_walk_densely(g)) {
    // One orientation counted, the other added from the transpose (a self-loop's cell twice).
    whole = structure_detail::count_row_cells(g, number, side, cells, nullptr, nullptr, laid);
    add_transpose();
  } else if (count == nullptr) {
    whole = g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) {
      const std::uint64_t i = num[u], j = num[v];
      ++cells[i * side + j];
      ++cells[j * side + i];
    });
  } else {
    whole = g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) {
      const std::uint64_t i = num[u], j = num[v], c = (*count)(u, v);
      cells[i * side + j] += c;
      cells[j * side + i] += c;
    });
  }
  if (!whole) {
    std::fill(grid.begin(), grid.end(), 0);
    for (const auto& e : g.dense_edge_pairs()) {
      const std::uint64_t i = num[e.u], j = num[e.v], c = count ? (*count)(e.u, e.v) : 1;
      cells[i * side + j] += c;
      cells[j * side + i] += c;
    }
  }
  return grid;
}

template <class Number>
std::vector<Number> narrow_numbers(const std::vector<std::uint32_t>& number) {
  return std::vector<Number>(number.begin(), number.end());
}

}  // namespace

NumericAssortativity numeric_assortativity_of_values(const qvx_classes::Graph& g,
                                                     const std::vector<std::optional<double>>& values,
                                                     const PairCount* count) {
  const std::uint64_t n = g.node_count();
  if (values.size() != n) qvx::internal_failure("one value cell per node");
  DistinctBits distinct;
  std::vector<std::uint32_t> number(n, DistinctBits::kNone);
  for (std::uint64_t i = 0; i < n; ++i)
    if (values[i]) number[i] = distinct.number(std::bit_cast<std::uint64_t>(*values[i]));
  return numeric_assortativity_of_numbers(g, std::move(number), distinct, count);
}

namespace {

// The distinct values in bit-pattern order: `number` renumbered by rank in place, a node without a
// value looked up under the bit pattern 0: it takes the number of +0.0 when some node holds +0.0
// (the least pattern, so the first in order), else the number k, which leaves it and its edges
// out. The values by rank.
std::vector<double> rank_numbers(std::vector<std::uint32_t>& number, const DistinctBits& distinct) {
  constexpr std::uint32_t kAbsent = DistinctBits::kNone;
  const std::uint64_t k = distinct.met().size();
  std::vector<std::uint32_t> order(k);
  for (std::uint32_t id = 0; id < k; ++id) order[id] = id;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return distinct.met()[a] < distinct.met()[b]; });
  std::vector<std::uint32_t> rank(k);
  std::vector<double> x(k);
  for (std::uint32_t r = 0; r < k; ++r) {
    rank[order[r]] = r;
    x[r] = std::bit_cast<double>(distinct.met()[order[r]]);
  }
  const std::uint32_t absent = distinct.met()[order[0]] == 0 ? 0 : static_cast<std::uint32_t>(k);
  for (std::uint32_t& c : number) c = c == kAbsent ? absent : rank[c];
  return x;
}

// The counts below the last row and column of a (k + 1)-sided grid as the sparse rows of M (each
// count over the total); false without samples.
bool grid_rows(const std::vector<std::uint64_t>& grid, std::uint64_t k, SparseRows& m) {
  const std::uint64_t side = k + 1;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < k; ++i)
    for (std::uint64_t j = 0; j < k; ++j) total += grid[i * side + j];
  if (total == 0) return false;
  const double t = static_cast<double>(total);
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::uint64_t* row = grid.data() + i * side;
    std::uint64_t met = 0;
    for (std::uint64_t j = 0; j < k; ++j) met += row[j] != 0 ? 1 : 0;
    m[i].reserve(met);  // each row's block once, not grown along the way
    for (std::uint64_t j = 0; j < k; ++j)
      if (const std::uint64_t c = row[j]; c != 0) m[i].emplace_back(j, static_cast<double>(c) / t);
  }
  return true;
}

// The counts by cell i * k + j as the sparse rows of M; false without samples.
bool cell_rows(const std::unordered_map<std::uint64_t, std::uint64_t>& cell, std::uint64_t total, std::uint64_t k,
               SparseRows& m) {
  if (total == 0) return false;
  const double t = static_cast<double>(total);
  for (const auto& [ij, c] : cell) m[ij / k].emplace_back(ij % k, static_cast<double>(c) / t);
  sort_rows(m);
  return true;
}

// The coefficient's denominator from M's row sums `a` (its column sums too: M is symmetric) and
// the values by rank.
double numeric_sigma(const std::vector<double>& a, const std::vector<double>& x) {
  const std::uint64_t k = x.size();
  const std::vector<double>& b = a;
  double mu_b = -0.0, e_b = -0.0, mu_a = -0.0, e_a = -0.0;
  for (std::uint64_t j = 0; j < k; ++j) {
    mu_b += b[j] * x[j];
    e_b += (b[j] * x[j]) * x[j];
  }
  for (std::uint64_t i = 0; i < k; ++i) {
    mu_a += a[i] * x[i];
    e_a += (a[i] * x[i]) * x[i];
  }
  return std::sqrt((e_a - mu_a * mu_a) * (e_b - mu_b * mu_b));
}

// The coefficient from M (symmetric, its rows ascending by column) and the values by rank.
void numeric_from_rows(const SparseRows& m, const std::vector<double>& x, NumericAssortativity& out) {
  const std::uint64_t k = x.size();
  // M is symmetric: column sums equal row sums, and column j read down equals row j read across.
  std::vector<double> a(k);
  for (std::uint64_t i = 0; i < k; ++i) a[i] = dense_row_sum(m[i]);
  const std::vector<double>& b = a;
  const double sigma = numeric_sigma(a, x);
  if (std::fabs(sigma) < 1e-15) {
    out.value = std::nan("");
    return;
  }
  double num = 0.0;
  for (std::uint64_t i = 0; i < k; ++i) {
    auto next = m[i].begin();
    for (std::uint64_t j = 0; j < k; ++j) {
      double mij = 0.0;
      if (next != m[i].end() && next->first == j) mij = (next++)->second;
      num += (mij - b[i] * a[j]) * (x[j] * x[i]);
    }
  }
  out.value = num / sigma;
}

// numeric_from_rows over the counts below the last row and column of a (k + 1)-sided grid read in
// place, k = x.size(): each count over the total where numeric_from_rows reads a row's entry, 0.0
// where the row has none, in the same order, so the bits are the same (every cell read alike: an
// empty cell's test would be mispredicted about as often as not); no sparse rows are built
// (their blocks, fresh pages on a first call, cost more than the grid's reads). Without samples
// the value stays as it is.
void numeric_from_grid(const std::vector<std::uint64_t>& grid, const std::vector<double>& x, NumericAssortativity& out) {
  const std::uint64_t k = x.size(), side = k + 1;
  if (grid.size() != side * side) qvx::internal_failure("a grid of side k + 1");
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < k; ++i)
    for (std::uint64_t j = 0; j < k; ++j) total += grid[i * side + j];
  if (total == 0) return;
  const double t = static_cast<double>(total);
  // As dense_row_sum, without a branch on each cell: from -0.0 over every count, an empty cell's
  // +0.0 changing no sum but -0.0 (which it makes +0.0, as dense_row_sum gives an empty row).
  std::vector<double> a(k);
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::uint64_t* row = grid.data() + i * side;
    double sum = -0.0;
    for (std::uint64_t j = 0; j < k; ++j) sum += static_cast<double>(row[j]) / t;
    a[i] = sum;
  }
  const std::vector<double>& b = a;
  const double sigma = numeric_sigma(a, x);
  if (std::fabs(sigma) < 1e-15) {
    out.value = std::nan("");
    return;
  }
  double num = 0.0;
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::uint64_t* row = grid.data() + i * side;
    for (std::uint64_t j = 0; j < k; ++j) {
      const double mij = static_cast<double>(row[j]) / t;  // 0.0 for an empty cell
      num += (mij - b[i] * a[j]) * (x[j] * x[i]);
    }
  }
  out.value = num / sigma;
}

// The counts C by cell of the grid, read from a store's own rows: every neighbour of every node
// by its count (each edge from both ends), a self-loop's cell twice. `number` by slot, a dead
// slot's row empty. Integer counts: the rows are summed in fixed chunks over the pool, joined in
// any order.
// `kLoopTimes`: what a self-loop adds to its cell per edge (the numeric sample pairs count it from
// both ends, the attribute mixing counts once).
template <std::uint64_t kLoopTimes = 2, class Number, class Rows>
std::vector<std::uint64_t> count_grid_of_rows(const Rows& rows, const std::vector<Number>& number, std::uint64_t side) {
  const std::uint64_t n = rows.size();
  std::vector<std::uint64_t> all;
  // Copies of a type no count can alias (side < 2^12), so the walk keeps them in registers
  // rather than reading them again after every count it stores.
  const Number* const num = number.data();
  const std::uint32_t width = static_cast<std::uint32_t>(side);
  const auto count_into = [&](std::uint64_t* const cells, std::uint64_t from, std::uint64_t to) {
    rows.counted_neighbours(from, to, [cells, num, width](std::uint64_t u, std::uint64_t t, std::uint64_t c) {
      cells[std::uint64_t{num[u]} * width + num[t]] += t == u ? kLoopTimes * c : c;
    });
  };
  constexpr std::uint64_t kParallelEntries = 1u << 16, kChunks = 16;
  if (rows.entries() < kParallelEntries) {
    all.assign(side * side, 0);
    count_into(all.data(), 0, n);
    return all;
  }
  // One grid for each run of chunks the pool hands a thread (a grid is as large as a chunk's
  // counts for few rows), added up after it.
  std::mutex merge;
  const std::uint64_t size = (n + kChunks - 1) / kChunks;
  qvx::runtime::split_over_pool(kChunks, [&](std::size_t b, std::size_t e) {
    std::vector<std::uint64_t> mine(side * side, 0);
    for (std::size_t k = b; k < e; ++k) count_into(mine.data(), std::min(n, k * size), std::min(n, (k + 1) * size));
    std::lock_guard<std::mutex> held(merge);
    if (all.empty()) {
      all = std::move(mine);
      return;
    }
    for (std::size_t c = 0; c < all.size(); ++c) all[c] += mine[c];
  });
  if (all.empty()) all.assign(side * side, 0);
  return all;
}

// The coefficient from the counts C by cell: a dense grid for few values (numbers of one or two bytes a
// node, so the edge walk's scattered reads stay in cache), else a hash map of the cells met.
// `grid_of(narrow numbers, side)` counts the grid, `cells_of(cell, total)` the map (i * k + j -> count)
// and its total; both read `number` as rank_numbers leaves it.
using CellCounts = std::unordered_map<std::uint64_t, std::uint64_t>;
template <class GridOf, class CellsOf>
NumericAssortativity numeric_by_cells(std::vector<std::uint32_t>& number, const DistinctBits& distinct,
                                      GridOf&& grid_of, CellsOf&& cells_of) {
  NumericAssortativity out;
  const std::uint64_t k = distinct.met().size();
  if (k == 0) return out;
  const std::vector<double> x = rank_numbers(number, distinct);
  SparseRows m;
  constexpr std::uint64_t kGridSide = 2048;
  if (k <= kGridSide) {
    const std::uint64_t side = k + 1;
    const std::vector<std::uint64_t> grid = k < 255 ? grid_of(narrow_numbers<std::uint8_t>(number), side)
                                                    : grid_of(narrow_numbers<std::uint16_t>(number), side);
    if (numeric_dense_grid_on.load(std::memory_order_relaxed)) {
      numeric_from_grid(grid, x, out);
      return out;
    }
    m.resize(k);
    if (!grid_rows(grid, k, m)) return out;
  } else {
    m.resize(k);
    CellCounts cell;
    std::uint64_t total = 0;
    cells_of(cell, total);
    if (!cell_rows(cell, total, k, m)) return out;
  }
  numeric_from_rows(m, x, out);
  return out;
}

// A grid counted from the rows alone.
struct NoEntryCells {
  template <class Narrow>
  bool operator()(const Narrow&, std::uint64_t, std::uint64_t*) const noexcept {
    return false;
  }
};

// `entry_cells(narrow numbers, side, cells)`: one orientation of every edge counted into the zeroed
// grid from elsewhere than the rows, the other then added from the transpose (a self-loop's cell
// twice); false where it cannot, the rows then counted into a grid of their own.
template <class Rows, class EntryCells = NoEntryCells>
NumericAssortativity numeric_of_rows(const Rows& rows, std::vector<std::uint32_t> number, const DistinctBits& distinct,
                                     EntryCells&& entry_cells = {}) {
  if (number.size() != rows.size()) qvx::internal_failure("one value number per slot");
  const std::uint64_t k = distinct.met().size();
  return numeric_by_cells(
      number, distinct,
      [&](const auto& narrow, std::uint64_t side) {
        if constexpr (!std::is_same_v<std::decay_t<EntryCells>, NoEntryCells>) {
          std::vector<std::uint64_t> grid(side * side, 0);
          std::uint64_t* cells = grid.data();
          if (entry_cells(narrow, side, cells)) {
            for (std::uint64_t i = 0; i < side; ++i)
              for (std::uint64_t j = i; j < side; ++j) {
                const std::uint64_t both = cells[i * side + j] + cells[j * side + i];
                cells[i * side + j] = both;
                cells[j * side + i] = both;
              }
            return grid;
          }
        }
        return count_grid_of_rows(rows, narrow, side);
      },
      [&](CellCounts& cell, std::uint64_t& total) {
        rows.counted_neighbours(0, rows.size(), [&](std::uint64_t u, std::uint64_t t, std::uint64_t c) {
          const std::uint64_t i = number[u], j = number[t];
          if (i == k || j == k) return;
          const std::uint64_t times = t == u ? 2 * c : c;
          cell[i * k + j] += times;
          total += times;
        });
      });
}

}  // namespace

NumericAssortativity numeric_assortativity_of_numbers(const qvx_classes::Graph& g, std::vector<std::uint32_t> number,
                                                      const DistinctBits& distinct, const PairCount* count,
                                                      const RowCounts* laid) {
  laid = laid_along(laid, g);
  if (number.size() != g.node_count()) qvx::internal_failure("one value number per node");
  const std::uint64_t k = distinct.met().size();
  return numeric_by_cells(
      number, distinct,
      [&](const auto& narrow, std::uint64_t side) { return count_grid(g, narrow, side, count, laid); },
      [&](CellCounts& cell, std::uint64_t& total) {
        const auto add = [&](std::uint64_t u, std::uint64_t v, std::uint64_t c) {
          const std::uint64_t i = number[u], j = number[v];
          if (i == k || j == k) return;
          cell[i * k + j] += c;
          cell[j * k + i] += c;
          total += 2 * c;
        };
        const auto restart = [&] {
          cell.clear();
          total = 0;
        };
        structure_detail::for_each_counted_edge(g, count, laid, restart, add);
      });
}

namespace {

// `number` by dense index laid out by slot (none: slots are dense), a dead slot's cell unset.
std::vector<std::uint32_t> numbers_by_slot(std::vector<std::uint32_t> number, std::uint64_t slots,
                                           const std::vector<std::uint64_t>* dense) {
  if (dense == nullptr) {
    number.resize(slots, DistinctBits::kNone);
    return number;
  }
  std::vector<std::uint32_t> out(slots, DistinctBits::kNone);
  for (std::uint64_t s = 0; s < slots && s < dense->size(); ++s)
    if ((*dense)[s] < number.size()) out[s] = number[(*dense)[s]];
  return out;
}

// A MultiGraph's `number` by dense index laid out by slot straight from its node order (the i-th
// live entry of the order is the slot of dense index i), a dead slot's cell unset: no slot -> dense
// map is built for one scatter.
std::vector<std::uint32_t> numbers_by_order(const std::vector<std::uint32_t>& number, std::uint64_t slots,
                                            const qvx_classes::MultiNodeTable& nodes) {
  std::vector<std::uint32_t> out(slots, DistinctBits::kNone);
  std::uint64_t next = 0;
  for (const std::uint64_t s : nodes.order()) {
    if (s == qvx_classes::kNoSlot) continue;
    if (s >= slots || !nodes.is_live(s) || next >= number.size()) qvx::internal_failure("live entry");
    out[s] = number[next++];
  }
  return out;
}

}  // namespace

std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::DiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct) {
  const std::vector<qvx_classes::Row>& succ = g.succ_rows().rows();
  const std::vector<qvx_classes::Row>& pred = g.pred_rows().rows();
  const qvx_classes::NodeTable& nodes = g.node_table();
  if (number.size() != g.node_count() || succ.size() >= (std::uint64_t{1} << 31) || pred.size() != succ.size() ||
      succ.size() < nodes.slot_count())
    return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = nodes.slot_dense_map();
  return numeric_of_rows(JoinedArcRows{succ, pred, g.edge_count()},
                         numbers_by_slot(std::move(number), succ.size(), dense ? &*dense : nullptr), distinct);
}

namespace {

// One orientation of every edge of a MultiGraph (every arc of a MultiDiGraph) counted from its edge
// store's entries in their order into `cells` (side x side), each pair's cell by its keys: one
// sequential pass over the entries where the rows lie in blocks of their own. A pair of many keys holds them apart from its
// entry, asked for some entries ahead. False where the entries do not hold the store's edges (the
// cells then partly counted). `num` by slot, `slots` long. Complexity: O(m).
template <class Number, class Store>
bool count_multi_entry_cells(const Store& g, const Number* num, std::uint64_t slots, std::uint64_t side,
                             std::uint64_t* cells) {
  const auto& edges = g.edge_store();
  const std::size_t m = edges.size();
  const std::uint32_t width = static_cast<std::uint32_t>(side);
  constexpr std::size_t kAhead = 16;
  std::uint64_t met = 0;
  for (std::size_t e = 0; e < m; ++e) {
    if (e + kAhead < m)
      if (const qvx_classes::KeyedCell& later = edges.at_position(e + kAhead).second; !later.is_inline())
        later.prefetch_body();
    const auto& [p, keys] = edges.at_position(e);
    if (p.first >= slots || p.second >= slots) qvx::internal_failure("slot out of bounds");
    const std::uint64_t c = keys.size();
    cells[std::uint64_t{num[p.first]} * width + num[p.second]] += c;
    met += c;
  }
  return met == g.edge_count();
}

}  // namespace

std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::MultiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct) {
  const std::uint64_t slots = g.nodes().slot_count();
  if (number.size() != g.node_count() || slots >= (std::uint64_t{1} << 31) || g.adjacency().size() < slots)
    return std::nullopt;
  const MultiGraphRows rows{g.adjacency(), g.edge_count()};
  std::vector<std::uint32_t> by_slot = numbers_by_order(number, g.adjacency().size(), g.nodes());
  // Below the pool's share of a walk the grid comes from the edge store's entries.
  if (!structure_detail::edge_entries_on.load(std::memory_order_relaxed) ||
      2 * g.edge_count() >= structure_detail::kCellWalkParallelEntries)
    return numeric_of_rows(rows, std::move(by_slot), distinct);
  return numeric_of_rows(rows, std::move(by_slot), distinct, [&](const auto& narrow, std::uint64_t side, std::uint64_t* cells) {
    return count_multi_entry_cells(g, narrow.data(), narrow.size(), side, cells);
  });
}

// Whether a MultiDiGraph's own rows carry the numeric walk over `numbers` node numbers: one number a
// node, slots within 31 bits, a predecessor row a successor row, a row a slot.
namespace {
// The walk searches a node's pairs by their other end: each group ascending (as joined_degrees
// gives them), else a sorted copy in `sorted`.
const JoinedDegrees* joined_by_ends(const JoinedDegrees& joined, JoinedDegrees& sorted) {
  const auto by_ends = [](const JoinedDegrees::Pair& x, const JoinedDegrees::Pair& y) {
    return x.u != y.u ? x.u < y.u : x.t < y.t;
  };
  if (std::is_sorted(joined.pairs.begin(), joined.pairs.end(), by_ends)) return &joined;
  sorted.pairs = joined.pairs;
  std::sort(sorted.pairs.begin(), sorted.pairs.end(), by_ends);
  return &sorted;
}

bool keyed_own_rows_fit(const qvx_classes::MultiDiGraph& g, std::size_t numbers) {
  const std::size_t rows = g.succ_rows().size();
  return numbers == g.node_count() && rows < (std::uint64_t{1} << 31) && g.pred_rows().size() == rows &&
         rows >= g.node_table().slot_count();
}
}  // namespace

std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct,
                                                                   const SharedKeysBySlot* shared) {
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  const qvx_classes::NodeTable& nodes = g.node_table();
  if (!keyed_own_rows_fit(g, number.size())) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = nodes.slot_dense_map();
  return numeric_of_rows(JoinedKeyedRows{succ, pred, g.edge_count(), shared},
                         numbers_by_slot(std::move(number), succ.size(), dense ? &*dense : nullptr), distinct);
}

std::optional<NumericAssortativity> numeric_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                                   std::vector<std::uint32_t> number,
                                                                   const DistinctBits& distinct,
                                                                   const JoinedDegrees& joined) {
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  const qvx_classes::NodeTable& nodes = g.node_table();
  if (!keyed_own_rows_fit(g, number.size())) return std::nullopt;
  check_joined_pairs(joined, succ.size());
  JoinedDegrees sorted;
  const JoinedDegrees* given = joined_by_ends(joined, sorted);
  const std::optional<std::vector<std::uint64_t>> dense = nodes.slot_dense_map();
  return numeric_of_rows(JoinedKeyedRows{succ, pred, g.edge_count(), nullptr, nullptr, given},
                         numbers_by_slot(std::move(number), succ.size(), dense ? &*dense : nullptr), distinct);
}

std::optional<KeyedEntryCells> keyed_entry_cells(const qvx_classes::MultiDiGraph& g, std::vector<std::uint32_t> number,
                                                 const DistinctBits& distinct) {
  const std::uint64_t k = distinct.met().size();
  if (k == 0 || k > kEntryGridSide || !numeric_dense_grid_on.load(std::memory_order_relaxed) ||
      !structure_detail::edge_entries_on.load(std::memory_order_relaxed) || !keyed_own_rows_fit(g, number.size()))
    return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  std::vector<std::uint32_t> by_slot = numbers_by_slot(std::move(number), g.succ_rows().size(), dense ? &*dense : nullptr);
  KeyedEntryCells out;
  out.x = rank_numbers(by_slot, distinct);
  out.number.assign(by_slot.begin(), by_slot.end());
  out.side = k + 1;
  out.grid.assign(out.side * out.side, 0);
  out.whole = count_multi_entry_cells(g, out.number.data(), out.number.size(), out.side, out.grid.data());
  return out;
}

std::optional<NumericAssortativity> numeric_of_entry_cells(const qvx_classes::MultiDiGraph& g, KeyedEntryCells&& cells,
                                                           const JoinedDegrees& joined) {
  const std::uint64_t side = cells.side;
  if (cells.x.size() + 1 != side || cells.grid.size() != side * side || cells.number.size() != g.succ_rows().size())
    qvx::internal_failure("cells counted from the store's entries");
  check_joined_pairs(joined, g.succ_rows().size());
  NumericAssortativity out;
  std::uint64_t* const grid = cells.grid.data();
  const std::uint16_t* const num = cells.number.data();
  if (cells.whole) {
    // Each pair both ways counted its arcs both ways: its joined arcs are one edge each, taken off
    // one orientation (listed from both ends, each once).
    for (const JoinedDegrees::Pair& p : joined.pairs) {
      if (p.u >= p.t) continue;
      std::uint64_t& cell = grid[std::uint64_t{num[p.u]} * side + num[p.t]];
      if (cell < p.joined) qvx::internal_failure("joined arcs past the pair's arcs");
      cell -= p.joined;
    }
    for (std::uint64_t i = 0; i < side; ++i)
      for (std::uint64_t j = i; j < side; ++j) {
        const std::uint64_t both = grid[i * side + j] + grid[j * side + i];
        grid[i * side + j] = both;
        grid[j * side + i] = both;
      }
  } else {
    // The entries did not hold every arc: the rows are walked with the pairs given.
    JoinedDegrees sorted;
    const JoinedDegrees* given = joined_by_ends(joined, sorted);
    cells.grid = count_grid_of_rows(JoinedKeyedRows{g.succ_rows(), g.pred_rows(), g.edge_count(), nullptr, nullptr, given},
                                    cells.number, side);
  }
  numeric_from_grid(cells.grid, cells.x, out);
  return out;
}

namespace {

// The values in the order the canonical walk of the undirected form first meets them, as either
// end of an edge (the mixing counts' order of first occurrence numbers them so): the walk stops
// once every value at an end of some edge is met, which for few values is a few rows in.
class FirstMet {
 public:
  FirstMet(const std::vector<std::uint32_t>& by_slot, std::uint64_t values, std::uint64_t used)
      : num_(by_slot), seen_(values, 0), used_(used) {
    order_.reserve(used);
  }
  // The edge (s, t) of the walk: the value of s, then that of t.
  void edge(std::uint64_t s, std::uint64_t t) {
    meet(s);
    meet(t);
  }
  void meet(std::uint64_t slot) {
    const std::uint32_t v = num_.at(slot);
    if (v >= seen_.size()) qvx::internal_failure("a value number past the values");
    if (seen_[v] == 0) {
      seen_[v] = 1;
      order_.push_back(v);
    }
  }
  bool unmet(std::uint64_t slot) const { return seen_.at(num_.at(slot)) == 0; }
  bool done() const { return order_.size() >= used_; }
  std::vector<std::uint32_t> take() { return std::move(order_); }

 private:
  const std::vector<std::uint32_t>& num_;
  std::vector<std::uint8_t> seen_;
  std::vector<std::uint32_t> order_;
  std::uint64_t used_;
};

// The walk of a directed store's form (directed_rows_form): row s lists, at or past s, its
// successors in row order, then the sources t > s of arcs into s without an arc s -> t, by
// ascending t (their edges come when t's arcs are walked). `target(e)`: an entry's slot.
template <class Rows, class Target>
void directed_first_met(const Rows& succ, const Rows& pred, Target&& target, FirstMet& met) {
  const std::uint64_t n = succ.size();
  std::vector<std::uint8_t> out_of;  // s's successors, marked while its sources are read
  std::vector<std::uint64_t> later;
  for (std::uint64_t s = 0; s < n && !met.done(); ++s) {
    for (const auto& e : succ[s]) {
      const std::uint64_t t = target(e);
      if (t >= n) qvx::internal_failure("slot out of bounds");
      if (t >= s) met.edge(s, t);
    }
    if (met.done()) break;
    if (out_of.empty()) out_of.assign(n, 0);
    for (const auto& e : succ[s]) out_of[target(e)] = 1;
    later.clear();
    bool any = false;
    for (const auto& e : pred[s]) {
      const std::uint64_t t = target(e);
      if (t >= n) qvx::internal_failure("slot out of bounds");
      if (t <= s || out_of[t] != 0) continue;
      any = true;
      if (met.unmet(t)) later.push_back(t);
    }
    for (const auto& e : succ[s]) out_of[target(e)] = 0;
    if (!any) continue;
    met.meet(s);
    std::sort(later.begin(), later.end());
    for (const std::uint64_t t : later) met.meet(t);
  }
}

// The coefficient from the mixing counts C read off the store's rows (each edge from both ends, a
// self-loop once: the mixing counts of the form) and the values' order of first meeting, numbered
// so as attribute_assortativity_of_counts numbers them. `first_met(met)` walks the form's order.
template <class Rows, class FirstMetWalk>
std::optional<double> attribute_of_rows(const Rows& rows, const std::vector<std::uint32_t>& by_slot,
                                        std::uint64_t values, FirstMetWalk&& first_met) {
  constexpr std::uint64_t kGridSide = 2048;  // past that the form's sparse walk is the cheaper
  if (values > kGridSide || by_slot.size() != rows.size()) return std::nullopt;
  const std::uint64_t k = values;
  const std::vector<std::uint64_t> grid = k < 255
                                              ? count_grid_of_rows<1>(rows, narrow_numbers<std::uint8_t>(by_slot), k)
                                              : count_grid_of_rows<1>(rows, narrow_numbers<std::uint16_t>(by_slot), k);
  std::vector<std::uint8_t> used(k, 0);
  std::uint64_t total = 0, used_count = 0;
  for (std::uint64_t a = 0; a < k; ++a)
    for (std::uint64_t b = 0; b < k; ++b)
      if (const std::uint64_t c = grid[a * k + b]; c != 0) {
        total += c;
        used_count += used[a] == 0 ? 1 : 0;
        used[a] = 1;
      }
  if (total == 0) return 0.0;
  FirstMet met(by_slot, k, used_count);
  first_met(met);
  const std::vector<std::uint32_t> order = met.take();
  if (order.size() != used_count) qvx::internal_failure("every value at an edge's end met by the walk");
  std::vector<std::uint64_t> rank(k, k);
  for (std::uint64_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  SparseRows m(used_count);
  const double t = static_cast<double>(total);
  for (std::uint64_t a = 0; a < k; ++a)
    for (std::uint64_t b = 0; b < k; ++b)
      if (const std::uint64_t c = grid[a * k + b]; c != 0) {
        if (rank[a] >= used_count || rank[b] >= used_count) qvx::internal_failure("a counted value never met");
        m[rank[a]].emplace_back(rank[b], static_cast<double>(c) / t);
      }
  return attribute_of_matrix(m);
}

// Arc slots within 31 bits, a predecessor row a successor row, a row a slot; `number` one a node.
template <class Store>
bool directed_rows_fit(const Store& g, std::size_t numbers) {
  const std::size_t rows = g.succ_rows().size();
  return numbers == g.node_count() && rows < (std::uint64_t{1} << 31) && g.pred_rows().size() == rows &&
         rows >= g.node_table().slot_count();
}

std::optional<double> attribute_of_keyed_rows(const qvx_classes::MultiDiGraph& g, std::vector<std::uint32_t> number,
                                              std::uint64_t values, const JoinedDegrees* given) {
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  if (!directed_rows_fit(g, number.size())) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  const std::vector<std::uint32_t> by_slot = numbers_by_slot(std::move(number), succ.size(), dense ? &*dense : nullptr);
  return attribute_of_rows(JoinedKeyedRows{succ, pred, g.edge_count(), nullptr, nullptr, given}, by_slot, values,
                           [&](FirstMet& met) {
                             directed_first_met(succ, pred, [](const auto& e) { return std::uint64_t{e.first}; }, met);
                           });
}

}  // namespace

std::optional<double> attribute_assortativity_own_rows(const qvx_classes::DiGraph& g, std::vector<std::uint32_t> number,
                                                       std::uint64_t values) {
  const std::vector<qvx_classes::Row>& succ = g.succ_rows().rows();
  const std::vector<qvx_classes::Row>& pred = g.pred_rows().rows();
  if (!directed_rows_fit(g, number.size()) || pred.size() != succ.size()) return std::nullopt;
  // The form is put together from these rows only where they hold every arc.
  std::uint64_t arcs = 0;
  for (const qvx_classes::Row& r : succ) arcs += r.size();
  if (arcs != g.edge_count()) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  const std::vector<std::uint32_t> by_slot = numbers_by_slot(std::move(number), succ.size(), dense ? &*dense : nullptr);
  return attribute_of_rows(JoinedArcRows{succ, pred, g.edge_count()}, by_slot, values, [&](FirstMet& met) {
    directed_first_met(succ, pred, [](qvx_classes::RowEntry t) { return std::uint64_t{t}; }, met);
  });
}

std::optional<double> attribute_assortativity_own_rows(const qvx_classes::MultiGraph& g,
                                                       std::vector<std::uint32_t> number, std::uint64_t values) {
  const std::uint64_t slots = g.nodes().slot_count();
  const std::vector<qvx_classes::MultiRow>& rows = g.adjacency();
  if (number.size() != g.node_count() || slots >= (std::uint64_t{1} << 31) || rows.size() < slots)
    return std::nullopt;
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  const std::vector<std::uint32_t> by_slot = numbers_by_slot(std::move(number), rows.size(), &dense);
  // The form's rows are the store's, in node order (multigraph_to_graph's): row i's entries at or
  // past i in row order.
  return attribute_of_rows(MultiGraphRows{rows, g.edge_count()}, by_slot, values, [&](FirstMet& met) {
    std::uint64_t i = 0;
    for (const std::uint64_t s : g.nodes().order()) {
      if (met.done()) break;
      if (s == qvx_classes::kNoSlot) continue;
      if (s >= rows.size()) qvx::internal_failure("live entry");
      for (const auto& [t, keys] : rows[s])
        if (dense.at(t) >= i) met.edge(s, t);
      ++i;
    }
  });
}

std::optional<double> attribute_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                       std::vector<std::uint32_t> number, std::uint64_t values) {
  return attribute_of_keyed_rows(g, std::move(number), values, nullptr);
}

std::optional<double> attribute_assortativity_own_rows(const qvx_classes::MultiDiGraph& g,
                                                       std::vector<std::uint32_t> number, std::uint64_t values,
                                                       const JoinedDegrees& joined) {
  if (!directed_rows_fit(g, number.size())) return std::nullopt;
  check_joined_pairs(joined, g.succ_rows().size());
  JoinedDegrees sorted;
  return attribute_of_keyed_rows(g, std::move(number), values, joined_by_ends(joined, sorted));
}

namespace {

// average_neighbor_degree_kernel's sums read off a store's rows by slot: each node's degree (every
// neighbour by its count, a self-loop twice), then the sum over its neighbours of count times
// degree, both integers, so any split gives the kernel's bits. `split`: whether a row walk calls f
// only for the nodes of the rows it walks (the given pairs also give the far end's share), so that
// the rows may be split over the pool. `dense_of(slot)`: the dense index of a live slot.
template <class Rows, class DenseOf, class Nodes>
std::vector<double> neighbor_degrees_of_rows(const Rows& rows, std::uint64_t n, bool split, DenseOf&& dense_of,
                                             const Nodes& nodes, std::vector<std::uint64_t>&& known = {}) {
  const std::uint64_t slots = rows.size();
  constexpr std::uint64_t kParallelEntries = 1u << 16, kChunks = 16;
  const auto over_rows = [&](auto&& walk) {
    if (!split || rows.entries() < kParallelEntries) {
      walk(std::uint64_t{0}, slots);
      return;
    }
    const std::uint64_t size = (slots + kChunks - 1) / kChunks;
    qvx::runtime::split_over_pool(kChunks, [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) walk(std::min(slots, k * size), std::min(slots, (k + 1) * size));
    });
  };
  // The degrees (a self-loop's keys twice) read by the caller, else by a first walk.
  std::vector<std::uint64_t> degree = std::move(known), sum(slots, 0);
  if (degree.empty()) {
    degree.assign(slots, 0);
    std::uint64_t* const d = degree.data();
    over_rows([&](std::uint64_t from, std::uint64_t to) {
      rows.counted_neighbours(from, to,
                              [d](std::uint64_t u, std::uint64_t t, std::uint64_t c) { d[u] += t == u ? 2 * c : c; });
    });
  } else if (degree.size() != slots) {
    qvx::internal_failure("a degree per slot");
  }
  const std::uint64_t* const deg = degree.data();
  std::uint64_t* const into = sum.data();
  over_rows([&](std::uint64_t from, std::uint64_t to) {
    rows.counted_neighbours(from, to,
                            [deg, into](std::uint64_t u, std::uint64_t t, std::uint64_t c) { into[u] += c * deg[t]; });
  });
  std::vector<double> out(n, 0.0);
  for (std::uint64_t u = 0; u < slots && u < nodes.slot_count(); ++u) {
    if (!nodes.is_live(u)) continue;
    const std::uint64_t i = dense_of(u);
    if (i >= n) qvx::internal_failure("live entry");
    if (degree[u] != 0) out[i] = static_cast<double>(sum[u]) / static_cast<double>(degree[u]);
  }
  return out;
}

std::optional<std::vector<double>> neighbor_degrees_of_keyed_rows(const qvx_classes::MultiDiGraph& g,
                                                                  const JoinedDegrees* given,
                                                                  std::vector<std::uint64_t>&& known = {}) {
  const std::vector<qvx_classes::KeyedRow>& succ = g.succ_rows();
  const std::vector<qvx_classes::KeyedRow>& pred = g.pred_rows();
  if (!directed_rows_fit(g, g.node_count())) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  return neighbor_degrees_of_rows(
      JoinedKeyedRows{succ, pred, g.edge_count(), nullptr, nullptr, given}, g.node_count(), given == nullptr,
      [&](std::uint64_t slot) { return dense ? dense->at(slot) : slot; }, g.node_table(), std::move(known));
}

}  // namespace

std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::DiGraph& g) {
  const std::vector<qvx_classes::Row>& succ = g.succ_rows().rows();
  const std::vector<qvx_classes::Row>& pred = g.pred_rows().rows();
  if (!directed_rows_fit(g, g.node_count()) || pred.size() != succ.size()) return std::nullopt;
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  return neighbor_degrees_of_rows(
      JoinedArcRows{succ, pred, g.edge_count()}, g.node_count(), true,
      [&](std::uint64_t slot) { return dense ? dense->at(slot) : slot; }, g.node_table());
}

std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::MultiGraph& g) {
  const std::uint64_t slots = g.nodes().slot_count();
  const std::vector<qvx_classes::MultiRow>& rows = g.adjacency();
  if (slots >= (std::uint64_t{1} << 31) || rows.size() < slots) return std::nullopt;
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  return neighbor_degrees_of_rows(
      MultiGraphRows{rows, g.edge_count()}, g.node_count(), true, [&](std::uint64_t slot) { return dense.at(slot); },
      g.node_table());
}

std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::MultiDiGraph& g) {
  return neighbor_degrees_of_keyed_rows(g, nullptr);
}

std::optional<std::vector<double>> average_neighbor_degree_own_rows(const qvx_classes::MultiDiGraph& g,
                                                                    const JoinedDegrees& joined) {
  if (!directed_rows_fit(g, g.node_count())) return std::nullopt;
  const std::uint64_t slots = g.succ_rows().size();
  check_joined_pairs(joined, slots);
  // Degrees read with the pairs both ways, where their self-loops were listed: the walk's degrees
  // are those with each self-loop's keys once more.
  std::vector<std::uint64_t> known;
  if (joined.loops && joined.degree.size() == slots) {
    known = joined.degree;
    for (const auto& [u, keys] : *joined.loops) {
      if (u >= slots) qvx::internal_failure("slot out of bounds");
      known[u] += keys;
    }
  }
  JoinedDegrees sorted;
  return neighbor_degrees_of_keyed_rows(g, joined_by_ends(joined, sorted), std::move(known));
}

}  // namespace qvx::algo
