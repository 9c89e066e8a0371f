#pragma once
// PyMultiGraph: the state behind a `MultiGraph` object. The shared binding state over the
// undirected multigraph store, plus what a multigraph shows apart: the row display objects of the
// cells whose object differs from the node's, the live edge dicts and display keys by keyed edge,
// and the key dictionaries handed out per pair. All of it is reached with the interpreter lock
// held, through an object borrowed by the calling method.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/multigraph_store.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/multi_edge_cache.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

struct PyMultiGraph final : BindingState<qvx_classes::MultiGraph> {
  explicit PyMultiGraph(qvx::runtime::RuntimePolicy policy);
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyMultiGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);

  static constexpr bool kOrderedPairs = false;
  // The constructor takes `multigraph_input` (accepted, without effect) after the incoming data.
  static constexpr bool kMultigraphInput = true;

  // (u key, v key) -> the object u's row shows for v, when it differs from v's display object;
  // both orientations of a pair are separate entries.
  PairRefMap adj_py_keys;
  MultiKeyMirrors<kOrderedPairs> keys;
  LiveKeydictRegistry keydicts;

  // ---- display ----
  py::Ref adj_row_key_object(std::string_view u, std::string_view v) const;
  // For the first edge of a pair given as the objects `u` and `v`: the row cells whose object
  // differs from the node's display object (`shown_u`, `shown_v`; null: looked up) are recorded.
  void record_row_display_overrides(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v,
                                    PyObject* shown_u, PyObject* shown_v);

  // ---- keyed edges ----
  // The store's add_edge; its refusal raised as the graph package's error with the store's text.
  std::uint64_t store_add_keyed_edge(std::string_view ku, std::string_view kv, std::optional<std::uint64_t> key,
                                     qvx::runtime::AttrMap attrs);
  // The same with the endpoints' slots as the caller found them (none: absent).
  std::uint64_t store_add_keyed_edge_found(std::string_view ku, std::optional<std::uint64_t> su, std::string_view kv,
                                           std::optional<std::uint64_t> sv, std::optional<std::uint64_t> key,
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

  // ---- batches ----
  // No row cell shows an object other than its node's display object.
  bool row_overrides_empty() const noexcept { return adj_py_keys.empty(); }

  // ---- removal, edge data and sync ----
  // Live edge dicts by (min dense index, max dense index, key), for the keyed get_edge_data.
  EdgeSlotCache edge_slot_cache;
  // The shared-row adjacency snapshot of adjacency_dict_cached; none: never built.
  std::unique_ptr<DictOfDictsCache> dict_of_dicts_cache;
  // The keyed mirrors' versions of the shared dirty protocol (they hide the shared state's ones,
  // which walk edge dicts by store position): every native reader of edge attributes calls
  // flush_edge_attrs first.
  void drain_edge_attr_watch();
  void flush_edge_attrs();
  // clear(): an empty store with `policy`, every mirror, cache and keydict let go.
  void replace_contents(qvx::runtime::RuntimePolicy policy);
  // (end of removal, edge data and sync)

  // ---- collector support ----
  int traverse(visitproc visit, void* arg);
  void release_python_objects();
};

}  // namespace qvx::python
