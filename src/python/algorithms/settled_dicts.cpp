// Result dicts of the index-keyed Dijkstra searches.

#include "python/algorithms/settled_dicts.hpp"

#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/result_values.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Marks two absences: an entry without a parent, and, in the per-node maps below, a node whose
// entry has not been reached yet. Entry positions share the 32-bit range with it and must stay
// below it.
constexpr std::uint32_t kNone = algo::kNoSettledParent;

[[noreturn]] void index_missing() { qvx::throw_error(ErrorKind::Runtime, "single_source_dijkstra node index missing"); }

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// The entries and sources on the dense indices of the graph's own store, and the objects that show
// their nodes. `for_own(apply)` calls apply(fix) when the search's indices are not the own store's
// (fix(i) turns one into the other), and does nothing when they are.
class SettledView {
 public:
  // Translation comes first: entries and source ids are moved to the own store's indices before
  // the tree edges and the display map are derived from them. The order of entries is left alone,
  // because lengths are still read from `settled_` by position.
  template <class S, class ForOwn>
  SettledView(S& s, const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources, SettledRows rows,
              ForOwn&& for_own)
      : settled_(settled), entries_(settled.entries) {
    // Kept parallel to `sources`: source_ids[k] belongs to sources[k].object, also after
    // translation.
    std::vector<std::uint64_t> source_ids;
    source_ids.reserve(sources.size());
    for (const SettledSource& src : sources) source_ids.push_back(src.index);
    // Taken from the own store, since the per-node maps built from a view are indexed by own
    // indices, not by those of the searched store.
    node_count_ = TraversalRules<S>::nodes(s).live_count();
    for_own([&](auto&& fix) {
      // The caller's entries stay as they are; the copy is made only when the two index spaces
      // differ.
      moved_.assign(settled.entries.begin(), settled.entries.end());
      // `fix` works on 64-bit indices while entries hold 32-bit ones, so each value passes through
      // a wide temporary.
      auto fix32 = [&](std::uint32_t& i) {
        std::uint64_t w = i;
        fix(w);
        i = static_cast<std::uint32_t>(w);
      };
      for (algo::SettledEntry& e : moved_) {
        fix32(e.node);
        // The no-parent marker is not an index and must not be looked up.
        if (e.parent != kNone) fix32(e.parent);
      }
      for (std::uint64_t& i : source_ids) fix(i);
      entries_ = moved_;
    });
    algo::TreeEdges edges;
    edges.reserve(entries_.size());
    for (const algo::SettledEntry& e : entries_)
      if (e.parent != kNone) edges.push_back(algo::TreeEdge{e.parent, e.node});
    std::optional<TraversalSource> single;
    // One source goes to the display map together with its object; several go to `sources_` below
    // instead, where they override the map.
    if (sources.size() == 1) single = TraversalSource{source_ids[0], sources[0].object};
    shown_ = traversal_display_map(s, edges, single, rows == SettledRows::Backward);
    if (sources.size() > 1) {
      sources_.reserve(sources.size());
      for (std::size_t k = 0; k < sources.size(); ++k) sources_.emplace(source_ids[k], sources[k].object);
    }
  }

  std::span<const algo::SettledEntry> entries() const noexcept { return entries_; }
  std::uint64_t node_count() const noexcept { return node_count_; }
  // With a single source `sources_` stays empty and the answer is false even for that source.
  // Callers therefore rely on its entry having no parent; only a search from several sources needs
  // the explicit test.
  bool is_source(std::uint64_t i) const {
    if (!sources_.empty()) return sources_.contains(i);
    return false;
  }
  // The object for a node (own dense index), borrowed from the view.
  PyObject* at(std::uint64_t i) const {
    // The object given with a source wins over the one the display map holds for the same node.
    if (!sources_.empty()) {
      auto it = sources_.find(i);
      if (it != sources_.end()) return it->second;
    }
    return shown_.at(i);
  }
  py::Ref length(std::size_t position) const { return length_to_py(algo::settled_length(settled_, position)); }

 private:
  // Held by reference, like the borrowed source objects, so the search result and the sources must
  // outlive the view.
  const algo::SingleSourceSettled& settled_;
  std::span<const algo::SettledEntry> entries_;
  // `entries_` points into this vector after a translation, so a copied view would still refer to
  // the storage of the first.
  std::vector<algo::SettledEntry> moved_;
  std::uint64_t node_count_ = 0;
  TraversalDisplayMap shown_;
  std::unordered_map<std::uint64_t, PyObject*> sources_;  // emplace keeps the first object given
};

// Calls f(view) with the entries of a search over `searched` (the graph's own store or a
// projection of it) viewed on the graph's own store.
template <class Searched, class F>
PyObject* with_settled_view(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                            std::span<const SettledSource> sources, SettledRows rows, F&& f) {
  // Each index is checked against the searched store's table up front, so an index that names no
  // node raises before a translation or a Python container is begun.
  const auto& table = searched.node_table();
  for (const algo::SettledEntry& e : settled.entries)
    if (!table.name_at(e.node) || (e.parent != kNone && !table.name_at(e.parent))) index_missing();
  return with_traversal_state(g, [&](auto& s) -> PyObject* {
    const auto& own = TraversalRules<std::remove_reference_t<decltype(s)>>::nodes(s);
    const SettledView view(s, settled, sources, rows, [&](auto&& apply) { for_own_indices(table, own, apply); });
    return f(view);
  });
}

// The same for a search that names its nodes through `name_of`.
template <class F>
PyObject* with_named_settled_view(const GraphRef& g, const algo::SingleSourceSettled& settled,
                                  const SettledNameFn& name_of, PyObject* source_object, F&& f) {
  const SettledSource source{settled.source, source_object};
  // A search that settled nothing gets no source at all, so the view never looks for an object to
  // show. The span points at the local above, which lives through the call.
  const std::span<const SettledSource> sources(&source, settled.entries.empty() ? 0 : 1);
  return with_traversal_state(g, [&](auto& s) -> PyObject* {
    const auto& own = TraversalRules<std::remove_reference_t<decltype(s)>>::nodes(s);
    const SettledView view(s, settled, sources, SettledRows::Forward, [&](auto&& apply) {
      // `fix` is applied unconditionally here, since this search has no node table to compare
      // with. The way across is by name: if the search calls its node 4 "b" and the own store
      // keeps "b" at 1, then 4 becomes 1. A name the own store lacks raises.
      apply([&](std::uint64_t& i) {
        const auto j = own.index_of(name_of(static_cast<std::uint32_t>(i)));
        if (!j) index_missing();
        i = *j;
      });
    });
    return f(view);
  });
}

// {node: value(view, position)} in entry order.
template <class Value>
PyObject* values_of(const SettledView& view, Value&& value) {
  py::Ref dict = py::checked(PyDict_New());
  const auto entries = view.entries();
  // Keys go in by entry order, which becomes the dict's iteration order. The dict takes its own
  // reference to the value before the temporary is dropped at the end of the statement.
  for (std::size_t k = 0; k < entries.size(); ++k) set_item(dict.get(), view.at(entries[k].node), value(view, k).get());
  return dict.release();
}

PyObject* distances_of(const SettledView& view) {
  return values_of(view, [](const SettledView& v, std::size_t k) { return v.length(k); });
}

// [o] as a new list.
py::Ref one_item_list(PyObject* o) {
  py::Ref out = py::checked(PyList_New(1));
  // The list slot takes over a reference while `o` is only borrowed, so one is added first.
  Py_INCREF(o);
  PyList_SET_ITEM(out.get(), 0, o);
  return out;
}

// The pair (distances, paths), or the paths dict alone when `dist` is null.
void fill_paths(const SettledView& view, PyObject* dist, PyObject* paths) {
  // Each path extends the finished list of its parent, so a parent's entry has to come before
  // those of its children. For the entries (a, no parent), (b, a), (c, b) the lists are [a], then
  // [a, b] built from position 0, then [a, b, c] built from position 1.
  const auto entries = view.entries();
  // Each entry's finished list by position, and the position of each node's entry.
  std::vector<py::Ref> lists(entries.size());
  algo::NodeStateMap<std::uint32_t> position(view.node_count(), kNone);
  // One helper list serves every concat_path_list call instead of a new one per entry.
  py::Ref scratch = one_item_list(Py_None);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const algo::SettledEntry& e = entries[k];
    PyObject* key = view.at(e.node);
    if (dist != nullptr) set_item(dist, key, view.length(k).get());
    // A path starts afresh at a node without a parent, at one of several sources even if it has a
    // parent, and at a node whose parent has no earlier entry.
    const std::uint32_t parent_at = e.parent == kNone || view.is_source(e.node) ? kNone : position.get(e.parent);
    py::Ref path = parent_at == kNone ? one_item_list(key)
                                      : concat_path_list(scratch.get(), lists[parent_at].get(), py::Ref::borrow(key));
    set_item(paths, key, path.get());
    // The dict holds its own reference by now; this one keeps the list at hand for children
    // further on.
    lists[k] = std::move(path);
    position.set_u32(e.node, static_cast<std::uint32_t>(k));
  }
}

// Both dicts are filled in one pass and so share their key order. The tuple takes its own
// references, which leaves it the sole owner once the two locals go.
PyObject* distances_and_paths_of(const SettledView& view) {
  py::Ref dist = py::checked(PyDict_New());
  py::Ref paths = py::checked(PyDict_New());
  fill_paths(view, dist.get(), paths.get());
  return py::checked(PyTuple_Pack(2, dist.get(), paths.get())).release();
}

// The null `dist` makes fill_paths skip the lengths altogether.
PyObject* paths_of(const SettledView& view) {
  py::Ref paths = py::checked(PyDict_New());
  fill_paths(view, nullptr, paths.get());
  return paths.release();
}

// Sources spread down the tree in entry order, each node copying the answer of its parent. With
// sources a and d and the entries (a, no parent), (d, no parent), (b, a), (c, b), the pairs are
// (a, a), (d, d), (b, a), (c, a). As in fill_paths, a parent has to come before its children.
PyObject* nearest_sources_of(const SettledView& view) {
  const auto entries = view.entries();
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  // The entry position of each node's nearest source.
  algo::NodeStateMap<std::uint32_t> nearest(view.node_count(), kNone);
  std::vector<PyObject*> source_of(entries.size());  // borrowed from the view
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const algo::SettledEntry& e = entries[k];
    PyObject* node = view.at(e.node);
    PyObject* src = node;
    // A node counts as its own nearest source unless its parent's entry says otherwise; one of
    // several sources keeps itself even when it has a parent.
    if (e.parent != kNone && !view.is_source(e.node)) {
      const std::uint32_t at = nearest.get(e.parent);
      if (at != kNone) src = source_of[at];
    }
    source_of[k] = src;
    nearest.set_u32(e.node, static_cast<std::uint32_t>(k));
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), py::checked(PyTuple_Pack(2, node, src)).release());
  }
  // The result is a pair whose second member is None each time; the list of (node, source) pairs
  // is the first.
  return py::checked(PyTuple_Pack(2, out.get(), Py_None)).release();
}

}  // namespace

PyObject* distances_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, distances_of);
}

// The one entry point here that lets the caller choose the row direction; Backward only changes
// how the display map picks node objects, not the entries or their lengths.
PyObject* distances_to_py_dict_directed(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                        const algo::SingleSourceSettled& settled,
                                        std::span<const SettledSource> sources, SettledRows rows) {
  return with_settled_view(g, searched, settled, sources, rows, distances_of);
}

// `value` is called with the position of an entry in `settled`, not with a node index. Translation
// keeps positions, so the caller can index its own arrays that run parallel to the entries.
template <class Searched>
PyObject* settled_values(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                         std::span<const SettledSource> sources, const SettledValue& value) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, [&](const SettledView& view) {
    return values_of(view, [&](const SettledView&, std::size_t k) { return value(k); });
  });
}

PyObject* settled_values_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                    const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources,
                                    const SettledValue& value) {
  return settled_values(g, searched, settled, sources, value);
}

PyObject* settled_values_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                    const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources,
                                    const SettledValue& value) {
  return settled_values(g, searched, settled, sources, value);
}

// Returns the pair (distances, paths) for a search over an undirected store; the overload below
// does the same for a directed one.
PyObject* single_source_dijkstra_result_to_py(const GraphRef& g, const qvx_classes::Graph& searched,
                                              const algo::SingleSourceSettled& settled,
                                              std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, distances_and_paths_of);
}

PyObject* single_source_dijkstra_result_to_py(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                              const algo::SingleSourceSettled& settled,
                                              std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, distances_and_paths_of);
}

PyObject* single_source_paths_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                         const algo::SingleSourceSettled& settled,
                                         std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, paths_of);
}

PyObject* single_source_paths_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                         const algo::SingleSourceSettled& settled,
                                         std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, paths_of);
}

PyObject* emit_nearest_sources(const GraphRef& g, const qvx_classes::Graph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, nearest_sources_of);
}

PyObject* emit_nearest_sources(const GraphRef& g, const qvx_classes::DiGraph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, nearest_sources_of);
}

// For a search whose indices have a meaning only through `name_of`; settled.source is translated
// the same way as the entries.
PyObject* distances_to_py_dict(const GraphRef& g, const algo::SingleSourceSettled& settled,
                               const SettledNameFn& name_of, PyObject* source_object) {
  return with_named_settled_view(g, settled, name_of, source_object, distances_of);
}

// Paths follow the parent links of the entries, so the parent-first order that fill_paths needs
// holds for this search too.
PyObject* predecessor_paths_to_py_dict(const GraphRef& g, const algo::SingleSourceSettled& settled,
                                       const SettledNameFn& name_of, PyObject* source_object) {
  return with_named_settled_view(g, settled, name_of, source_object, paths_of);
}

}  // namespace qvx::python
