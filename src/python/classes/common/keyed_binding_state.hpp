#pragma once
// KeyedBindingState: what the two multigraph classes' binding states hold alike beside the shared
// binding state. Edges are keyed, so the per-edge mirrors (live edge dicts and display keys) are
// kept by edge record, the edges written through live dicts are noted by record, and the key
// dictionaries handed out are kept per pair. `Ordered` tells whether a pair is ordered
// (MultiDiGraph) or not (MultiGraph).
//
// The member definitions are in multi_state.hpp, instantiated once per store type.

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

template <class Store, bool Ordered>
struct KeyedBindingState : BindingState<Store> {
  explicit KeyedBindingState(qvx::runtime::RuntimePolicy policy) : BindingState<Store>(std::move(policy)) {}

  static constexpr bool kOrderedPairs = Ordered;
  // The constructor takes `multigraph_input` (accepted, without effect) after the incoming data.
  static constexpr bool kMultigraphInput = true;

  MultiKeyMirrors<Ordered> keys;
  KeyedDirtyEdges<Ordered> dirty_edges;
  LiveKeydictRegistry keydicts;

  // ---- keyed edges ----
  // The internal keys of the pair in key order; empty when a node or the pair is absent.
  std::vector<std::uint64_t> pair_keys(std::string_view u, std::string_view v) const {
    return this->inner.edge_keys_or_empty(u, v);
  }
  // The key object shown for the edge under internal key k.
  py::Ref py_edge_key_object(std::string_view u, std::string_view v, std::uint64_t k) const {
    return keys.display_key(u, v, k);
  }
  // The live dict of a keyed edge, made from its stored map on first use (owned by the mirror).
  py::Ref materialize_edge_py_attrs(std::string_view u, std::string_view v, std::uint64_t k);
  // The value of attribute `name` of a keyed edge (its live dict first), or empty when it has none.
  py::Ref edge_attr_value(std::string_view u, std::string_view v, std::uint64_t k, PyObject* name) const;
  // The attributes of the pair's first key as a dict (its live dict, else a new one of its stored
  // map); empty when the pair has no edge or the edge no attributes.
  py::Ref first_key_attrs_py(std::string_view u, std::string_view v) const;

  // ---- dirty tracking by edge record (hiding the shared state's by-position drain and flush) ----
  void mark_edge_dirty(std::string_view u, std::string_view v, std::uint64_t k) {
    mark_keyed_edge_dirty(*this, u, v, k);
  }
  void drain_edge_attr_watch() { drain_keyed_edge_watch(*this); }
  void flush_edge_attrs() { flush_keyed_edge_attrs(*this); }
  // Node and edge dicts together, all converted before anything is written.
  void sync_all_attrs() { sync_keyed_attrs(*this); }

 protected:
  // ---- clearing ----
  // clear(): the key mirrors and key dictionaries let go, then the shared state emptied for a new
  // store with `policy`. The counters move once the store was replaced, even when emptying the
  // node-key mirror (the last step, the one that runs Python code) fails: nothing may keep
  // trusting the old contents. A class lets its own mirrors go first.
  void replace_keyed_contents(qvx::runtime::RuntimePolicy policy);
  // (end of clearing)

  // ---- copies and pickling: taking contents built apart ----
  // The key mirrors and the shared state's contents of `built` taken over (after
  // replace_keyed_contents emptied this state); edge dicts made for `built` report to this graph's
  // watch from now on. A class takes its own row display objects first.
  void adopt_keyed_contents(KeyedBindingState& built);
  // (end of copies and pickling: taking contents built apart)

  // ---- collector support: the key mirrors and key dictionaries ----
  int traverse_keyed(visitproc visit, void* arg) const;
  void release_keyed() noexcept;
};

}  // namespace qvx::python
