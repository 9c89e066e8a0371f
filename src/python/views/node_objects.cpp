// The graph's node-keys tuple: the display objects of the nodes in node order, so that a walk over
// dense node positions reports nodes without a key lookup per item. Rebuilt once per nodes_seq.

#include "python/classes/graph/py_graph.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::views {

py::Ref node_objects_tuple(PyGraph& s) {
  {
    std::lock_guard<std::mutex> lk(s.node_keys_tuple_lock);
    if (s.node_keys_tuple && s.node_keys_tuple->ref && s.node_keys_tuple->stamp == s.nodes_seq)
      return s.node_keys_tuple->ref;
  }
  std::vector<std::string_view> keys = s.inner.nodes();
  py::Ref t = py::checked(PyTuple_New(static_cast<Py_ssize_t>(keys.size())));
  for (std::size_t i = 0; i < keys.size(); ++i)
    PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), s.py_node_key(keys[i]).release());
  std::optional<StampedRef> old;  // released after the lock
  {
    std::lock_guard<std::mutex> lk(s.node_keys_tuple_lock);
    old.swap(s.node_keys_tuple);
    s.node_keys_tuple = StampedRef{s.nodes_seq, t};
  }
  return t;
}

}  // namespace qvx::python::views
