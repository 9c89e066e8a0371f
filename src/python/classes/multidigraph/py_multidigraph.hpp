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
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/directed_row_display.hpp"
#include "python/classes/common/edge_data_index_cache.hpp"
#include "python/classes/common/keyed_binding_state.hpp"
#include "python/py/ref.hpp"
#include "runtime/graph_serial.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::algo {
struct KeyedDegreePicture;
}

namespace qvx::python {

struct PyMultiDiGraph final : KeyedBindingState<qvx_classes::MultiDiGraph, true>, DirectedRowDisplay<PyMultiDiGraph> {
  explicit PyMultiDiGraph(qvx::runtime::RuntimePolicy policy);
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyMultiDiGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);

  // get_edge_data's int-key lookups of exact str/int endpoints, by node indices.
  EdgeDataIndexCache edge_data_index_cache;

  // ---- keyed edges ----
  // The store's add_edge; its refusal raised as the graph package's error with the store's text.
  std::uint64_t store_add_keyed_edge(std::string_view ku, std::string_view kv, std::optional<std::uint64_t> key,
                                     qvx::runtime::AttrMap attrs);
  // The same with the endpoints' slots as the caller found them (none: absent).
  std::uint64_t store_add_keyed_edge_found(std::string_view ku, std::optional<std::uint64_t> su, std::string_view kv,
                                           std::optional<std::uint64_t> sv, std::optional<std::uint64_t> key,
                                           qvx::runtime::AttrMap attrs);

  // ---- removal, snapshots and row orders ----
  // An edge tuple (u, v, None) names the pair's last edge, as (u, v) does.
  static constexpr bool kNoneEdgeKeyIsKeyless = true;
  // The shared-row adjacency snapshot of adjacency_dict_cached; none: never built.
  std::unique_ptr<DictOfDictsCache> dict_of_dicts_cache;
  // clear(): an empty store with `policy`, every mirror, cache and keydict let go.
  void replace_contents(qvx::runtime::RuntimePolicy policy);
  // (end of removal, snapshots and row orders)

  // ---- copies and pickling ----
  // Takes the contents of a state built apart (after replace_contents emptied this one).
  void adopt_contents(PyMultiDiGraph& built);
  // (end of copies and pickling)

  // ---- weighted adjacency cache ----
  // This state's process-wide serial, part of the key of the shared least-weight adjacency; drawn
  // anew whenever the contents are replaced wholesale (clear, copies and unpickling into it).
  std::uint64_t graph_serial = qvx::runtime::next_graph_serial();
  // (end of weighted adjacency cache)

  // ---- degree assortativity picture ----
  // What degree_assortativity_coefficient summed at store revision `revision` of the contents
  // `serial`, brought up to date from the store's arc journal `journal` by the next call
  // (pair_counts.cpp); none until a call makes one.
  struct DegreePicture {
    std::uint64_t serial = 0, journal = 0, revision = 0;
    std::shared_ptr<qvx::algo::KeyedDegreePicture> kept;
  };
  mutable DegreePicture degree_picture;
  // (end of degree assortativity picture)

  // ---- collector support ----
  int traverse(visitproc visit, void* arg);
  void release_python_objects();
};

}  // namespace qvx::python
