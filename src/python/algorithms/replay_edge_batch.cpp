// `rdz_adjacency_edge_batch`: the edges of a foreign graph's adjacency (node -> {neighbour: data})
// as a list for `add_edges_from`, in an order whose replay rebuilds every node's neighbour order.
// Directed rows are replayed as they stand. An undirected edge appends a neighbour to both rows, so
// it is emitted only while it heads both endpoints' pending rows; what cannot be scheduled that way
// is drained in node order. Only Python objects are touched: no graph of this module is read.

#include <Python.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "python/convert/attr_shapes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

constexpr std::uint64_t kUnlisted = ~std::uint64_t{0};

struct EdgeItemRule {
  PyObject* edge_attrs = nullptr;  // a dict, or null
  bool preserve = false;
};

void require_dict(PyObject* o) {
  if (!PyDict_Check(o)) qvx::type_error(py::cannot_convert(o, "PyDict"));
}

py::Ref pair_tuple(PyObject* u, PyObject* v) { return py::checked(PyTuple_Pack(2, u, v)); }

// The tuple of one edge: (u, v) or (u, v, d), d a new dict chosen from `data` by the rule.
py::Ref edge_item(PyObject* u, PyObject* v, PyObject* data, const EdgeItemRule& rule) {
  require_dict(data);
  py::Ref d;
  if (rule.preserve) {
    if (PyDict_GET_SIZE(data) == 0) return pair_tuple(u, v);
    d = py::checked(PyDict_Copy(data));
  } else if (rule.edge_attrs != nullptr) {
    d = py::checked(PyDict_New());
    walk_dict_guarded(rule.edge_attrs, [&](PyObject* name, PyObject* dflt) {
      PyObject* given = PyDict_GetItemWithError(data, name);
      if (given == nullptr && PyErr_Occurred()) py::throw_already_set();
      PyObject* value = given != nullptr ? given : dflt != Py_None ? dflt : nullptr;
      if (value != nullptr && PyDict_SetItem(d.get(), name, value) < 0) py::throw_already_set();
      return true;
    });
    if (PyDict_GET_SIZE(d.get()) == 0) return pair_tuple(u, v);
  } else {
    return pair_tuple(u, v);
  }
  return py::checked(PyTuple_Pack(3, u, v, d.get()));
}

void append(PyObject* list, py::Ref item) {
  if (PyList_Append(list, item.get()) < 0) py::throw_already_set();
}

// A row entry waiting in its owner's queue.
struct Pending {
  std::uint64_t at;  // the neighbour's position, kUnlisted when it is no key of the adjacency
  py::Ref neighbour;
  py::Ref data;
  bool gone = false;  // taken out of the middle of its queue by the drain
};

// One node's pending row entries, front first.
class RowQueue {
 public:
  void push(Pending p) { items_.push_back(std::move(p)); }
  Pending* front() {
    while (head_ < items_.size() && items_[head_].gone) ++head_;
    return head_ < items_.size() ? &items_[head_] : nullptr;
  }
  Pending take_front() {
    Pending p = std::move(*front());
    ++head_;
    return p;
  }
  // Drops the first entry, from the front, listed with position `at`; whether there was one.
  bool drop_first_listed(std::uint64_t at) {
    for (std::size_t i = head_; i < items_.size(); ++i) {
      if (items_[i].gone || items_[i].at != at) continue;
      items_[i].gone = true;
      items_[i].neighbour.reset();
      items_[i].data.reset();
      return true;
    }
    return false;
  }
  void reserve(std::size_t n) { items_.reserve(n); }

 private:
  std::vector<Pending> items_;
  std::size_t head_ = 0;
};

// Node i is ready when its front entry is a self-loop or an edge to j whose front entry is the same
// edge seen from j.
bool is_ready(std::vector<RowQueue>& queues, std::uint64_t i) {
  Pending* f = queues[i].front();
  if (f == nullptr || f->at == kUnlisted) return false;
  if (f->at == i) return true;
  Pending* g = queues[f->at].front();
  return g != nullptr && g->at == i;
}

std::vector<std::uint64_t> ready_nodes(std::vector<RowQueue>& queues) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < queues.size(); ++i)
    if (is_ready(queues, i)) out.push_back(i);
  return out;
}

void directed_batch(PyObject* adj, const EdgeItemRule& rule, PyObject* out) {
  walk_dict_guarded(adj, [&](PyObject* u, PyObject* row) {
    require_dict(row);
    walk_dict_guarded(row, [&](PyObject* v, PyObject* data) {
      append(out, edge_item(u, v, data, rule));
      return true;
    });
    return true;
  });
}

void undirected_batch(PyObject* adj, const EdgeItemRule& rule, PyObject* out) {
  std::vector<py::Ref> nodes;
  nodes.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(adj)));
  walk_dict_guarded(adj, [&](PyObject* u, PyObject*) {
    nodes.push_back(py::Ref::borrow(u));
    return true;
  });
  // Positions by the interpreter's own hashing and equality: 1, 1.0 and True are one node.
  py::Ref positions = py::checked(PyDict_New());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    py::Ref at = py::checked(PyLong_FromSize_t(i));
    if (PyDict_SetItem(positions.get(), nodes[i].get(), at.get()) < 0) py::throw_already_set();
  }
  std::vector<RowQueue> queues(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    PyObject* row = PyDict_GetItemWithError(adj, nodes[i].get());
    if (row == nullptr) {
      if (PyErr_Occurred()) py::throw_already_set();
      qvx::runtime_error("adjacency changed during conversion");
    }
    py::Ref held = py::Ref::borrow(row);
    require_dict(row);
    queues[i].reserve(static_cast<std::size_t>(PyDict_GET_SIZE(row)));
    walk_dict_guarded(row, [&](PyObject* v, PyObject* data) {
      PyObject* at = PyDict_GetItemWithError(positions.get(), v);
      if (at == nullptr && PyErr_Occurred()) py::throw_already_set();
      const std::uint64_t j = at != nullptr ? PyLong_AsUnsignedLongLong(at) : kUnlisted;
      queues[i].push({j, py::Ref::borrow(v), py::Ref::borrow(data)});
      return true;
    });
  }
  std::deque<std::uint64_t> ready;
  for (std::uint64_t i : ready_nodes(queues)) ready.push_back(i);
  while (!ready.empty()) {
    const std::uint64_t i = ready.front();
    ready.pop_front();
    if (!is_ready(queues, i)) continue;
    Pending e = queues[i].take_front();
    const std::uint64_t j = e.at;
    if (j != i) queues[j].take_front();
    append(out, edge_item(nodes[i].get(), e.neighbour.get(), e.data.get(), rule));
    if (is_ready(queues, i)) ready.push_back(i);
    if (j != i && is_ready(queues, j)) ready.push_back(j);
  }
  for (std::uint64_t i = 0; i < queues.size(); ++i) {
    while (queues[i].front() != nullptr) {
      Pending e = queues[i].take_front();
      if (e.at != kUnlisted && e.at != i) queues[e.at].drop_first_listed(i);
      append(out, edge_item(nodes[i].get(), e.neighbour.get(), e.data.get(), rule));
    }
  }
}

PyObject* rdz_adjacency_edge_batch(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("rdz_adjacency_edge_batch",
                                 {{"adj", true}, {"directed", true}, {"edge_attrs"}, {"preserve_edge_attrs"}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    if (!PyDict_Check(a[0])) py::argument_error("adj", py::cannot_convert(a[0], "PyDict"));
    const bool directed = py::arg_bool(a[1], "directed");
    EdgeItemRule rule;
    if (a.has(2)) {
      if (!PyDict_Check(a[2])) py::argument_error("edge_attrs", py::cannot_convert(a[2], "PyDict"));
      rule.edge_attrs = a[2];
    }
    if (a[3] != nullptr) rule.preserve = py::arg_bool(a[3], "preserve_edge_attrs");
    py::Ref out = py::checked(PyList_New(0));
    if (directed)
      directed_batch(a[0], rule, out.get());
    else
      undirected_batch(a[0], rule, out.get());
    return out.release();
  });
}

PyMethodDef kReplayEdgeBatchFunctions[] = {
    {"rdz_adjacency_edge_batch", py::as_cfunction(&rdz_adjacency_edge_batch), METH_FASTCALL | METH_KEYWORDS,
     "rdz_adjacency_edge_batch(adj, directed, edge_attrs=None, preserve_edge_attrs=False)\n--\n\n"
     "The edges of an adjacency mapping, in an order whose replay rebuilds every neighbour order."},
};
const FunctionTableRegistration kRegisterReplayEdgeBatchFunctions(kReplayEdgeBatchFunctions);

}  // namespace

}  // namespace qvx::python
