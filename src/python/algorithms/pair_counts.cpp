#include "python/algorithms/pair_counts.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "algorithms/structure/undirected_forms.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"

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

struct DensePairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
    std::uint64_t h = p.first * 0x9e3779b97f4a7c15ULL;
    h ^= (p.second + 0x632be59bd9b4e019ULL) * 0xc2b2ae3d27d4eb4fULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

// Once some display key is not the int of its internal key, the internal keys of the two
// directions are chosen apart and say nothing about each other: the keys are matched by display
// key, as to_undirected matches them. Read with the lock held, before the kernel runs.
struct DisplayShared {
  // (smaller dense, larger dense) of each pair holding arcs both ways -> its shared keys.
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t, DensePairHash> shared;
  bool repeat = false;  // some pair stands for more than one edge
};

DisplayShared display_shared_keys(const PyMultiDiGraph& s) {
  const qvx_classes::MultiDiGraph& m = s.inner;
  DisplayShared out;
  out.repeat = qvx_classes::has_parallel_edges(m);
  const std::vector<bool> keep(m.node_count(), true);
  for (const qvx_classes::detail::KeptKeyedEdge& e : m.kept_keyed_edges(keep)) {
    if (e.u >= e.v || m.pair_key_count_dense(e.v, e.u) == 0) continue;  // each pair from its smaller end
    std::uint64_t& both = out.shared[{e.u, e.v}];
    const std::string_view u = *m.node_at(e.u), v = *m.node_at(e.v);
    py::Ref shown = s.py_edge_key_object(u, v, e.key);
    if (resolve_edge_key(s, v, u, shown.get())) ++both;
  }
  // Without parallel arcs a pair holds one arc each way: one edge exactly when they share the key.
  if (!out.repeat)
    out.repeat = std::any_of(out.shared.begin(), out.shared.end(), [](const auto& p) { return p.second == 0; });
  return out;
}

SharedKeys shared_display_keys(std::shared_ptr<const DisplayShared> d) {
  return [d = std::move(d)](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    const auto it = d->shared.find({std::min(a, b), std::max(a, b)});
    return it == d->shared.end() ? 0 : it->second;
  };
}

// The display-key tables of the last kept forms, each living as long as its form: a form stands for
// one store at one revision, and the key texts of a store's arcs change only with its edges.
struct KeptShared {
  std::weak_ptr<const algo::UndirectedForm> form;
  std::shared_ptr<const DisplayShared> shared;
};

std::shared_ptr<const DisplayShared> display_shared_for(const PyMultiDiGraph& s,
                                                        const std::shared_ptr<const algo::UndirectedForm>& form) {
  static std::mutex lock;
  static std::array<KeptShared, 2> kept;
  static std::size_t next = 0;
  if (form) {
    std::lock_guard<std::mutex> held(lock);
    for (const KeptShared& k : kept)
      if (k.shared && k.form.lock() == form) return k.shared;
  }
  auto d = std::make_shared<const DisplayShared>(display_shared_keys(s));
  if (form) {
    std::array<KeptShared, 2> gone;  // released after the lock
    std::lock_guard<std::mutex> held(lock);
    // A form made for one call only is gone by the next: its place is taken first.
    std::size_t at = next;
    for (std::size_t k = 0; k < kept.size(); ++k)
      if (kept[k].form.expired()) at = k;
    if (at == next) next = (next + 1) % kept.size();
    gone[at] = std::move(kept[at]);
    kept[at] = KeptShared{form, d};
  }
  return d;
}

// The counts of a MultiDiGraph's undirected pairs, or none when each pair is one edge;
// `internal_repeat` answers that question by internal keys (undirected_pairs_repeat, or a kept
// form's flag). `form`: the kept form the counts go with, if any.
template <class InternalRepeat>
std::optional<PairCounts> multidigraph_counts(GraphRef& g, const qvx_classes::MultiDiGraph* m,
                                              InternalRepeat&& internal_repeat,
                                              const std::shared_ptr<const algo::UndirectedForm>& form = nullptr) {
  const PyMultiDiGraph* s = g.multidigraph_state();
  if (s != nullptr && s->keys.has_remapped_int_key) {
    std::shared_ptr<const DisplayShared> d = display_shared_for(*s, form);
    if (!d->repeat) return std::nullopt;
    return multidigraph_undirected_counts(m, shared_display_keys(std::move(d)));
  }
  if (!internal_repeat()) return std::nullopt;
  return multidigraph_undirected_counts(m, shared_internal_keys(m));
}

}  // namespace

std::optional<PairCounts> undirected_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiGraph* m = g.multigraph_store(); m != nullptr && g.has_parallel_edges())
    return multigraph_counts(m);
  // Every pair one edge unless some ordered pair holds parallel arcs or two reciprocal arcs
  // differ in key.
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store())
    return multidigraph_counts(g, m, [m] { return algo::undirected_pairs_repeat(*m); });
  return std::nullopt;
}

std::optional<PairCounts> directed_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store(); m != nullptr && g.has_parallel_edges())
    return PairCounts([m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); });
  return std::nullopt;
}

KeptUndirected kept_undirected_counted(GraphRef& g) {
  KeptUndirected out;
  if (const qvx_classes::Graph* s = g.graph_store()) {
    out.store = s;
    return out;
  }
  if (const qvx_classes::DiGraph* d = g.digraph_store()) {
    out.kept = algo::kept_undirected_form(*d);
  } else if (const qvx_classes::MultiGraph* m = g.multigraph_store()) {
    out.kept = algo::kept_undirected_form(*m);
    if (out.kept->counted_pairs) out.count = multigraph_counts(m);
  } else if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store()) {
    out.kept = algo::kept_undirected_form(*m);
    out.count = multidigraph_counts(g, m, [&] { return out.kept->counted_pairs; }, out.kept);
  }
  out.store = &out.kept->store;
  return out;
}

}  // namespace qvx::python
