/*
 * Works in two passes joined by NodePairItems: the first checks the shape of every pair and takes
 * its nodes, the second builds their keys. A malformed pair at the end of the sequence is thus
 * reported before any node is converted.
 */
#include "python/convert/node_pair_keys.hpp"

#include "python/convert/node_keys.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"

namespace qvx::python {

NodePairItems arg_node_pairs(PyObject* o, const char* name) {
  NodePairItems out;
  const std::vector<py::Ref> items = py::arg_sequence_items(o, name);
  out.reserve(items.size());
  for (const auto& item : items) {
    PyObject* t = item.get();
    if (!PyTuple_Check(t)) py::argument_error(name, py::cannot_convert(t, "PyTuple"));
    const Py_ssize_t len = PyTuple_GET_SIZE(t);
    if (len != 2)
      py::argument_error(name, "expected tuple of length 2, but got tuple of length " + std::to_string(len));
    // The new references keep both nodes alive after `items`, and perhaps the tuple with it, is
    // released on return.
    out.emplace_back(py::Ref::borrow(PyTuple_GET_ITEM(t, 0)), py::Ref::borrow(PyTuple_GET_ITEM(t, 1)));
  }
  return out;
}

NodeKeyPairs collect_node_pair_keys(const NodePairItems& pairs) {
  NodeKeyPairs out;
  out.reserve(pairs.size());
  for (const auto& [u, v] : pairs) {
    // Separate statements fix the order: when both nodes fail to convert, the first one's error is
    // raised.
    std::string ku = node_key_to_string(u.get());
    std::string kv = node_key_to_string(v.get());
    out.emplace_back(std::move(ku), std::move(kv));
  }
  return out;
}

}  // namespace qvx::python
