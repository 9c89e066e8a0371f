#pragma once
// Node-link JSON: the document records (the payload a writer produces, the snapshots a reader falls
// back on, the edge record), their decoders with the exact failure texts and positions of the JSON
// core, the reader kernel of both simple store kinds with its flag dispatch, and the laid-out
// writer.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "readwrite/engine.hpp"

namespace qvx_classes {
class Graph;
class DiGraph;
}  // namespace qvx_classes

namespace qvx::runtime {
class InterruptTicker;
}

namespace qvx::io {

struct EdgeRecord {
  std::string left;
  std::string right;
  AttrMap attrs;
};

// The document a reader works on, whichever record it came from.
struct NodeLinkDocument {
  CompatibilityMode mode = CompatibilityMode::strict;
  std::optional<bool> directed;  // not stated when empty
  AttrMap graph_attrs;
  std::vector<std::string> nodes;
  std::vector<EdgeRecord> edges;
  std::map<std::string, AttrMap> node_attrs;  // snapshots only; sorted by name bytes
};

// Each throws json::JsonError with the failure text and its position suffix; a ticker, when given,
// is asked at every element and member (the caller holds the interpreter lock).
NodeLinkDocument parse_json_graph_payload(std::string_view text, runtime::InterruptTicker* ticker = nullptr);
// `directed` picks the record name in failure texts (GraphSnapshot or DiGraphSnapshot).
NodeLinkDocument parse_graph_snapshot(std::string_view text, bool directed, runtime::InterruptTicker* ticker = nullptr);

// The outcome of the flag look-up and the read.
struct WrongFlagType {
  std::string flag;  // "multigraph" or "directed"
};
struct MultigraphDocument {};
using JsonGraphOutcome =
    std::variant<ReadReport<qvx_classes::Graph>, ReadReport<qvx_classes::DiGraph>, WrongFlagType, MultigraphDocument>;

// Looks at the top-level "multigraph" and "directed" flags of an object document, then runs the
// kernel of the kind they choose (undirected for anything that is no such object). A kernel
// failure is thrown as ReadWriteError. Complexity: O(text length + nodes + edges).
JsonGraphOutcome read_json_graph_text(std::string_view text, CompatibilityMode mode);
ReadReport<qvx_classes::Graph> read_json_graph_kernel(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::DiGraph> read_json_graph_digraph_kernel(ReadWriteEngine& engine, std::string_view text);

// The document of a store, laid out with two spaces per level. Complexity: O(nodes + edges + text).
std::string write_json_graph_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs);
std::string write_json_graph_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g,
                                    const AttrMap& graph_attrs);

}  // namespace qvx::io
