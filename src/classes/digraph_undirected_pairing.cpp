#include "classes/digraph_undirected_pairing.hpp"

#include <algorithm>
#include <span>

#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

// Row `out` (empty) holds the k entries at `from` in a carved room of batch_room(k).
void carve_row(Row::ChunkCarver& carver, const RowEntry* from, std::size_t k, Row& out) {
  RowEntry* at = carver.place(out, detail::batch_room(k));
  std::copy(from, from + k, at);
  out.resize(k);  // within the room: the capacity stays
}

// `Places`: fill pair_at and repeats (which read the successor rows' positions); without them the
// walk writes only in node order, no cell per arc at random.
template <bool Places>
UndirectedPairing pairing_walk(const DiGraph& g, bool with_rows) {
  using P = UndirectedPairing;
  const NodeTable& nodes = g.node_table();
  const std::vector<Row>& succ = g.succ_rows().rows();
  const std::vector<Row>& pred = g.pred_rows().rows();
  const RowPositions* at = Places ? g.succ_row_positions() : nullptr;
  const std::uint64_t slots = nodes.slot_count();
  if (succ.size() < slots || pred.size() < slots) qvx::internal_failure("index out of bounds");
  // Without holes a slot is its dense index, and no slot-to-dense array is read per entry.
  const bool identity = !nodes.has_holes();
  const std::vector<std::uint64_t> dense = identity ? std::vector<std::uint64_t>() : detail::dense_positions(nodes);
  auto dense_of = [&](std::uint64_t t) { return identity ? t : dense[t]; };
  const std::size_t arcs = g.edge_store().size();
  if (arcs > P::kMaxArcs) qvx::internal_failure("a pairing takes at most kMaxArcs arcs");
  P out;
  if constexpr (Places) out.pair_at.assign(arcs, P::kNone);
  // A block of this length that an earlier pairing handed back (keep_pairs) was written a moment
  // ago and faults on no page; a fresh one is advised huge pages.
  if (!detail::take_kept_block(out.pairs, arcs)) {
    out.pairs.reserve(arcs);
    detail::advise_huge_pages_of(out.pairs);
  }
  // Marks by slot, stamped with the node whose rows they stand for: its predecessors (an arc
  // s -> t with t < s is a second arc exactly when t is among them) and its successors, 32 bits each
  // (slots stay below 2^32 - 1, the unmarked value): 8 bytes a slot, read and written once per arc.
  struct Mark {
    std::uint32_t pred = ~std::uint32_t{0};
    std::uint32_t succ = ~std::uint32_t{0};
  };
  std::vector<Mark> mark(slots);
  // Kept apart, touched only where arcs are reciprocal: by slot, the first of the slot's pending
  // reciprocals (read once per turn, in slot order), and, for the tail at hand, the pair of its arc
  // from this slot.
  std::vector<std::uint32_t> pending(slots, P::kNone);
  std::vector<std::uint32_t> pair_of(slots, P::kNone);
  // A first arc t -> u (t < u) whose reverse u -> t comes later in the walk, listed for u's turn
  // (a list per u threaded through `next`): the second arc finds its pair here, not by a probe of
  // the edge store, whose index lookups missed the caches twice per second arc.
  struct Reciprocal {
    std::uint32_t tail;
    std::uint32_t pair;
    std::uint32_t next;
  };
  std::vector<Reciprocal> reciprocals;
  // The rows as runs of one flat array until the edge count is known (it settles their capacity:
  // grown at once when the pairs are at least a quarter of the nodes). Each pair takes at most two
  // arcs, so where half the arcs reach that quarter each row goes to its place as its node is done,
  // the flat array only a node's scratch. Not while the second arcs are listed: their list grows
  // among the rows' blocks, and the passes over the maps after the walk measured a tenth slower.
  std::vector<std::uint64_t> ends;
  std::vector<RowEntry> flat, sorted;
  const bool direct = !Places && with_rows && (arcs + 1) / 2 >= nodes.live_count() / 4;
  std::size_t placed_rows = 0;
  // Placed rows are carved from shared chunks (kept for the next rows when they go), where a block
  // of their own per row faulted on fresh pages every conversion. A node's row lists at most its
  // successors and predecessors: their counts bound the entries past the inline room the chunks
  // are sized by.
  std::size_t carve_bound = 0;
  if (direct)
    for (std::uint64_t s = 0; s < slots; ++s) {
      const std::size_t k = succ[s].size() + pred[s].size();
      if (k > Row::inline_capacity && nodes.is_live(s)) carve_bound += detail::batch_room(k);
    }
  Row::ChunkCarver carver(carve_bound);
  if (direct) {
    // The rows' array goes to the new store, whose end keeps it for the next store of its length.
    detail::take_kept_block(out.rows, nodes.live_count());
    out.rows.resize(nodes.live_count());
  } else if (with_rows) {
    ends.reserve(nodes.live_count());
    flat.reserve(2 * arcs);
  }
  std::size_t run = 0;
  bool run_loop = false;
  auto walked = [&](bool loop) {
    if (run != 0 && loop != run_loop) {
      out.loop_runs.emplace_back(run, run_loop);
      run = 0;
    }
    run_loop = loop;
    ++run;
  };
  // Rows are loaded some nodes ahead of their turn: a few are too close to hide a miss.
  constexpr std::uint64_t kAhead = 12;
  constexpr std::uint64_t kNear = 4;
  // Below a few megabytes of marks and pair slots the second stage of hints costs more than it hides.
  const bool far = slots * sizeof(Mark) + arcs * sizeof(std::uint32_t) > (std::size_t{4} << 20);
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (s + kAhead < slots) {
      // A row's entries may run past its first line: its last entry is loaded too.
      const Row& sa = succ[s + kAhead];
      const Row& pa = pred[s + kAhead];
      __builtin_prefetch(sa.data());
      __builtin_prefetch(pa.data());
      if (!sa.empty()) __builtin_prefetch(sa.data() + (sa.size() - 1));
      if (!pa.empty()) __builtin_prefetch(pa.data() + (pa.size() - 1));
      // The rows' headers some turns further on, where the entries' hints above read them.
      if (s + 2 * kAhead < slots) {
        __builtin_prefetch(&succ[s + 2 * kAhead]);
        __builtin_prefetch(&pred[s + 2 * kAhead]);
      }
      if (at != nullptr) __builtin_prefetch(at->row(s + kAhead).data());
    }
    if (far && s + kNear < slots && nodes.is_live(s + kNear)) {
      // The rows of a node kNear ahead are in cache by now: through them, the marks and pair slots
      // its arcs will touch, scattered over arrays the caches do not hold whole.
      const std::uint64_t n = s + kNear;
      for (const RowEntry t : succ[n])
        if (t < slots) __builtin_prefetch(&mark[t], 1);
      for (const RowEntry w : pred[n])
        if (w < slots) __builtin_prefetch(&mark[w], 1);
      if (Places && at != nullptr)
        for (const std::uint32_t p : at->row(n))
          if (p < arcs) __builtin_prefetch(&out.pair_at[p], 1);
      // The head of its list of pending reciprocals (listed turns ago, anywhere in the list).
      if (pending[n] < reciprocals.size()) __builtin_prefetch(&reciprocals[pending[n]]);
    }
    if (!nodes.is_live(s)) continue;
    const Row& sr = succ[s];
    const Row& pr = pred[s];
    for (const RowEntry w : pr) {
      if (w >= slots) qvx::internal_failure("index rows hold valid node slots");
      mark[w].pred = static_cast<std::uint32_t>(s);
    }
    std::size_t listed = 0, met = 0;
    for (std::uint32_t i = pending[s]; i != P::kNone; i = reciprocals[i].next, ++listed)
      pair_of[reciprocals[i].tail] = reciprocals[i].pair;
    const auto positions = Places && at != nullptr ? at->row(s) : std::span<const std::uint32_t>();
    if (Places && at != nullptr && positions.size() != sr.size())
      qvx::internal_failure("row positions follow the rows");
    if (direct) flat.clear();
    const std::size_t row_start = flat.size();
    for (std::size_t j = 0; j < sr.size(); ++j) {
      const std::uint64_t t = sr[j];
      if (t >= slots || (!identity && dense[t] == kNoSlot)) qvx::internal_failure("index rows hold valid node slots");
      std::size_t pos = 0;
      if constexpr (Places) {
        if (at != nullptr) {
          pos = positions[j];
        } else {
          const auto p = g.edge_position_slots(s, t);
          if (!p) qvx::internal_failure("row entries are edges of the store");
          pos = *p;
        }
      }
      mark[t].succ = static_cast<std::uint32_t>(s);
      walked(t == s);
      if (t < s && mark[t].pred == s) {
        // The reverse arc t -> s came first: this arc joins its edge.
        // Taken once: a value left by a tail listed for an earlier turn but never met is caught
        // there (met != listed) and cannot stand in here. (Comparing with `pairs` missed the
        // caches once per second arc.)
        const std::uint32_t pair = pair_of[t];
        pair_of[t] = P::kNone;
        if (pair >= out.pairs.size()) qvx::internal_failure("the first arc of a pair is in the store");
        ++met;
        if constexpr (Places) {
          out.pair_at[pos] = pair | P::kRepeat;
          out.repeats.emplace_back(pos, pair);
        }
        continue;
      }
      if (t > s && mark[t].pred == s) {
        // t -> s exists and comes at t's turn.
        if (reciprocals.size() >= P::kNone) qvx::internal_failure("a pairing takes at most kMaxArcs arcs");
        reciprocals.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(out.pairs.size()), pending[t]});
        pending[t] = static_cast<std::uint32_t>(reciprocals.size() - 1);
      }
      if constexpr (Places) out.pair_at[pos] = static_cast<std::uint32_t>(out.pairs.size());
      out.pairs.push_back({dense_of(s), dense_of(t)});
      if (with_rows) flat.push_back(static_cast<RowEntry>(dense_of(t)));
    }
    // Every reverse arc listed for s is among its successors, and no other arc is a second arc.
    if (met != listed) qvx::internal_failure("the first arc of a pair is in the store");
    if (!with_rows) continue;
    // Linking the edges in walk order leaves in s's row: the edges of earlier tails (one per tail,
    // by node order), its own new edges in its row order, then the edges of later tails whose
    // reverse arc s does not have.
    // The predecessors in node order: the row itself where it already is in order (arcs added tail
    // by tail leave it so), else a sorted copy.
    std::span<const RowEntry> in_order(pr.begin(), pr.end());
    if (!std::is_sorted(in_order.begin(), in_order.end())) {
      const std::size_t k = in_order.size();
      sorted.assign(pr.begin(), pr.end());
      sorted.resize(2 * k);
      detail::sort_row_run(sorted.data(), k, sorted.data() + k);
      in_order = std::span<const RowEntry>(sorted.data(), k);
    }
    std::vector<RowEntry>& buf = flat;
    const std::size_t own = buf.size() - row_start;
    std::size_t before = 0, after = 0;
    for (const RowEntry w : in_order) {
      if (w < s)
        ++before;
      else if (w > s && mark[w].succ != s)
        ++after;
    }
    // The earlier tails go in front of the row's own edges.
    buf.resize(row_start + before + own + after);
    std::move_backward(buf.begin() + static_cast<std::ptrdiff_t>(row_start),
                       buf.begin() + static_cast<std::ptrdiff_t>(row_start + own),
                       buf.begin() + static_cast<std::ptrdiff_t>(row_start + before + own));
    std::size_t f = row_start, b = row_start + before + own;
    for (const RowEntry w : in_order) {
      if (w < s)
        buf[f++] = static_cast<RowEntry>(dense_of(w));
      else if (w > s && mark[w].succ != s)
        buf[b++] = static_cast<RowEntry>(dense_of(w));
    }
    if (!direct) {
      ends.push_back(buf.size());
      continue;
    }
    if (placed_rows >= out.rows.size()) qvx::internal_failure("one row per live node");
    carve_row(carver, buf.data(), buf.size(), out.rows[placed_rows++]);
  }
  if (run != 0) out.loop_runs.emplace_back(run, run_loop);
  if (!with_rows) return out;
  if (direct) {
    if (placed_rows != out.rows.size() || out.pairs.size() < out.rows.size() / 4)
      qvx::internal_failure("rows placed as the batch grows them");
    return out;
  }
  // As the undirected store's batches grow its rows: each to its final length at once, unless the
  // batch is small next to the rows (then one entry at a time).
  // Rows at their final length are carved from shared chunks, sized by the entries past the
  // inline room.
  const bool reserve = out.pairs.size() >= ends.size() / 4;
  std::size_t past_inline = 0;
  if (reserve)
    for (std::size_t d = 0, from = 0; d < ends.size(); from = ends[d++])
      if (ends[d] - from > Row::inline_capacity) past_inline += detail::batch_room(ends[d] - from);
  Row::ChunkCarver exact(past_inline);
  detail::take_kept_block(out.rows, ends.size());
  out.rows.resize(ends.size());
  std::size_t start = 0;
  for (std::size_t d = 0; d < ends.size(); ++d) {
    Row& r = out.rows[d];
    if (reserve) {
      carve_row(exact, flat.data() + start, ends[d] - start, r);
    } else {
      for (std::size_t j = start; j < ends[d]; ++j) r.push_back(flat[j]);
    }
    start = ends[d];
  }
  return out;
}

}  // namespace

UndirectedPairing undirected_pairing(const DiGraph& g, bool with_rows) { return pairing_walk<true>(g, with_rows); }

UndirectedPairing undirected_pairing_unplaced(const DiGraph& g) { return pairing_walk<false>(g, true); }

void keep_pairs(UndirectedPairing& pairing) noexcept { detail::keep_block(pairing.pairs); }

}  // namespace qvx_classes
