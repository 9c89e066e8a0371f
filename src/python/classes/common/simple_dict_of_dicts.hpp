#pragma once
// The shared-row adjacency snapshot of Graph and DiGraph: for every node in node order, its row
// {neighbour object: live edge dict} (adjacency rows, successor rows), the missing live dicts made
// from the stored maps and kept, so that the snapshot hands out the dicts `G[u][v]` returns.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/simple_out_rows.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The node objects by slot (empty for holes).
template <class S>
std::vector<py::Ref> node_objects_by_slot(const S& s) {
  const auto& nodes = s.inner.node_table();
  std::vector<py::Ref> objs(nodes.slot_count());
  for (std::uint64_t slot = 0; slot < objs.size(); ++slot)
    if (auto name = nodes.name_in_slot(slot)) objs[slot] = s.py_node_key(*name);
  return objs;
}

// Replaces the snapshot; a failing build leaves the previous one in place.
template <class S>
void rebuild_simple_dict_of_dicts(S& s) {
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  auto fresh = std::make_unique<DictOfDictsCache>();
  fresh->rows.reserve(s.inner.node_count());
  PyObject* row = nullptr;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t slot) {
        fresh->rows.emplace_back(objs[slot], py::checked(PyDict_New()));
        row = fresh->rows.back().second.get();
      },
      [&](std::uint64_t, std::uint64_t member, std::size_t pos) {
        const py::Ref d = s.materialize_edge_at(pos);
        if (PyDict_SetItem(row, objs[member].get(), d.get()) < 0) py::throw_already_set();
      });
  fresh->nodes_seq = s.nodes_seq;
  fresh->edges_seq = s.edges_seq;
  std::unique_ptr<DictOfDictsCache> old = std::move(s.dict_of_dicts_cache);
  s.dict_of_dicts_cache = std::move(fresh);
}

// The current snapshot, rebuilt when a mutation made it stale. Its edge dicts go out to the
// caller, who may write into them: the mirror counts as dirty, as for every handout of rows.
template <class S>
DictOfDictsCache& current_simple_dict_of_dicts(S& s) {
  if (!s.dict_of_dicts_cache || !s.dict_of_dicts_cache->current(s.nodes_seq, s.edges_seq))
    rebuild_simple_dict_of_dicts(s);
  if (!s.dict_of_dicts_cache) qvx::runtime_error("dict_of_dicts cache missing after rebuild");
  if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
  return *s.dict_of_dicts_cache;
}

}  // namespace qvx::python
