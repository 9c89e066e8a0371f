#include "python/algorithms/pair_counts.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "algorithms/structure/undirected_forms.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/convert/edge_keys.hpp"
#include "python/py/gil.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/pool_task.hpp"

namespace qvx::python {

namespace {

PairCounts multigraph_counts(const qvx_classes::MultiGraph* m) {
  return [m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); };
}

// How many arcs of a pair holding arcs both ways have a reverse arc under the same key: each such
// couple is one undirected edge, as to_undirected joins them.
using SharedKeys = std::function<std::uint64_t(std::uint64_t a, std::uint64_t b)>;

// Both directions of the pair, with the arcs that share a key one edge.
PairCounts multidigraph_undirected_counts(const qvx_classes::MultiDiGraph* m, SharedKeys shared) {
  return [m, shared = std::move(shared)](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    const std::uint64_t ab = m->pair_key_count_dense(a, b);
    if (a == b) return ab;
    const std::uint64_t ba = m->pair_key_count_dense(b, a);
    if (ab == 0 || ba == 0) return ab + ba;
    return ab + ba - shared(a, b);
  };
}

// While every display key is the int of its internal key, a shared key is a shared internal key.
SharedKeys shared_internal_keys(const qvx_classes::MultiDiGraph* m) {
  return [m](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    std::uint64_t both = 0;
    if (const auto keys = m->edge_key_list(*m->node_at(b), *m->node_at(a)))
      for (const std::uint64_t k : *keys) both += m->pair_has_key_dense(a, b, k) ? 1 : 0;
    return both;
  };
}

// Once some display key is not the int of its internal key, the internal keys of the two
// directions are chosen apart and say nothing about each other: the keys are matched by display
// key, as to_undirected matches them. Read with the lock held, before the kernel runs.
struct DisplayShared {
  // Per slot u, the pairs (t, shared keys) of the other ends t of its pairs holding arcs both ways,
  // ascending: at[start[u]] .. at[start[u + 1]]. Each pair is listed from both ends, so a walk
  // over u's row finds its own near the last it found.
  std::vector<std::uint64_t> start;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> at;
  std::vector<std::uint64_t> slot_of_dense;  // empty: the slots are dense
  bool repeat = false;                       // some pair stands for more than one edge
  std::uint64_t shared_slots(std::uint64_t a, std::uint64_t b) const {
    if (a + 1 >= start.size()) return 0;
    const auto first = at.begin() + static_cast<std::ptrdiff_t>(start[a]);
    const auto last = at.begin() + static_cast<std::ptrdiff_t>(start[a + 1]);
    const auto it = std::lower_bound(first, last, b, [](const auto& p, std::uint64_t j) { return p.first < j; });
    return it != last && it->first == b ? it->second : 0;
  }
  // By dense index.
  std::uint64_t shared(std::uint64_t a, std::uint64_t b) const {
    if (slot_of_dense.empty()) return shared_slots(a, b);
    if (a >= slot_of_dense.size() || b >= slot_of_dense.size()) qvx::internal_failure("dense index out of bounds");
    return shared_slots(slot_of_dense[a], slot_of_dense[b]);
  }
};

// A pair of slots u < t holding arcs both ways and its shared keys.
struct SharedPair {
  std::uint64_t u, t, both;
};

// A shown key: the display key recorded for the arc, else (none recorded) the int of its internal
// key.
struct ShownKey {
  PyObject* shown;  // borrowed from the mirrors; null: int(key)
  std::uint64_t key;
};

ShownKey shown_key(const PyMultiDiGraph& s, std::uint64_t a, std::uint64_t b, std::uint64_t key) {
  return {s.keys.find_slots(s.keys.edge_py_keys, a, b, key), key};
}

// An exact int's value, none past a long long (its text is then the int's repr).
std::optional<long long> exact_int_value(PyObject* x) {
  if (!PyLong_CheckExact(x)) return std::nullopt;
  const long long v = PyLong_AsLongLong(x);
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

std::optional<long long> int_of(const ShownKey& k) {
  if (k.shown == nullptr)
    return k.key <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
               ? std::optional<long long>(static_cast<long long>(k.key))
               : std::nullopt;
  return exact_int_value(k.shown);
}

std::string text_of(const ShownKey& k) {
  if (k.shown != nullptr) return edge_key_to_string(k.shown);
  py::Ref x = py::checked(PyLong_FromUnsignedLongLong(k.key));
  return edge_key_to_string(x.get());
}

// Whether two shown keys have one key text, as resolve_edge_key matches them: two ints by value,
// an int and a str never, the rest by their texts.
bool same_key_text(const ShownKey& x, const ShownKey& y) {
  const std::optional<long long> i = int_of(x), j = int_of(y);
  if (i && j) return *i == *j;
  const bool x_str = x.shown != nullptr && PyUnicode_Check(x.shown);
  const bool y_str = y.shown != nullptr && PyUnicode_Check(y.shown);
  if ((i && y_str) || (j && x_str)) return false;
  return text_of(x) == text_of(y);
}

// The arcs a -> b (keys `ab`) whose shown key an arc b -> a (keys `ba`) shows too; `back` is scratch.
std::uint64_t shown_shared(const PyMultiDiGraph& s, std::uint64_t a, std::uint64_t b, const qvx_classes::KeySet& ab,
                           const qvx_classes::KeySet& ba, std::vector<ShownKey>& back) {
  back.clear();
  ba.for_each([&](std::uint64_t key) { back.push_back(shown_key(s, b, a, key)); });
  std::uint64_t both = 0;
  ab.for_each([&](std::uint64_t key) {
    const ShownKey here = shown_key(s, a, b, key);
    for (const ShownKey& there : back)
      if (same_key_text(here, there)) {
        ++both;
        break;
      }
  });
  return both;
}

std::atomic<bool> serial_shown_pairs{false};

// The former pass: every row walked with the lock held, each pair both ways matched where it is met.
std::vector<SharedPair> shown_pairs_serially(const PyMultiDiGraph& s) {
  const qvx_classes::MultiDiGraph& m = s.inner;
  const qvx_classes::NodeTable& nodes = m.node_table();
  const std::uint64_t rows = m.succ_rows().size();
  std::vector<SharedPair> out;
  std::vector<const qvx_classes::KeySet*> from(rows, nullptr);
  std::vector<ShownKey> back;
  for (std::uint64_t a = 0; a < rows; ++a) {
    if (a >= nodes.slot_count() || !nodes.is_live(a)) continue;
    const std::size_t first = out.size();
    for (const auto& [t, k] : m.pred_rows()[a]) from[t] = &k;
    for (const auto& [t, keys] : m.succ_rows()[a]) {
      if (t <= a || from[t] == nullptr) continue;
      out.push_back({a, std::uint64_t{t}, shown_shared(s, a, t, keys, *from[t], back)});
    }
    for (const auto& [t, k] : m.pred_rows()[a]) from[t] = nullptr;
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
              [](const SharedPair& x, const SharedPair& y) { return x.t < y.t; });
  }
  return out;
}

// Loads the mirror cells the match of a pair's shown keys will probe: the index cells first, the
// entries they point at a few pairs later (the pair's key sets loaded a few pairs before).
template <bool kEntries>
void prefetch_shown(const PyMultiDiGraph& s, const algo::KeyedPairBothWays& p) {
  const MultiEdgeRefMap& keys = s.keys.edge_py_keys;
  const auto hint = [&](const MultiEdgeRecord& r) {
    if constexpr (kEntries) keys.prefetch_entry(r);
    else keys.prefetch(r);
  };
  p.ab->for_each([&](std::uint64_t k) { hint(MultiEdgeRecord{p.u, p.t, k}); });
  p.ba->for_each([&](std::uint64_t k) { hint(MultiEdgeRecord{p.t, p.u, k}); });
}

// The shown keys of the arcs of a run of pairs both ways, per pair its u -> t keys then its t -> u
// keys, in key-set order.
struct ShownRun {
  std::vector<ShownKey> keys;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> counts;  // per pair: u -> t keys, t -> u keys
  std::vector<std::uint64_t> known;  // per pair: its shared count where decided off the lock, else kUndecided
};

inline constexpr std::uint64_t kUndecided = ~std::uint64_t{0};

// same_key_text where it needs no Python call: two keys shown as ints of their internal keys
// (within a long long) by value, such an int and an exact str never, an exact str and itself always.
// Else none: the match with the lock held decides. An exact str's type is read without the lock:
// the mirrors hold the object for the call, and no assignment can make another object's type str.
std::optional<bool> same_key_text_off_lock(const ShownKey& x, const ShownKey& y) {
  constexpr std::uint64_t kWidest = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
  if (x.shown == nullptr && y.shown == nullptr) {
    if (x.key <= kWidest && y.key <= kWidest) return x.key == y.key;
    return std::nullopt;
  }
  if (x.shown != nullptr && x.shown == y.shown && Py_IS_TYPE(x.shown, &PyUnicode_Type)) return true;
  const auto int_and_str = [&](const ShownKey& i, const ShownKey& t) {
    return i.shown == nullptr && i.key <= kWidest && t.shown != nullptr && Py_IS_TYPE(t.shown, &PyUnicode_Type);
  };
  if (int_and_str(x, y) || int_and_str(y, x)) return false;
  return std::nullopt;
}

// The arcs u -> t (`here`) whose shown key one of `there` shows, counted as match_shown counts them,
// where every comparison it makes is decided off the lock; else kUndecided.
std::uint64_t shared_off_lock(std::span<const ShownKey> here, std::span<const ShownKey> there) {
  std::uint64_t shared = 0;
  for (const ShownKey& h : here)
    for (const ShownKey& t : there) {
      const std::optional<bool> same = same_key_text_off_lock(h, t);
      if (!same) return kUndecided;
      if (*same) {
        ++shared;
        break;
      }
    }
  return shared;
}

// Looks up the shown key of every arc of the pairs, a few pairs ahead of the mirror cells they
// probe. Touches no Python object, so it runs without the lock: the key mirrors are written only
// under the graph's exclusive borrow (edge insertion and removal, clear, the listener's slot
// renaming inside a store mutation, contents replaced by unpickling or copying into the graph;
// the clear slot refuses a borrowed graph), which the caller's shared borrow keeps out, and a
// probe only reads the map.
void shown_keys_of(const PyMultiDiGraph& s, std::span<const algo::KeyedPairBothWays> pairs, ShownRun& out) {
  constexpr std::size_t kAhead = 8;
  const std::size_t to = pairs.size();
  out.counts.reserve(to);
  out.known.reserve(to);
  out.keys.reserve(2 * to);
  for (std::size_t k = 0; k < to; ++k) {
    if (k + 3 * kAhead < to) {
      qvx::runtime::detail::prefetch_line(pairs[k + 3 * kAhead].ab);
      qvx::runtime::detail::prefetch_line(pairs[k + 3 * kAhead].ba);
    }
    if (k + 2 * kAhead < to) prefetch_shown<false>(s, pairs[k + 2 * kAhead]);
    if (k + kAhead < to) prefetch_shown<true>(s, pairs[k + kAhead]);
    const algo::KeyedPairBothWays& p = pairs[k];
    const std::size_t before = out.keys.size();
    p.ab->for_each([&](std::uint64_t key) { out.keys.push_back(shown_key(s, p.u, p.t, key)); });
    const std::size_t ab = out.keys.size() - before;
    p.ba->for_each([&](std::uint64_t key) { out.keys.push_back(shown_key(s, p.t, p.u, key)); });
    const std::size_t ba = out.keys.size() - before - ab;
    out.counts.emplace_back(ab, ba);
    const std::span<const ShownKey> keys(out.keys.data() + before, ab + ba);
    out.known.push_back(shared_off_lock(keys.first(ab), keys.subspan(ab)));
  }
}

// A MultiDiGraph's pairs both ways (with `degrees`, its degrees too) and, per pair, the arcs u -> t
// whose shown key an arc t -> u shows too. The rows are read and each chunk's shown keys looked up
// on the pool without the lock, in the same pass (read()); the keys are then matched in pair order
// with it (match_shown), as shown_shared matches them (the same comparisons in the same order).
struct PairsPass {
  const PyMultiDiGraph* s;
  bool degrees;
  bool ends = false;  // the degree sums' ends read too (KeyedDegreeEnds)
  std::vector<ShownRun> runs = std::vector<ShownRun>(algo::kKeyedRowChunks);
  algo::KeyedPairsFound look;
  algo::KeyedRowsBothWays rows;
  PairsPass(const PyMultiDiGraph& state, bool with_degrees) : s(&state), degrees(with_degrees) {
    look = [this](std::size_t chunk, std::span<const algo::KeyedPairBothWays> found) {
      if (chunk >= runs.size()) qvx::internal_failure("a chunk of the pairs both ways");
      shown_keys_of(*s, found, runs[chunk]);
    };
  }
  PairsPass(const PairsPass&) = delete;  // `look` holds this
  PairsPass& operator=(const PairsPass&) = delete;
  // Touches no Python object: runs without the lock.
  void read() { rows = algo::keyed_rows_both_ways(s->inner, degrees, &look, ends); }
};

struct PairsShownShared {
  algo::KeyedRowsBothWays rows;
  std::vector<std::uint64_t> both;
};
PairsShownShared match_shown(PairsPass& pass) {
  PairsShownShared out;
  out.rows = std::move(pass.rows);
  const std::vector<algo::KeyedPairBothWays>& pairs = out.rows.pairs;
  out.both.assign(pairs.size(), 0);
  std::size_t k = 0;
  for (const ShownRun& run : pass.runs) {
    const ShownKey* at = run.keys.data();
    const ShownKey* const last = at + run.keys.size();
    if (run.known.size() != run.counts.size()) qvx::internal_failure("a run's decided pairs");
    for (std::size_t r = 0; r < run.counts.size(); ++r) {
      const auto [ab, ba] = run.counts[r];
      if (k >= pairs.size() || static_cast<std::size_t>(last - at) < ab + ba) qvx::internal_failure("a run's shown keys");
      if (run.known[r] != kUndecided) {
        out.both[k++] = run.known[r];
        at += ab + ba;
        continue;
      }
      // The objects a few pairs on are loaded while this pair's are compared.
      if (last - at > 32 && at[32].shown != nullptr) qvx::runtime::detail::prefetch_line(at[32].shown);
      const ShownKey* const back = at + ab;
      std::uint64_t shared = 0;
      for (const ShownKey* here = at; here != back; ++here)
        for (const ShownKey* there = back; there != back + ba; ++there)
          if (same_key_text(*here, *there)) {
            ++shared;
            break;
          }
      out.both[k++] = shared;
      at = back + ba;
    }
  }
  if (k != pairs.size()) qvx::internal_failure("one shown-key run per pair both ways");
  return out;
}

PairsShownShared pairs_shown_shared(const PyMultiDiGraph& s, bool degrees) {
  PairsPass pass(s, degrees);
  py::without_gil([&] { pass.read(); });
  return match_shown(pass);
}

DisplayShared display_shared_keys(const PyMultiDiGraph& s) {
  const qvx_classes::MultiDiGraph& m = s.inner;
  const std::uint64_t rows = m.succ_rows().size();
  if (m.pred_rows().size() != rows || rows < m.node_table().slot_count())
    qvx::internal_failure("a store's rows by slot");
  std::vector<SharedPair> pairs;
  if (serial_shown_pairs.load(std::memory_order_relaxed)) {
    pairs = shown_pairs_serially(s);
  } else {
    // The pairs both ways found on the pool, their shown keys matched here.
    const PairsShownShared shown = pairs_shown_shared(s, false);
    const std::vector<algo::KeyedPairBothWays>& found = shown.rows.pairs;
    const std::vector<std::uint64_t>& both = shown.both;
    pairs.reserve(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) pairs.push_back({found[k].u, found[k].t, both[k]});
  }
  DisplayShared out;
  bool none_shared = false;
  py::without_gil([&] {
    // Listed from both ends, counted out by slot: each slot's list ascends, its smaller ends (met
    // as larger ends of earlier pairs) before its larger ones.
    out.start.assign(rows + 1, 0);
    for (const SharedPair& p : pairs) {
      if (p.u >= p.t || p.t >= rows) qvx::internal_failure("pairs both ways by ascending slots");
      ++out.start[p.u + 1];
      ++out.start[p.t + 1];
      none_shared = none_shared || p.both == 0;
    }
    for (std::uint64_t a = 0; a < rows; ++a) out.start[a + 1] += out.start[a];
    out.at.resize(out.start[rows]);
    std::vector<std::uint64_t> next(out.start.begin(), out.start.end() - 1);
    for (const SharedPair& p : pairs) {
      out.at[next[p.t]++] = {p.u, p.both};
      out.at[next[p.u]++] = {p.t, p.both};
    }
  });
  if (const std::optional<std::vector<std::uint64_t>> dense = m.node_table().slot_dense_map()) {
    out.slot_of_dense.assign(m.node_count(), 0);
    for (std::uint64_t slot = 0; slot < dense->size(); ++slot)
      if (m.node_table().is_live(slot)) out.slot_of_dense.at((*dense)[slot]) = slot;
  }
  // Without parallel arcs a pair holds one arc each way: one edge exactly when they share the key.
  out.repeat = qvx_classes::has_parallel_edges(m) || none_shared;
  return out;
}

SharedKeys shared_display_keys(std::shared_ptr<const DisplayShared> d) {
  return [d = std::move(d)](std::uint64_t a, std::uint64_t b) -> std::uint64_t { return d->shared(a, b); };
}

// The counts of a MultiDiGraph's undirected pairs, or none when each pair is one edge;
// `internal_repeat` answers that question by internal keys (undirected_pairs_repeat).
template <class InternalRepeat>
std::optional<PairCounts> multidigraph_counts(GraphRef& g, const qvx_classes::MultiDiGraph* m,
                                              InternalRepeat&& internal_repeat) {
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s != nullptr && s->keys.has_remapped_int_key) {
    auto d = std::make_shared<const DisplayShared>(display_shared_keys(*s));
    if (!d->repeat) return std::nullopt;
    return multidigraph_undirected_counts(m, shared_display_keys(std::move(d)));
  }
  if (!internal_repeat()) return std::nullopt;
  return multidigraph_undirected_counts(m, shared_internal_keys(m));
}

// The counts of a kept MultiDiGraph form's pairs laid along its rows, none when each pair is one
// edge: matched by shown keys once some shown key is not its internal one, as
// multidigraph_counts matches them.
std::shared_ptr<const algo::FormCounts> multidigraph_form_counts(GraphRef& g, const qvx_classes::MultiDiGraph& m,
                                                                 const algo::UndirectedForm& form) {
  auto out = std::make_shared<algo::FormCounts>();
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s != nullptr && s->keys.has_remapped_int_key) {
    const DisplayShared d = display_shared_keys(*s);
    if (d.repeat) {
      const auto shared = [&d](std::uint64_t a, std::uint64_t b) -> std::uint64_t { return d.shared(a, b); };
      out->laid = std::make_shared<const algo::RowCounts>(
          py::without_gil([&] { return algo::lay_multidigraph_counts(form.store, m, shared); }));
    }
  } else if (form.counted_pairs) {
    out->laid = std::make_shared<const algo::RowCounts>(
        py::without_gil([&] { return algo::lay_multidigraph_counts(form.store, m); }));
  }
  return out;
}

std::atomic<bool> lay_counts{true};

// The form's counts, made by the first call that needs them and kept with the form.
template <class Make>
std::shared_ptr<const algo::FormCounts> counts_once(const algo::UndirectedForm& form, Make&& make) {
  if (std::shared_ptr<const algo::FormCounts> kept = form.counts.get()) return kept;
  return form.counts.publish(make());
}

}  // namespace

void set_lay_form_counts(bool lay) noexcept { lay_counts.store(lay, std::memory_order_relaxed); }

std::optional<PairCounts> undirected_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiGraph* m = g.multigraph_store(); m != nullptr && g.has_parallel_edges())
    return multigraph_counts(m);
  // Every pair one edge unless some ordered pair holds parallel arcs or two reciprocal arcs
  // differ in key.
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store())
    return multidigraph_counts(g, m, [m] { return algo::undirected_pairs_repeat(*m); });
  return std::nullopt;
}

void set_serial_shown_pairs(bool serial) noexcept { serial_shown_pairs.store(serial, std::memory_order_relaxed); }

namespace {
std::atomic<bool> shown_degree_ends{true};
std::atomic<bool> degree_picture_on{true};
}  // namespace

void set_shown_degree_ends(bool on) noexcept { shown_degree_ends.store(on, std::memory_order_relaxed); }

void set_degree_picture(bool on) noexcept { degree_picture_on.store(on, std::memory_order_relaxed); }

namespace {

// The answer from the picture a former call left, where the store's arc journal leads from its
// revision to this one: the touched pairs' shown keys matched now, as match_shown matches them.
// None where no picture serves (then dropped).
std::optional<algo::KernelOutput<double>> degree_from_picture(const PyMultiDiGraph& s, bool by_shown_keys) {
  PyMultiDiGraph::DegreePicture& kept = s.degree_picture;
  if (!kept.kept || !degree_picture_on.load(std::memory_order_relaxed)) return std::nullopt;
  const qvx_classes::MultiDiGraph& m = s.inner;
  const auto changes = kept.serial == s.graph_serial ? m.arc_changes_since(kept.journal, kept.revision) : std::nullopt;
  std::optional<algo::KernelOutput<double>> value;
  if (changes) {
    std::vector<ShownKey> back;
    const algo::JoinedNow joined_now = [&](std::uint64_t u, std::uint64_t t) -> std::uint64_t {
      const qvx_classes::KeySet* ab = m.succ_rows()[u].get(t);
      const qvx_classes::KeySet* ba = m.pred_rows()[u].get(t);
      if (ab == nullptr || ba == nullptr) qvx::internal_failure("a touched pair both ways");
      if (by_shown_keys) return shown_shared(s, u, t, *ab, *ba, back);
      // Every shown key its internal one: a shared internal key is a shared shown key.
      std::uint64_t both = 0;
      ba->for_each([&](std::uint64_t k) { both += ab->contains(k) ? 1 : 0; });
      return both;
    };
    try {
      value = algo::advance_keyed_degree_picture(m, *kept.kept, *changes, joined_now);
    } catch (...) {
      // A key text that raised, or memory running out part-way: the picture may no longer be
      // the revision's, so the next call reads every row.
      kept = {};
      throw;
    }
  }
  if (!value) {
    kept = {};
    return std::nullopt;
  }
  try {
    kept.journal = m.open_arc_journal();
    kept.revision = m.revision();
  } catch (const std::bad_alloc&) {
    kept = {};  // no room for the journal: the answer stands, the next call reads every row
  }
  return value;
}

}  // namespace

ShownDegreeAnswer shown_degree_assortativity(GraphRef& g) {
  ShownDegreeAnswer out;
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s == nullptr || serial_shown_pairs.load(std::memory_order_relaxed) ||
      !shown_degree_ends.load(std::memory_order_relaxed))
    return out;
  const qvx_classes::MultiDiGraph& m = s->inner;
  if (m.succ_rows().size() < m.node_table().slot_count()) return out;
  const bool by_shown_keys = s->keys.has_remapped_int_key;
  if (!by_shown_keys && !degree_picture_on.load(std::memory_order_relaxed)) return out;
  if (std::optional<algo::KernelOutput<double>> from_picture = degree_from_picture(*s, by_shown_keys)) {
    out.taken = true;
    out.value = std::move(from_picture);
    return out;
  }
  out.taken = true;
  auto picture = std::make_shared<algo::KeyedDegreePicture>();
  if (!by_shown_keys) {
    // The store's own walk, its arcs joined by internal keys.
    out.value = py::without_gil([&] { return algo::degree_assortativity_exact(m, nullptr, picture.get()); });
  } else {
    PairsPass pass(*s, true);
    pass.ends = true;
    py::without_gil([&] { pass.read(); });
    PairsShownShared shown = match_shown(pass);
    out.value = py::without_gil([&] {
      return algo::degree_assortativity_exact(m, std::move(shown.rows), shown.both, picture.get());
    });
  }
  if (out.value && picture->made && degree_picture_on.load(std::memory_order_relaxed)) {
    // Kept for the next call, which reads only what single insertions and removals touched since.
    try {
      s->degree_picture = {s->graph_serial, m.open_arc_journal(), m.revision(), std::move(picture)};
    } catch (const std::bad_alloc&) {
      s->degree_picture = {};
    }
  }
  return out;
}

bool joined_picture_kept(GraphRef& g) {
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s == nullptr || !s->degree_picture.kept || s->degree_picture.serial != s->graph_serial ||
      serial_shown_pairs.load(std::memory_order_relaxed) || !shown_degree_ends.load(std::memory_order_relaxed) ||
      !degree_picture_on.load(std::memory_order_relaxed))
    return false;
  // An edit the journal does not hold (a batch, a node removal, clear) leaves the picture behind:
  // the caller then starts the full pass at once.
  const PyMultiDiGraph::DegreePicture& kept = s->degree_picture;
  return s->inner.arc_changes_since(kept.journal, kept.revision).has_value();
}

std::optional<algo::JoinedDegrees> joined_pairs_from_picture(GraphRef& g) {
  if (!joined_picture_kept(g)) return std::nullopt;
  const PyMultiDiGraph& s = *g.multidigraph_state();
  const qvx_classes::MultiDiGraph& m = s.inner;
  if (m.succ_rows().size() < m.node_table().slot_count()) return std::nullopt;
  if (!degree_from_picture(s, s.keys.has_remapped_int_key)) return std::nullopt;
  // The picture now stands for this revision: its joined pairs are those a full pass would join.
  const algo::KeyedDegreePicture& picture = *s.degree_picture.kept;
  algo::JoinedDegrees out;
  return py::without_gil([&] {
    out.pairs.reserve(2 * picture.joined.size());
    for (const auto& [key, joined] : picture.joined) {
      const std::uint64_t u = key >> 32, t = key & 0xffffffffu;
      if (joined == 0 || u == t) qvx::internal_failure("a kept pair both ways without joined arcs");
      out.pairs.push_back({u, t, joined});
      out.pairs.push_back({t, u, joined});
    }
    // Grouped by ascending node, each group by its other ends, as the full pass lists them.
    std::sort(out.pairs.begin(), out.pairs.end(), [](const algo::JoinedDegrees::Pair& x, const algo::JoinedDegrees::Pair& y) {
      return x.u != y.u ? x.u < y.u : x.t < y.t;
    });
    return std::move(out);
  });
}

std::optional<algo::JoinedDegrees> shown_joined_degrees(GraphRef& g) {
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s == nullptr || !s->keys.has_remapped_int_key) return std::nullopt;
  const qvx_classes::MultiDiGraph& m = s->inner;
  if (m.succ_rows().size() < m.node_table().slot_count()) return std::nullopt;
  if (!serial_shown_pairs.load(std::memory_order_relaxed)) {
    // Degrees, pairs both ways and their shown keys read on the pool; only the match with the lock held.
    PairsShownShared shown = pairs_shown_shared(*s, true);
    return py::without_gil([&] { return algo::joined_degrees(std::move(shown.rows), shown.both); });
  }
  // The former pass over every row with the lock held.
  const qvx_classes::NodeTable& nodes = m.node_table();
  const std::uint64_t rows = m.succ_rows().size();
  if (m.pred_rows().size() != rows || rows < nodes.slot_count()) return std::nullopt;
  algo::JoinedDegrees out;
  out.degree.assign(rows, 0);
  // Node a's pairs start at start[a]; a pair met again from its larger end takes the count its
  // smaller end found (none recorded: no arc joined).
  std::vector<std::uint64_t> start(rows + 1, 0);
  std::vector<const qvx_classes::KeySet*> into(rows, nullptr);
  std::vector<ShownKey> back;
  const auto found_at = [&](std::uint64_t t, std::uint64_t a) -> std::uint64_t {
    const auto first = out.pairs.begin() + static_cast<std::ptrdiff_t>(start[t]);
    const auto last = out.pairs.begin() + static_cast<std::ptrdiff_t>(start[t + 1]);
    const auto it = std::lower_bound(first, last, a, [](const auto& p, std::uint64_t v) { return p.t < v; });
    return it != last && it->t == a ? it->joined : 0;
  };
  for (std::uint64_t a = 0; a < rows; ++a) {
    start[a] = out.pairs.size();
    if (!nodes.is_live(a)) {
      start[a + 1] = out.pairs.size();
      continue;
    }
    std::uint64_t deg = 0;
    for (const auto& [t, k] : m.pred_rows()[a]) {
      if (t >= rows) qvx::internal_failure("slot out of bounds");
      if (t == a) continue;
      into[t] = &k;
      deg += k.size();
    }
    for (const auto& [t, ab] : m.succ_rows()[a]) {
      if (t >= rows) qvx::internal_failure("slot out of bounds");
      deg += ab.size();
      if (t == a || into[t] == nullptr) continue;
      const std::uint64_t both = t < a ? found_at(t, a) : shown_shared(*s, a, t, ab, *into[t], back);
      if (both > ab.size() || both > into[t]->size()) qvx::internal_failure("keys shared by a pair's two directions");
      deg -= both;
      if (both != 0) out.pairs.push_back({a, std::uint64_t{t}, both});
    }
    for (const auto& [t, k] : m.pred_rows()[a]) into[t] = nullptr;
    std::sort(out.pairs.begin() + static_cast<std::ptrdiff_t>(start[a]), out.pairs.end(),
              [](const auto& x, const auto& y) { return x.t < y.t; });
    start[a + 1] = out.pairs.size();
    out.degree[a] = deg;
  }
  return out;
}

// The pass read on the pool from the start; `task` last, so that it is waited for before the
// rest goes.
struct ShownJoinedDegreesAhead::Pass {
  PairsPass pairs;
  std::optional<qvx::runtime::PoolTask> task;
  explicit Pass(const PyMultiDiGraph& s) : pairs(s, true) {
    task.emplace([this] { pairs.read(); });
  }
};

ShownJoinedDegreesAhead::ShownJoinedDegreesAhead(GraphRef& g) {
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s == nullptr || !s->keys.has_remapped_int_key || serial_shown_pairs.load(std::memory_order_relaxed)) return;
  if (s->inner.succ_rows().size() < s->inner.node_table().slot_count()) return;
  pass_ = std::make_unique<Pass>(*s);
}

ShownJoinedDegreesAhead::~ShownJoinedDegreesAhead() = default;

algo::JoinedDegrees ShownJoinedDegreesAhead::finish() {
  if (!pass_ || !pass_->task) qvx::internal_failure("a pass both ways finished once, after it started");
  py::without_gil([&] { pass_->task->wait(); });
  PairsShownShared shown = match_shown(pass_->pairs);
  pass_.reset();
  return py::without_gil([&] { return algo::joined_degrees(std::move(shown.rows), shown.both); });
}

std::optional<PairCounts> directed_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store(); m != nullptr && g.has_parallel_edges())
    return PairCounts([m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); });
  return std::nullopt;
}

KeptDirected kept_directed_counted(GraphRef& g) {
  KeptDirected out;
  const qvx_classes::MultiDiGraph* m = g.multidigraph_store();
  if (m == nullptr || !lay_counts.load(std::memory_order_relaxed)) {
    out.store = g.directed();
    if (out.store == nullptr) qvx::internal_failure("directed form of an undirected graph");
    out.count = directed_pair_counts(g);
    return out;
  }
  out.kept = algo::kept_directed_form(*m);
  out.store = &out.kept->store;
  if (out.kept->laid) {
    out.laid = out.kept->laid;
    out.count = directed_pair_counts(g);
  }
  return out;
}

KeptUndirected kept_undirected_counted(GraphRef& g) {
  KeptUndirected out;
  if (const qvx_classes::Graph* s = g.graph_store()) {
    out.store = s;
    return out;
  }
  const bool lay = lay_counts.load(std::memory_order_relaxed);
  std::shared_ptr<const algo::FormCounts> counts;
  if (const qvx_classes::DiGraph* d = g.digraph_store()) {
    out.kept = algo::kept_undirected_form(*d);
  } else if (const qvx_classes::MultiGraph* m = g.multigraph_store()) {
    out.kept = algo::kept_undirected_form(*m);
    if (out.kept->counted_pairs && !lay) {
      out.count = multigraph_counts(m);
    } else if (out.kept->counted_pairs) {
      counts = counts_once(*out.kept, [&] {
        auto made = std::make_shared<algo::FormCounts>();
        made->laid = std::make_shared<const algo::RowCounts>(
            py::without_gil([&] { return algo::lay_multigraph_counts(out.kept->store, *m); }));
        return made;
      });
    }
  } else if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store()) {
    out.kept = algo::kept_undirected_form(*m);
    if (!lay) out.count = multidigraph_counts(g, m, [&] { return out.kept->counted_pairs; });
    else counts = counts_once(*out.kept, [&] { return multidigraph_form_counts(g, *m, *out.kept); });
  }
  out.store = &out.kept->store;
  if (counts && counts->laid) {
    out.laid = counts->laid;
    out.count = algo::read_row_counts(out.kept->store, counts->laid);
  }
  return out;
}

}  // namespace qvx::python
