#pragma once
// PyDiGraph: the state behind a `DiGraph` object. The shared binding state over the directed store,
// plus what a directed graph shows apart: the row display overrides of successor and predecessor
// rows, the live row dicts handed out for either side, and the cached list of edge dicts in edge
// order. All of it is reached with the interpreter lock held, through an object borrowed by the
// calling method.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/digraph_store.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/directed_row_display.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/classes/digraph/edge_emission_caches.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

// The live edge dicts in edge order, valid while both counters are what they were when it was made.
struct OrderedEdgeDicts {
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  std::vector<py::Ref> dicts;
};

enum class RowSide { Succ, Pred };

struct PyDiGraph final : BindingState<qvx_classes::DiGraph>, DirectedRowDisplay<PyDiGraph> {
  explicit PyDiGraph(qvx::runtime::RuntimePolicy policy);
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyDiGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);

  // By node slot: the live row dicts handed out, {member shown: live edge dict}.
  SlotMirror succ_row_dicts;
  SlotMirror pred_row_dicts;
  // Row key dicts (what iterating a row view reads): by node slot, {member shown: None} of either
  // side, kept current beside the live row dicts.
  SlotMirror succ_row_key_dicts;
  SlotMirror pred_row_key_dicts;
  SlotMirror& row_dict_cache(RowSide side) { return side == RowSide::Succ ? succ_row_dicts : pred_row_dicts; }
  SlotMirror& row_key_cache(RowSide side) { return side == RowSide::Succ ? succ_row_key_dicts : pred_row_key_dicts; }
  // Whether any row dict of either kind is cached.
  bool rows_cached() const noexcept {
    return !succ_row_dicts.empty() || !pred_row_dicts.empty() || !succ_row_key_dicts.empty() ||
           !pred_row_key_dicts.empty();
  }
  std::optional<OrderedEdgeDicts> ordered_edge_dicts;
  std::unique_ptr<DictOfDictsCache> dict_of_dicts_cache;  // none: absent

  // ---- display ----
  py::Ref row_key_object(RowSide side, std::string_view owner, std::string_view member) const {
    return side == RowSide::Succ ? succ_row_key_object(owner, member) : pred_row_key_object(owner, member);
  }

  // The hooks of constructor ingestion: edges are told apart by their ordered pair of keys.
  static constexpr const char* kClassName = "DiGraph";
  static KeyPair edge_pair_key(std::string_view u, std::string_view v) { return KeyPair(u, v); }
  void record_new_edge_displays(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v) {
    record_row_display_overrides(ku, kv, u, v);
  }

  // ---- store events: the row mirrors by slot follow too ----
  void node_removed(std::uint64_t slot) noexcept override;
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept override;
  void release_dropped() noexcept override;

  // ---- collector support ----
  int traverse(visitproc visit, void* arg);
  void release_python_objects();

  // ---- rows ----
  // The live row dict of a live slot's side, built and cached on first use; a non-empty new one
  // marks the whole mirror dirty, since it hands out every edge dict of the row.
  py::Ref live_row_dict(RowSide side, std::uint64_t slot);
  // The row key dict of a live slot's side, built and cached on first use; it hands out no edge dict.
  py::Ref row_key_dict(RowSide side, std::uint64_t slot);
  // Before a new edge u -> v given as `gu` and `gv` changes anything: whether u's cached successor
  // rows and v's cached predecessor rows can take their member (its hash or equality error raised).
  void probe_cached_rows(std::string_view u, std::string_view v, PyObject* gu, PyObject* gv) const;
  // After a new edge u -> v: the member enters u's cached successor row and v's cached predecessor row.
  void extend_cached_rows(std::string_view u, std::string_view v);
  // Before the edge u -> v leaves: its cells leave the cached rows (errors discarded).
  void forget_cached_row_cells(std::string_view u, std::string_view v) noexcept;
  // ---- removal: one side's cell ----
  // The member's cell leaves the owner's cached row of that side, if cached (errors discarded).
  void forget_row_cell(RowSide side, std::string_view owner, std::string_view member) noexcept;

  // The live dict of every edge in edge order (made from the stored maps where missing), kept
  // while the counters stand still. The caller hands them out: the mirror is marked dirty.
  std::vector<py::Ref> ordered_edge_attr_dicts();

  // ---- emitters: the with-data tuple lists of the Out and In walks, and the data-key rows of
  // either side (dropped whenever an edge dict may be edited behind the store's back) ----
  std::optional<EdgeTupleList> out_edge_data_tuple_cache;
  std::optional<EdgeTupleList> in_edge_data_tuple_cache;
  // The edge view's whole data walk (its own listing: the view's display objects are its own).
  std::optional<EdgeDataColumns> view_edge_data_tuple_cache;
  std::mutex out_edge_data_key_lock;
  std::mutex in_edge_data_key_lock;
  std::optional<DataKeyEmission> out_edge_data_key_cache;
  std::optional<DataKeyEmission> in_edge_data_key_cache;
  void forget_edge_value_caches() noexcept override;
  // Every emitter cache dropped: the dicts they show are going away.
  void forget_edge_emissions() noexcept;
  int traverse_edge_emissions(visitproc visit, void* arg);

  // ---- contents ----
  void replace_contents(qvx::runtime::RuntimePolicy policy);
  void adopt_contents(PyDiGraph& built);
};

extern template struct BindingState<qvx_classes::DiGraph>;

}  // namespace qvx::python
