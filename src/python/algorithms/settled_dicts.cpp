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

constexpr std::uint32_t kNone = algo::kNoSettledParent;

[[noreturn]] void index_missing() {
  qvx::throw_error(ErrorKind::Runtime, "single_source_dijkstra node index missing");
}

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// The entries and sources on the dense indices of the graph's own store, and the objects that show
// their nodes. A search on the graph's own store keeps its numbers; one on a projection is looked
// up by name.
class SettledView {
 public:
  template <class S, class Searched>
  SettledView(S& s, const Searched& searched, const algo::SingleSourceSettled& settled,
              std::span<const SettledSource> sources, SettledRows rows)
      : settled_(settled), entries_(settled.entries) {
    using Rules = TraversalRules<S>;
    const auto& own = Rules::nodes(s);
    const auto& table = searched.node_table();
    for (const algo::SettledEntry& e : settled.entries)
      if (!table.name_at(e.node) || (e.parent != kNone && !table.name_at(e.parent))) index_missing();
    std::vector<std::uint64_t> source_ids;
    source_ids.reserve(sources.size());
    for (const SettledSource& src : sources) source_ids.push_back(src.index);
    node_count_ = own.live_count();
    for_own_indices(table, own, [&](auto&& fix) {
      moved_.assign(settled.entries.begin(), settled.entries.end());
      auto fix32 = [&](std::uint32_t& i) {
        std::uint64_t w = i;
        fix(w);
        i = static_cast<std::uint32_t>(w);
      };
      for (algo::SettledEntry& e : moved_) {
        fix32(e.node);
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
    if (sources.size() == 1) single = TraversalSource{source_ids[0], sources[0].object};
    shown_ = traversal_display_map(s, edges, single, rows == SettledRows::Backward);
    if (sources.size() > 1) {
      sources_.reserve(sources.size());
      for (std::size_t k = 0; k < sources.size(); ++k) sources_.emplace(source_ids[k], sources[k].object);
    }
  }

  std::span<const algo::SettledEntry> entries() const noexcept { return entries_; }
  std::uint64_t node_count() const noexcept { return node_count_; }
  bool is_source(std::uint64_t i) const {
    if (!sources_.empty()) return sources_.contains(i);
    return false;
  }
  // The object for a node (own dense index), borrowed from the view.
  PyObject* at(std::uint64_t i) const {
    if (!sources_.empty()) {
      auto it = sources_.find(i);
      if (it != sources_.end()) return it->second;
    }
    return shown_.at(i);
  }
  py::Ref length(std::size_t position) const { return length_to_py(algo::settled_length(settled_, position)); }

 private:
  const algo::SingleSourceSettled& settled_;
  std::span<const algo::SettledEntry> entries_;
  std::vector<algo::SettledEntry> moved_;
  std::uint64_t node_count_ = 0;
  TraversalDisplayMap shown_;
  std::unordered_map<std::uint64_t, PyObject*> sources_;  // emplace keeps the first object given
};

// Calls f(view) with the entries viewed on the graph's own store.
template <class Searched, class F>
PyObject* with_settled_view(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                            std::span<const SettledSource> sources, SettledRows rows, F&& f) {
  return with_traversal_state(g, [&](auto& s) -> PyObject* {
    const SettledView view(s, searched, settled, sources, rows);
    return f(view);
  });
}

// value(view, position) makes each entry's value.
template <class Searched, class Value>
PyObject* values_dict(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                      std::span<const SettledSource> sources, SettledRows rows, Value&& value) {
  return with_settled_view(g, searched, settled, sources, rows, [&](const SettledView& view) {
    py::Ref dict = py::checked(PyDict_New());
    const auto entries = view.entries();
    for (std::size_t k = 0; k < entries.size(); ++k) set_item(dict.get(), view.at(entries[k].node), value(view, k).get());
    return dict.release();
  });
}

template <class Searched>
PyObject* distances_dict(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                         std::span<const SettledSource> sources, SettledRows rows) {
  return values_dict(g, searched, settled, sources, rows,
                     [](const SettledView& view, std::size_t k) { return view.length(k); });
}

// [o] as a new list.
py::Ref one_item_list(PyObject* o) {
  py::Ref out = py::checked(PyList_New(1));
  Py_INCREF(o);
  PyList_SET_ITEM(out.get(), 0, o);
  return out;
}

template <class Searched>
PyObject* distances_and_paths(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                              std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, [&](const SettledView& view) {
    py::Ref dist = py::checked(PyDict_New());
    py::Ref paths = py::checked(PyDict_New());
    const auto entries = view.entries();
    // Each entry's finished list by position, and the position of each node's entry.
    std::vector<py::Ref> lists(entries.size());
    algo::NodeStateMap<std::uint32_t> position(view.node_count(), kNone);
    py::Ref scratch = one_item_list(Py_None);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const algo::SettledEntry& e = entries[k];
      PyObject* key = view.at(e.node);
      set_item(dist.get(), key, view.length(k).get());
      const std::uint32_t parent_at = e.parent == kNone || view.is_source(e.node) ? kNone : position.get(e.parent);
      py::Ref path = parent_at == kNone ? one_item_list(key)
                                        : concat_path_list(scratch.get(), lists[parent_at].get(), py::Ref::borrow(key));
      set_item(paths.get(), key, path.get());
      lists[k] = std::move(path);
      position.set_u32(e.node, static_cast<std::uint32_t>(k));
    }
    return py::checked(PyTuple_Pack(2, dist.get(), paths.get())).release();
  });
}

template <class Searched>
PyObject* nearest_sources(const GraphRef& g, const Searched& searched, const algo::SingleSourceSettled& settled,
                          std::span<const SettledSource> sources) {
  return with_settled_view(g, searched, settled, sources, SettledRows::Forward, [&](const SettledView& view) {
    const auto entries = view.entries();
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    // The entry position of each node's nearest source.
    algo::NodeStateMap<std::uint32_t> nearest(view.node_count(), kNone);
    std::vector<PyObject*> source_of(entries.size());  // borrowed from the view
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const algo::SettledEntry& e = entries[k];
      PyObject* node = view.at(e.node);
      PyObject* src = node;
      if (e.parent != kNone && !view.is_source(e.node)) {
        const std::uint32_t at = nearest.get(e.parent);
        if (at != kNone) src = source_of[at];
      }
      source_of[k] = src;
      nearest.set_u32(e.node, static_cast<std::uint32_t>(k));
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), py::checked(PyTuple_Pack(2, node, src)).release());
    }
    return py::checked(PyTuple_Pack(2, out.get(), Py_None)).release();
  });
}

}  // namespace

PyObject* distances_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources) {
  return distances_dict(g, searched, settled, sources, SettledRows::Forward);
}

PyObject* distances_to_py_dict_directed(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                        const algo::SingleSourceSettled& settled,
                                        std::span<const SettledSource> sources, SettledRows rows) {
  return distances_dict(g, searched, settled, sources, rows);
}

PyObject* settled_values_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                    const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources,
                                    const SettledValue& value) {
  return values_dict(g, searched, settled, sources, SettledRows::Forward,
                     [&](const SettledView&, std::size_t k) { return value(k); });
}

PyObject* settled_values_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                    const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources,
                                    const SettledValue& value) {
  return values_dict(g, searched, settled, sources, SettledRows::Forward,
                     [&](const SettledView&, std::size_t k) { return value(k); });
}

PyObject* single_source_dijkstra_result_to_py(const GraphRef& g, const qvx_classes::Graph& searched,
                                              const algo::SingleSourceSettled& settled,
                                              std::span<const SettledSource> sources) {
  return distances_and_paths(g, searched, settled, sources);
}

PyObject* single_source_dijkstra_result_to_py(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                              const algo::SingleSourceSettled& settled,
                                              std::span<const SettledSource> sources) {
  return distances_and_paths(g, searched, settled, sources);
}

PyObject* emit_nearest_sources(const GraphRef& g, const qvx_classes::Graph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources) {
  return nearest_sources(g, searched, settled, sources);
}

PyObject* emit_nearest_sources(const GraphRef& g, const qvx_classes::DiGraph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources) {
  return nearest_sources(g, searched, settled, sources);
}

}  // namespace qvx::python
