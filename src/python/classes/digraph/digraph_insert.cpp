// Edge insertion of `DiGraph`: keys and the gate first, then the display entries and row display
// overrides, the live dicts, the store, the node-key mirror and the handed-out rows.

#include "classes/fail_closed.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/live_dict_update.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

static_assert(RunsDecimalNodes<qvx_classes::DiGraph>, "add_nodes_from(range(n)) adds its nodes as one run");

void add_edge_impl(PyDiGraph& s, PyObject* u, PyObject* v, PyObject* attr) {
  EdgeRequest r;
  prepare_edge(s, u, v, attr, r);
  const std::string_view ku = r.ku, kv = r.kv;
  const bool with_attrs = r.with_attrs;
  qvx::runtime::AttrMap& attrs = r.attrs;
  const auto& table = s.inner.node_table();
  // One hash per key serves the name index and the display map.
  KeyHashOnce hu{ku}, hv{kv};
  const auto su = endpoint_slot(table, ku, r.bu, hu), sv = endpoint_slot(table, kv, r.bv, hv);
  const bool new_u = !su, new_v = !sv && kv != ku;
  if (new_u) s.probe_node_key_mirror(ku, u);
  if (new_v) s.probe_node_key_mirror(kv, v);
  const std::optional<std::size_t> existing = su && sv ? s.inner.edge_position_slots(*su, *sv) : std::nullopt;
  // What a new edge needs from Python code is asked before anything changes: whether the rows handed
  // out take its member, and its live dict when values that are not plain scalars keep their
  // identity only there.
  py::Ref fresh;
  if (!existing) {
    s.probe_cached_rows(ku, kv, u, v);
    if (with_attrs && !is_plain_scalar_attr_dict(attr)) fresh = filled_edge_dict(s, attr);
  }
  std::optional<qvx::runtime::AttrMap> lagging;
  if (existing) lagging = lagging_edge_map(s, *existing);
  // The first object given for a key stays its display object; an existing lazy integer node
  // keeps showing its own int without an entry.
  const auto [shown_u, shown_v] = enter_edge_displays(s, r, hu, new_u, u, hv, !sv, v);
  if (!existing) s.record_row_display_overrides(ku, kv, u, v, shown_u, shown_v);
  // The live dict takes the items first (the store's merge starts from what it shows) and gives
  // them back if the store's merge runs short.
  std::optional<LiveDictUpdate> merged;
  if (with_attrs && existing) merged.emplace(s.materialize_edge_at(*existing).get(), attr);
  s.inner.add_edge_found(ku, su, kv, sv, std::move(attrs), lagging ? &*lagging : nullptr);
  if (merged) merged->keep();
  // The store first: the node-key mirror never names a node the store does not hold.
  if (new_u || new_v) {
    if (new_u) s.mirror_node_key(ku);
    if (new_v) s.mirror_node_key(kv);
    s.note_node_mutation();
  }
  if (fresh) {
    auto pos = s.inner.edge_position(ku, kv);
    if (!pos) qvx::internal_failure("a new edge is in the store");
    s.edge_dicts.put(*pos, fresh.get());
  }
  // A row that still refuses its member is let go rather than left without it.
  if (!existing) s.extend_cached_rows(ku, kv);
  s.note_edge_mutation();
}

void add_nodes_from_impl(PyDiGraph& s, PyObject* nodes, PyObject* attr) { add_nodes_per_item(s, nodes, attr); }

}  // namespace qvx::python
