#pragma once
// The native stores and their node tables by name only, for headers that mention them without
// needing their definitions.

namespace qvx_classes {

class Graph;
class DiGraph;
class MultiGraph;
class MultiDiGraph;
class NodeTable;
class MultiNodeTable;

}  // namespace qvx_classes
