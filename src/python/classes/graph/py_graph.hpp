#pragma once
// PyGraph: the state behind a `Graph` object. The native store plus the Python-side mirrors that make
// it look like nested dicts: the node objects the user gave, live attribute dicts, cached rows, the
// graph attribute dict, and the counters that stamp every cache. All of it is reached with the
// interpreter lock held, through an object borrowed by the calling method.

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/convert/attr_values.hpp"
#include "python/classes/common/node_display_map.hpp"
#include "python/classes/common/revision_cache.hpp"
#include "python/classes/graph_head.hpp"
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/convert/edge_attr_watch.hpp"
#include "python/py/borrow.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

using IndexPair = std::pair<std::uint64_t, std::uint64_t>;

struct IndexPairHash {
  std::size_t operator()(const IndexPair& p) const noexcept {
    return static_cast<std::size_t>((p.first * 0x9e3779b97f4a7c15ULL) ^ (p.second + 0x632be59bd9b4e019ULL));
  }
};

// The whole data walk's tuples in walk order; while `columns` (sources, targets, live dicts) is set,
// a row not handed out yet holds None and is made from them.
struct EdgeIterCache {
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  py::Ref kept;
  py::Ref columns;
};


// The state of a `Graph`: the shared binding state over the undirected store, plus the row display
// overrides, the cached row dicts and the stamped caches of this class.
struct PyGraph final : BindingState<qvx_classes::Graph> {
  explicit PyGraph(qvx::runtime::RuntimePolicy policy);

  PairRefMap adj_py_keys;
  // By node slot: cached row dicts (member -> edge dict) and cached row key dicts (member -> None).
  SlotMirror row_dicts;
  SlotMirror row_key_dicts;
  std::unique_ptr<DictOfDictsCache> dict_of_dicts_cache;  // none: absent
  std::optional<EdgeIterCache> edge_iter_cache;

 protected:
  void forget_node_stamped_caches() override;

 public:
  // ---- display (py_graph_display.cpp) ----
  py::Ref adj_row_key_object(std::string_view u, std::string_view v) const;
  void record_adj_cell_display(std::string_view u, std::string_view v, PyObject* given);
  // The same with `shown`, v's display object when the caller has it at hand (null: looked up).
  void record_adj_cell_display_shown(std::string_view u, std::string_view v, PyObject* given, PyObject* shown);
  bool node_displays_are_plain_ints() const;
  // The hooks of constructor ingestion: edges are told apart by their unordered pair of keys, and a
  // new edge's two row cells may show objects of their own.
  static constexpr const char* kClassName = "Graph";
  static KeyPair edge_pair_key(std::string_view u, std::string_view v);
  void record_new_edge_displays(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v) {
    record_adj_cell_display(ku, kv, v);
    if (ku != kv) record_adj_cell_display(kv, ku, u);
  }
  // Appends the integer nodes 0 ... count-1 the store lacks as lazy integer nodes (no display
  // entry; they show as new ints), with one summary record; `nodes_seq` advances once per node, or
  // `node_steps` times when given (at least once when any node is added).
  void extend_lazy_int_nodes(std::int64_t count);
  void extend_lazy_int_nodes(std::int64_t count, std::uint64_t node_steps);

  // ---- store events: the row mirrors by slot follow too ----
  void node_removed(std::uint64_t slot) noexcept override;
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept override;
  void release_dropped() noexcept override;

  // ---- collector support (graph_gc.cpp) ----
  int traverse(visitproc visit, void* arg);
  void release_python_objects();

  // ---- contents ----
  // A new empty store with `policy`; every node and edge mirror, the graph attributes and the
  // node-key mirror emptied; both counters advanced.
  void replace_contents(qvx::runtime::RuntimePolicy policy);
  // Takes over the store and every node and edge mirror of `built`, a graph made apart (its live
  // edge dicts report to this graph's watch from now on); the node-key mirror, if made, is
  // refilled. The counters and the caches stamped by them are left to the caller.
  void adopt_contents(PyGraph& built);

  // ---- new states (py_graph_node_batch.cpp) ----
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);

  // ---- cached rows (py_graph_rows.cpp) ----
  // The live row dict of a live slot, built and cached on first use; a non-empty new one marks the
  // whole mirror dirty, since it hands out every edge dict of the row.
  py::Ref live_row_dict(std::uint64_t slot);
  // The row key dict of a live slot (members to None), built and cached on first use.
  py::Ref row_key_dict(std::uint64_t slot);
  // Before a new edge {u, v} given with v as `given` changes anything: whether u's cached rows can
  // take the member (its hash or equality error raised). After it is stored: the member enters them.
  void probe_cached_rows(std::string_view u, std::string_view v, PyObject* given) const;
  void extend_cached_rows(std::string_view u, std::string_view v);
  void forget_cached_row_member(std::string_view owner, std::string_view member) noexcept;
};

extern template struct BindingState<qvx_classes::Graph>;

KeyPair undirected_edge_key(std::string_view a, std::string_view b);

}  // namespace qvx::python
