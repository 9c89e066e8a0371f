/*
 * Turns what a path search yields back into Python terms: dense index paths become lists of the
 * graph's node objects, and a refused edge weight becomes a raised error carrying both endpoint
 * names and the stored value. Both functions read indices through the node table passed in, so it
 * must belong to the store the search read.
 */
#include "python/algorithms/path_lists.hpp"

#include "python/algorithms/weighted_lengths.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

void raise_path_weight_refusal(const GraphRef& g, const qvx_classes::NodeTable& nodes,
                               const qvx::runtime::AttrMap* attrs, const qvx::algo::UnusableEdgeWeight& e,
                               std::string_view weight) {
  UnusableWeightReport report;
  report.u = std::string(nodes.name_at(e.u).value_or(""));
  report.v = std::string(nodes.name_at(e.v).value_or(""));
  // `stored` keeps its default when the edge has no attribute map or the map lacks this weight.
  if (attrs != nullptr)
    if (const qvx::runtime::CgseValue* stored = attrs->get(weight)) report.stored = *stored;
  raise_unusable_weight(g, report, weight);
}

py::Ref index_paths_to_py(const GraphRef& g, const qvx_classes::NodeTable& nodes,
                          const std::vector<qvx::algo::IndexPath>& paths) {
  // Paths share most of their nodes: each node's object is looked up once.
  std::vector<py::Ref> shown(nodes.live_count());
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(paths.size())));
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const qvx::algo::IndexPath& path = paths[p];
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(path.size())));
    for (std::size_t i = 0; i < path.size(); ++i) {
      const std::uint64_t x = path[i];
      if (x >= shown.size()) qvx::internal_failure("path index names a node");
      if (!shown[x]) {
        std::optional<std::string_view> key = nodes.name_at(x);
        if (!key) qvx::internal_failure("path index names a node");
        shown[x] = g.node_display(*key);
        if (!shown[x]) qvx::internal_failure("path node has a display object");
      }
      // The list slot takes over a reference, so a copy of the cached one is released into it and
      // `shown` keeps its own for later paths.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), py::Ref(shown[x]).release());
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(p), list.release());
  }
  return out;
}

}  // namespace qvx::python
