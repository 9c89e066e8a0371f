#pragma once
// Equality of two graphs of one class and the edge count or weight sum, written once over the state
// type. Attributes are compared by the interpreter's == whether they live in Python dicts or only in
// the store, so the answer does not depend on which dicts happen to have been handed out.

#include <Python.h>

#include <string_view>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python::compare {

inline bool py_equal(PyObject* a, PyObject* b) {
  int r = PyObject_RichCompareBool(a, b, Py_EQ);
  if (r < 0) py::throw_already_set();
  return r == 1;
}

// Equal when both maps are equal natively; otherwise decided on their Python forms.
inline bool maps_equal(PyObject* live_a, const AttrMap* a, PyObject* live_b, const AttrMap* b) {
  static const AttrMap kEmpty;
  if (a == nullptr) a = &kEmpty;
  if (b == nullptr) b = &kEmpty;
  if (live_a == nullptr && live_b == nullptr && *a == *b) return true;
  py::Ref da = live_a ? py::Ref::borrow(live_a) : attr_map_to_py_dict(*a);
  py::Ref db = live_b ? py::Ref::borrow(live_b) : attr_map_to_py_dict(*b);
  return py_equal(da.get(), db.get());
}

// The same node keys in the same order with equal attributes, the same edges with equal attributes,
// equal graph attribute dicts.
template <class S>
bool graphs_equal(S& a, S& b) {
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

// A shared borrow of an instance of the class when no one holds it exclusively; released at the end.
template <class S>
class SharedIfFree {
 public:
  explicit SharedIfFree(PyObject* o) : g_(reinterpret_cast<BindingObject<S>*>(o)), held_(g_->borrow.try_shared()) {}
  ~SharedIfFree() {
    if (held_) g_->borrow.release_shared();
  }
  SharedIfFree(const SharedIfFree&) = delete;
  SharedIfFree& operator=(const SharedIfFree&) = delete;
  explicit operator bool() const noexcept { return held_; }
  S* state() const noexcept { return g_->state; }

 private:
  BindingObject<S>* g_;
  bool held_;
};

// == between two graphs of the class; != is the negated full comparison (so a subclass's own __eq__
// is honoured); the orderings are not defined.
template <class S>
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
    if (!is_binding<S>(self)) Py_RETURN_NOTIMPLEMENTED;
    const SharedIfFree<S> a(self);
    if (!a) Py_RETURN_NOTIMPLEMENTED;
    if (!is_binding<S>(other)) Py_RETURN_FALSE;
    const SharedIfFree<S> b(other);
    if (!b) Py_RETURN_FALSE;
    bool eq = graphs_equal(*a.state(), *b.state());
    return py::Ref::borrow(eq ? Py_True : Py_False).release();
  });
}

// size(weight=None): the edge count as a float, or the sum of the named attribute in edge order
// (plain addition from 0.0; an edge lacking it counts 1.0; a value the float conversion refuses
// raises its TypeError).
template <class S>
PyObject* size(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("size"), {{"weight"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<S>(self, [&](S& s) {
      if (!a.has(0)) return py::checked(PyFloat_FromDouble(static_cast<double>(s.inner.edge_count()))).release();
      std::string_view w = py::arg_str(a[0], "weight");
      py::Ref name = py::checked(PyUnicode_FromStringAndSize(w.data(), static_cast<Py_ssize_t>(w.size())));
      double total = 0.0;
      for (const auto& e : s.inner.edges_ordered()) {
        py::Ref v;
        if constexpr (requires { e.key; })
          v = s.edge_attr_value(e.u, e.v, e.key, name.get());  // keyed edges
        else
          v = s.edge_attr_value(e.u, e.v, name.get());
        if (!v) {
          total += 1.0;
          continue;
        }
        double x = PyFloat_AsDouble(v.get());
        if (x == -1.0 && PyErr_Occurred()) py::throw_already_set();
        total += x;
      }
      return py::checked(PyFloat_FromDouble(total)).release();
    });
  });
}

}  // namespace qvx::python::compare
