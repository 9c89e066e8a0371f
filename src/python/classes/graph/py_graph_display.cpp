// Node display, membership and index lookups, the node-key mirror and the mutation counters.

#include <algorithm>
#include <charconv>

#include "python/classes/common/binding_state_impl.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/common/row_display.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

// Instantiates the shared binding code for the undirected store in one place, which the header's
// extern declaration relies on, and defines what PyGraph adds to that base. Slot events and
// content swaps run the base's part and also the two cached-row mirrors, so rows stay keyed by the
// store's current slots. Row cells that show an object of their own go through adj_py_keys.
template struct BindingState<qvx_classes::Graph>;

PyGraph::PyGraph(qvx::runtime::RuntimePolicy policy) : BindingState(std::move(policy)) {}

void PyGraph::node_removed(std::uint64_t slot) noexcept {
  BindingState::node_removed(slot);
  row_dicts.node_removed(slot);
  row_key_dicts.node_removed(slot);
}

void PyGraph::slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
  BindingState::slots_compacted(old_to_new);
  row_dicts.slots_compacted(old_to_new);
  row_key_dicts.slots_compacted(old_to_new);
}

void PyGraph::release_dropped() noexcept {
  BindingState::release_dropped();
  row_dicts.release_dropped();
  row_key_dicts.release_dropped();
}

KeyPair PyGraph::edge_pair_key(std::string_view u, std::string_view v) { return undirected_edge_key(u, v); }

KeyPair undirected_edge_key(std::string_view a, std::string_view b) {
  // Ordering the ends makes both directions one key: ("b", "a") and ("a", "b") give ("a", "b").
  // The comparison is textual, so "10" sorts before "9"; a self-loop keeps its two equal keys.
  if (b.compare(a) < 0) std::swap(a, b);
  return {std::string(a), std::string(b)};
}

py::Ref PyGraph::adj_row_key_object(std::string_view u, std::string_view v) const {
  return row_cell_object(*this, adj_py_keys, u, v);
}

void PyGraph::record_adj_cell_display(std::string_view u, std::string_view v, PyObject* given) {
  record_adj_cell_display_shown(u, v, given, nullptr);
}

void PyGraph::record_adj_cell_display_shown(std::string_view u, std::string_view v, PyObject* given,
                                            PyObject* shown) {
  record_row_cell(*this, adj_py_keys, u, v, given, shown);
}

bool PyGraph::node_displays_are_plain_ints() const {
  return adj_py_keys.empty() && display_entries_are_plain_ints();
}

void PyGraph::extend_lazy_int_nodes(std::int64_t count) {
  if (count > 0) extend_lazy_int_nodes(count, static_cast<std::uint64_t>(count));
}

void PyGraph::extend_lazy_int_nodes(std::int64_t count, std::uint64_t node_steps) {
  if (count <= 0) return;
  node_steps = std::max<std::uint64_t>(node_steps, 1);
  lazy_int_node_stop = std::max(lazy_int_node_stop, count);
  InlineNodeKey buf;
  // Records which keys are new before the store grows, since afterwards has_key would find them
  // all. An empty store skips the lookups, as every key is then new.
  std::vector<bool> created(static_cast<std::size_t>(count), true);
  if (inner.node_count() != 0)
    for (std::int64_t i = 0; i < count; ++i)
      created[static_cast<std::size_t>(i)] = !has_key(int_node_key_inline(i, buf));
  // The store first: the node-key mirror never names a node the store does not hold.
  inner.extend_nodes_unrecorded(static_cast<std::uint64_t>(count));
  // note_node_mutation supplies the last step: with node_steps 5, four are added here and one
  // there. The clamp to at least 1 keeps this subtraction from wrapping.
  nodes_seq += node_steps - 1;
  note_node_mutation();
  const bool mirrored = has_node_key_mirror();
  for (std::int64_t i = 0; mirrored && i < count; ++i)
    if (created[static_cast<std::size_t>(i)]) mirror_node_key(int_node_key_inline(i, buf));
}

void PyGraph::forget_node_stamped_caches() {
  if (edge_iter_cache && edge_iter_cache->kept) {
    // Both references are taken out first, so the tuples' container and its columns outlive the
    // clearing even if the cache entry changes meanwhile.
    py::Ref kept = edge_iter_cache->kept;
    py::Ref columns = std::move(edge_iter_cache->columns);
    views::clear_edge_snapshot(kept.get());
  }
}

void PyGraph::replace_contents(qvx::runtime::RuntimePolicy policy) {
  replace_common_contents(std::move(policy));
  release_all(adj_py_keys);
  row_dicts.release_all();
  row_key_dicts.release_all();
  note_node_mutation();
  note_edge_mutation();
}

void PyGraph::adopt_contents(PyGraph& built) {
  adj_py_keys.swap(built.adj_py_keys);
  // The cached rows hold the edge dicts of the contents being given up, so they go rather than
  // being swapped in.
  row_dicts.release_all();
  row_key_dicts.release_all();
  adopt_common_contents(built);
}

}  // namespace qvx::python
