#pragma once
// PyMultiDiGraph: the state behind a `MultiDiGraph` object. The shared binding state over the
// directed multigraph store, plus what a directed multigraph shows apart: the row display objects
// of either side whose object differs from the node's, the live edge dicts and display keys by
// keyed edge (ordered pairs), the edges written through their live dicts since the last sync, and
// the key dictionaries handed out per ordered pair. All of it is reached with the interpreter lock
// held, through an object borrowed by the calling method.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/edge_data_index_cache.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

struct PyMultiDiGraph final : BindingState<qvx_classes::MultiDiGraph> {
  explicit PyMultiDiGraph(qvx::runtime::RuntimePolicy policy);
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyMultiDiGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);

  static constexpr bool kOrderedPairs = true;
  // The constructor takes `multigraph_input` (accepted, without effect) after the incoming data.
  static constexpr bool kMultigraphInput = true;

  // (u key, v key) -> the object u's successor row shows for v, when it differs from v's display
  // object; (v key, u key) -> the object v's predecessor row shows for u, likewise.
  PairRefMap succ_py_keys;
  PairRefMap pred_py_keys;
  MultiKeyMirrors<kOrderedPairs> keys;
  KeyedDirtyEdges<kOrderedPairs> dirty_edges;
  LiveKeydictRegistry keydicts;
  // get_edge_data's int-key lookups of exact str/int endpoints, by node indices.
  EdgeDataIndexCache edge_data_index_cache;

  // ---- display ----
  // The object shown for v in u's successor row, and for u in v's predecessor row.
  py::Ref succ_row_key_object(std::string_view u, std::string_view v) const;
  py::Ref pred_row_key_object(std::string_view v, std::string_view u) const;
  // The key object shown for the edge u -> v under internal key k.
  py::Ref py_edge_key_object(std::string_view u, std::string_view v, std::uint64_t k) const {
    return keys.display_key(u, v, k);
  }
  // For the first edge u -> v given as the objects `u` and `v`: the row cells whose object differs
  // from the node's display object (`shown_u`, `shown_v`; null: looked up) are recorded.
  void record_row_display_overrides(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v,
                                    PyObject* shown_u, PyObject* shown_v);

  // ---- keyed edges ----
  // The store's add_edge; its refusal raised as the graph package's error with the store's text.
  std::uint64_t store_add_keyed_edge(std::string_view ku, std::string_view kv, std::optional<std::uint64_t> key,
                                     qvx::runtime::AttrMap attrs);
  // The internal keys of the pair in key order; empty when a node or the pair is absent.
  std::vector<std::uint64_t> pair_keys(std::string_view u, std::string_view v) const {
    return inner.edge_keys_or_empty(u, v);
  }
  // The live dict of a keyed edge, made from its stored map on first use (owned by the mirror).
  py::Ref materialize_edge_py_attrs(std::string_view u, std::string_view v, std::uint64_t k);
  // The value of attribute `name` of a keyed edge (its live dict first), or empty when it has none.
  py::Ref edge_attr_value(std::string_view u, std::string_view v, std::uint64_t k, PyObject* name) const;

  // The attributes of the pair's first key as a dict (its live dict, else a new one of its stored
  // map); empty when the pair has no edge or the edge no attributes.
  py::Ref first_key_attrs_py(std::string_view u, std::string_view v) const;

  // ---- dirty tracking by edge record (hiding the shared state's by-position drain and flush) ----
  void mark_edge_dirty(std::string_view u, std::string_view v, std::uint64_t k) { mark_keyed_edge_dirty(*this, u, v, k); }
  void drain_edge_attr_watch() { drain_keyed_edge_watch(*this); }
  void flush_edge_attrs() { flush_keyed_edge_attrs(*this); }

  // ---- collector support ----
  int traverse(visitproc visit, void* arg);
  void release_python_objects();
};

}  // namespace qvx::python
