// add_edge of `Graph`: keys first, then the mirrors, then the store.

#include "python/classes/graph/graph_insert.hpp"

#include <algorithm>

#include "python/classes/common/live_dict_update.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "classes/fail_closed.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

static_assert(RunsDecimalNodes<qvx_classes::Graph>, "add_nodes_from(range(n)) adds its nodes as one run");

void add_edge_impl(PyGraph& s, PyObject* u, PyObject* v, PyObject* attr) {
  EdgeRequest r;
  prepare_edge(s, u, v, attr, r);
  const std::string_view ku = r.ku, kv = r.kv;
  const bool with_attrs = r.with_attrs;
  qvx::runtime::AttrMap& attrs = r.attrs;
  // One hash per key serves the name index, the display map and the store, made only where one of
  // them needs it: an existing lazy integer node is found by its number and has no display entry.
  KeyHashOnce hu{ku}, hv{kv};
  const auto& table = s.inner.node_table();
  const auto su = endpoint_slot(table, ku, r.bu, hu), sv = endpoint_slot(table, kv, r.bv, hv);
  const bool new_u = !su, new_v = !sv;
  // The edge's bucket and both rows load while the mirrors are consulted.
  if (su && sv) s.inner.prefetch_edge(*su, *sv);
  if (new_u) s.probe_node_key_mirror(ku, u);
  if (new_v && kv != ku) s.probe_node_key_mirror(kv, v);
  const std::optional<std::size_t> existing = su && sv ? s.inner.edge_position_slots(*su, *sv) : std::nullopt;
  const bool edge_existed = existing.has_value();
  // What a new edge needs from Python code is asked before anything changes: whether the rows handed
  // out take its member, and its live dict when values that are not plain scalars keep their
  // identity only there.
  py::Ref fresh;
  if (!edge_existed) {
    if (su) s.probe_cached_rows(ku, kv, v);
    if (sv && ku != kv) s.probe_cached_rows(kv, ku, u);
    if (with_attrs && !is_plain_scalar_attr_dict(attr)) fresh = filled_edge_dict(s, attr);
  }
  std::optional<qvx::runtime::AttrMap> lagging;
  if (edge_existed) lagging = lagging_edge_map(s, *existing);
  // The first object given for a key stays its display object; the one found is kept for the row
  // cells below.
  const auto [shown_u, shown_v] = enter_edge_displays(s, r, hu, new_u, u, hv, new_v, v);
  if (!edge_existed) {
    s.record_adj_cell_display_shown(ku, kv, v, shown_v);
    if (ku != kv) s.record_adj_cell_display_shown(kv, ku, u, shown_u);
  }
  // The live dict takes the items first (the store's merge starts from what it shows) and gives
  // them back if the store's merge runs short.
  std::optional<LiveDictUpdate> merged;
  if (with_attrs && edge_existed) merged.emplace(s.materialize_edge_at(*existing).get(), attr);
  try {
    // The store hashes a key only to make its node, or to look it up again while there are holes.
    const bool holes = table.has_holes();
    s.inner.add_edge_found(ku, su && !holes ? 0 : hu(), su, kv, sv && !holes ? 0 : hv(), sv, std::move(attrs),
                           lagging ? &*lagging : nullptr);
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
  if (merged) merged->keep();
  // The store first: the node-key mirror never names a node the store does not hold.
  if (new_u || new_v) {
    if (new_u) s.mirror_node_key(ku);
    if (new_v && kv != ku) s.mirror_node_key(kv);
    s.note_node_mutation();
  }
  // A new edge takes the last position. A row that still refuses its member is let go rather than
  // left without it.
  if (fresh) s.edge_dicts.put(s.inner.edge_count() - 1, fresh.get());
  if (!edge_existed && (!s.row_key_dicts.empty() || !s.row_dicts.empty())) {
    s.extend_cached_rows(ku, kv);
    if (ku != kv) s.extend_cached_rows(kv, ku);
  }
  s.note_edge_mutation();
}


}  // namespace qvx::python
