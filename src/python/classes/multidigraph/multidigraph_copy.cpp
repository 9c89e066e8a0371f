// Pickling of a MultiDiGraph (both row sides and their display objects) and the taking over of
// contents built apart; the copies themselves are the shared multigraph ones (multi_copies.hpp).

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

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

// ---- pickling ----

template <>
void MultiCopyRules<S>::write_rows(S& s, PyObject* d) {
  using namespace pickle_frame;
  // One text object per node for both sides: the pickle writes each once.
  const std::vector<py::Ref> texts = keyed_node_texts(s);
  set_item(d, "succ_rows", keyed_rows_list(s, s.inner.succ_rows(), texts).get());
  set_item(d, "pred_rows", keyed_rows_list(s, s.inner.pred_rows(), texts).get());
  write_directed_overrides(s, d);
}

// "succ_rows" and "pred_rows" applied as the store's row orders (read by slot where the lists allow),
// the override lists as row display objects; no step of the counters of their own. A side the
// replay built in its order already is left as it is.
template <>
std::uint64_t MultiCopyRules<S>::restore_rows(S& t, PyObject* state, bool shortcuts) {
  using namespace pickle_frame;
  const auto side = [&](const char* name, const auto& rows, int which) {
    py::Ref list = lookup(state, name);
    if (!list) return;
    apply_state_rows(
        t, list.get(), rows, shortcuts,
        [&](const qvx_classes::SlotRowOrders& orders) { t.inner.apply_slot_row_orders(orders, which); },
        [&] { t.inner.apply_row_orders(read_named_rows(list.get()), which); });
  };
  side("succ_rows", t.inner.succ_rows(), 0);
  side("pred_rows", t.inner.pred_rows(), 1);
  restore_directed_overrides(t, state);
  return 0;
}

void PyMultiDiGraph::adopt_contents(PyMultiDiGraph& built) {
  succ_py_keys.swap(built.succ_py_keys);
  pred_py_keys.swap(built.pred_py_keys);
  adopt_keyed_contents(built);
  graph_serial = qvx::runtime::next_graph_serial();
}


}  // namespace qvx::python
