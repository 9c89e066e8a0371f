/*
 * Looks up the dense index of each given object by turning it into its canonical key text and
 * asking the store's node table. The directed and undirected entry points differ only in the store
 * they take the table from.
 */
#include "python/convert/nbunch.hpp"

#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

std::vector<std::uint64_t> resolve_in(std::span<const py::Ref> objects, const qvx_classes::NodeTable& nodes) {
  std::vector<std::uint64_t> out;
  out.reserve(objects.size());
  // One buffer serves all objects: the key view is valid only until the next conversion, so it is
  // used at once.
  NodeKeyBuffer buf;
  for (const py::Ref& o : objects) {
    // Must come before the conversion, which would give a list its repr as a key and report a
    // missing node instead of an unhashable object.
    ensure_hashable_unless_scalar(o.get());
    const std::string_view key = node_key_to_string_inline(o.get(), buf);
    auto i = nodes.index_of(key);
    if (!i) {
      std::string m = "The node ";
      m.append(py::repr_of(o.get())).append(" is not in the graph.");
      qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
    }
    out.push_back(*i);
  }
  return out;
}

}  // namespace

std::vector<std::uint64_t> resolve_nbunch_indices(std::span<const py::Ref> objects, const qvx_classes::Graph& g) {
  return resolve_in(objects, g.node_table());
}

std::vector<std::uint64_t> resolve_nbunch_indices_directed(std::span<const py::Ref> objects,
                                                           const qvx_classes::DiGraph& g) {
  return resolve_in(objects, g.node_table());
}

}  // namespace qvx::python
