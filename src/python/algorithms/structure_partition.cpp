/*
 * Builds the error for communities that do not partition a graph, joining their Python text to a
 * summary made from the graph's kind and its own node and edge counts.
 */
#include "python/algorithms/structure_partition.hpp"

#include <utility>

#include "python/algorithms/structure_entry.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

std::string graph_ref_summary(const GraphRef& graph) {
  const char* name = "Graph";
  switch (graph.kind()) {
    case GraphKind::Graph: name = "Graph"; break;
    case GraphKind::DiGraph: name = "DiGraph"; break;
    case GraphKind::MultiGraph: name = "MultiGraph"; break;
    case GraphKind::MultiDiGraph: name = "MultiDiGraph"; break;
  }
  return std::string(name) + " with " + std::to_string(structure::own_node_count(graph)) + " nodes and " +
         std::to_string(structure::own_edge_count(graph)) + " edges";
}

qvx::Error err_not_a_partition(PyObject* communities, const GraphRef& graph, ParsedCommunities parsed) {
  // Moving into a local ties the release to this function's scope, so the lists are freed even
  // when str_of throws.
  const ParsedCommunities released = std::move(parsed);
  std::string text = py::str_of(communities);
  text += " is not a valid partition of the graph ";
  text += graph_ref_summary(graph);
  return qvx::Error(ErrorKind::NotAPartition, std::move(text));
}

}  // namespace qvx::python
