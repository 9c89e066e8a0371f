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
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/edge_data_index_cache.hpp"
#include "python/classes/common/keyed_binding_state.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

struct PyMultiGraph final : KeyedBindingState<qvx_classes::MultiGraph, false> {
  explicit PyMultiGraph(qvx::runtime::RuntimePolicy policy);
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyMultiGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);

  // (u key, v key) -> the object u's row shows for v, when it differs from v's display object;
  // both orientations of a pair are separate entries.
  PairRefMap adj_py_keys;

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

  // ---- batches ----
  // No row cell shows an object other than its node's display object.
  bool row_overrides_empty() const noexcept { return adj_py_keys.empty(); }

  // ---- removal, edge data and sync ----
  // Live edge dicts of get_edge_data by dense indices and key, for exact int or str endpoints.
  EdgeDataIndexCache edge_data_index_cache;
  // The shared-row adjacency snapshot of adjacency_dict_cached; none: never built.
  std::unique_ptr<DictOfDictsCache> dict_of_dicts_cache;
  // clear(): an empty store with `policy`, every mirror, cache and keydict let go.
  void replace_contents(qvx::runtime::RuntimePolicy policy);
  // (end of removal, edge data and sync)

  // ---- copies and pickling ----
  // Takes the contents of a state built apart (after replace_contents emptied this one).
  void adopt_contents(PyMultiGraph& built);
  // (end of copies and pickling)

  // ---- collector support ----
  int traverse(visitproc visit, void* arg);
  void release_python_objects();
};

}  // namespace qvx::python
