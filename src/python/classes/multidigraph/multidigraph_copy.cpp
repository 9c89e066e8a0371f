// Copies of a MultiDiGraph: the full copy (`copy`, `to_directed`, `__deepcopy__`), the verbatim
// copy (`__copy__`), the same-type construction (`_qvx_absorb_copy`) and pickling. New objects are
// always of the base class; values inside attribute dicts are shared.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "python/classes/common/directed_pickle.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_copy_rules.hpp"
#include "python/classes/common/multi_pickle.hpp"
#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

namespace {
using S = PyMultiDiGraph;
}  // namespace

// The full copy: predecessor rows back in walk order, so the predecessor side shows every node
// by its own display object; the successor side's display objects kept.
template <>
std::unique_ptr<S> MultiCopyRules<S>::copy_state(S& s) {
  auto out = multi_copies::copy_keyed_state(s);
  out->inner.canonicalize_pred_rows();
  if (!s.succ_py_keys.empty()) out->succ_py_keys = multi_copies::collect_directed_cells(s.succ_py_keys, out->inner, true);
  return out;
}

// `__deepcopy__`: the full copy with the predecessor side's display objects kept as well.
template <>
std::unique_ptr<S> MultiCopyRules<S>::deep_state(S& s) {
  auto out = copy_state(s);
  if (!s.pred_py_keys.empty()) out->pred_py_keys = multi_copies::collect_directed_cells(s.pred_py_keys, out->inner, false);
  return out;
}

template <>
std::unique_ptr<S> MultiCopyRules<S>::clone_state(S& s) {
  auto out = multi_copies::clone_keyed_state(s);
  multi_copies::clone_row_cells(s, *out);
  return out;
}

// ---- pickling ----

template <>
py::Ref MultiCopyRules<S>::build_state(S& s) {
  using namespace pickle_frame;
  py::GcPause pause;
  py::Ref d = begin_keyed_state(s);
  set_item(d.get(), "succ_rows", named_rows_list(s.inner, [&](std::string_view u) { return s.inner.successors(u); }).get());
  set_item(d.get(), "pred_rows", named_rows_list(s.inner, [&](std::string_view u) { return s.inner.predecessors(u); }).get());
  write_directed_overrides(s, d.get());
  return d;
}

// "succ_rows" and "pred_rows" applied as the store's row orders, the override lists as row display
// objects; no step of the counters of their own.
template <>
std::uint64_t MultiCopyRules<S>::restore_rows(S& t, PyObject* state) {
  using namespace pickle_frame;
  if (py::Ref rows = lookup(state, "succ_rows")) t.inner.apply_row_orders(read_named_rows(rows.get()), 0);
  if (py::Ref rows = lookup(state, "pred_rows")) t.inner.apply_row_orders(read_named_rows(rows.get()), 1);
  restore_directed_overrides(t, state);
  return 0;
}

void PyMultiDiGraph::adopt_contents(PyMultiDiGraph& built) {
  succ_py_keys.swap(built.succ_py_keys);
  pred_py_keys.swap(built.pred_py_keys);
  adopt_keyed_contents(built);
}


}  // namespace qvx::python
