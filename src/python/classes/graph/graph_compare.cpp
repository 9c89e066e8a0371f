// Rich comparison of graphs. Attributes are compared by the interpreter's == whether they live in
// Python dicts or only in the store, so the answer does not depend on which dicts happen to have
// been handed out.

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

namespace {

bool py_equal(PyObject* a, PyObject* b) {
  int r = PyObject_RichCompareBool(a, b, Py_EQ);
  if (r < 0) py::throw_already_set();
  return r == 1;
}

// Equal when both maps are equal natively; otherwise decided on their Python forms.
bool maps_equal(PyObject* live_a, const AttrMap* a, PyObject* live_b, const AttrMap* b) {
  static const AttrMap kEmpty;
  if (a == nullptr) a = &kEmpty;
  if (b == nullptr) b = &kEmpty;
  if (live_a == nullptr && live_b == nullptr && *a == *b) return true;
  py::Ref da = live_a ? py::Ref::borrow(live_a) : attr_map_to_py_dict(*a);
  py::Ref db = live_b ? py::Ref::borrow(live_b) : attr_map_to_py_dict(*b);
  return py_equal(da.get(), db.get());
}

bool graphs_equal(PyGraph& a, PyGraph& b) {
  std::vector<std::string_view> na = a.inner.nodes(), nb = b.inner.nodes();
  if (na != nb) return false;
  for (std::string_view n : na) {
    if (!maps_equal(a.by_key(a.node_dicts, n).get(), a.inner.node_attrs(n), b.by_key(b.node_dicts, n).get(),
                    b.inner.node_attrs(n)))
      return false;
  }
  if (a.inner.edge_count() != b.inner.edge_count()) return false;
  for (const auto& e : a.inner.dense_edges_with_positions()) {
    auto [u, v] = a.inner.edge_names_at(e.pos);
    auto at = b.inner.edge_position(u, v);
    if (!at) return false;
    if (!maps_equal(a.edge_dicts.at(e.pos), &a.inner.edge_store().at_position(e.pos).second, b.edge_dicts.at(*at),
                    &b.inner.edge_store().at_position(*at).second))
      return false;
  }
  return py_equal(a.graph_attrs.get(), b.graph_attrs.get());
}

}  // namespace

PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return py::guarded_object([&]() -> PyObject* {
    switch (op) {
      case Py_LT:
      case Py_LE:
      case Py_GT:
      case Py_GE:
        Py_RETURN_NOTIMPLEMENTED;
      case Py_NE: {
        py::Ref eq = py::checked(PyObject_RichCompare(self, other, Py_EQ));
        int t = PyObject_IsTrue(eq.get());
        if (t < 0) py::throw_already_set();
        return py::Ref::borrow(t ? Py_False : Py_True).release();
      }
      case Py_EQ:
        break;
      default:
        qvx::internal_failure("invalid compareop");
    }
    if (!is_graph(self)) Py_RETURN_NOTIMPLEMENTED;
    GraphObject* a = reinterpret_cast<GraphObject*>(self);
    if (!a->borrow.try_shared()) Py_RETURN_NOTIMPLEMENTED;
    struct ReleaseA {
      GraphObject* g;
      ~ReleaseA() { g->borrow.release_shared(); }
    } ra{a};
    if (!is_graph(other)) Py_RETURN_FALSE;
    GraphObject* b = reinterpret_cast<GraphObject*>(other);
    if (!b->borrow.try_shared()) Py_RETURN_FALSE;
    struct ReleaseB {
      GraphObject* g;
      ~ReleaseB() { g->borrow.release_shared(); }
    } rb{b};
    bool eq = graphs_equal(*a->state, *b->state);
    return py::Ref::borrow(eq ? Py_True : Py_False).release();
  });
}

}  // namespace qvx::python::graph_methods
