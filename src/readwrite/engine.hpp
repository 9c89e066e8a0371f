#pragma once
// The read/write engine: one per reader or writer call. It answers the kernel's backend request over
// a one-backend registry (whose own policy takes the dispatch records, so none reaches a graph),
// keeps the call's decision log and tells the kernel its mode. A reader hands a copy of its policy,
// log included, to the store it built.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "runtime/attr_map.hpp"
#include "runtime/backend_selection.hpp"
#include "runtime/error.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::io {

using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::DecisionAction;
using qvx::runtime::RuntimePolicy;

// The error of every reader and writer kernel, raised as OSError with its display text.
class ReadWriteError : public qvx::Error {
 public:
  enum class Variant : unsigned char { fail_closed, graph, dispatch };

  // "readwrite `OP` failed closed: REASON"
  static ReadWriteError failed_closed(std::string_view operation, std::string_view reason);
  // A store refusal, shown as the store shows it.
  static ReadWriteError graph(std::string display);
  static ReadWriteError dispatch(const qvx::runtime::DispatchError& e);

  Variant variant() const noexcept { return variant_; }

 private:
  ReadWriteError(Variant v, std::string text) : qvx::Error(qvx::ErrorKind::OS, std::move(text)), variant_(v) {}
  Variant variant_;
};

// The sorted set of the given feature names (duplicates collapse).
qvx::runtime::FeatureSet required_features(std::initializer_list<std::string_view> names);

// The one backend every engine registers, with the operations it serves.
inline constexpr std::string_view kNativeBackend = "native_edgelist";

class ReadWriteEngine {
 public:
  explicit ReadWriteEngine(CompatibilityMode mode);

  CompatibilityMode mode() const noexcept { return mode_; }
  const RuntimePolicy& policy() const noexcept { return policy_; }
  const RuntimePolicy& registry_policy() const noexcept { return registry_policy_; }
  const qvx::runtime::BackendRegistry& registry() const noexcept { return registry_; }

  // The kernel's first step: asks the registry for `operation` at risk `p`; the selection is dropped,
  // a refusal is thrown as ReadWriteError (dispatch). The record goes to the registry's policy.
  void request_backend(std::string_view operation, double p);
  // The caller's action, logged in the engine's own policy (one "message" evidence term).
  void record_decision(std::string_view operation, DecisionAction action, std::string_view message, double p);
  // Strict handling of a defect: records it (fail_closed, 1.0) and throws the fail-closed error.
  [[noreturn]] void fail_closed(std::string_view operation, std::string_view message);
  RuntimePolicy policy_copy() const { return policy_.clone(); }

 private:
  qvx::runtime::BackendRegistry registry_;
  RuntimePolicy registry_policy_;
  RuntimePolicy policy_;
  CompatibilityMode mode_;
};

// A reader's graph before any store holds it, for a conversion that builds its own store in one
// batch: the distinct names in node order with a map each, and the edges between their dense
// indices, distinct, in the order and orientation of the walk of the store the reader would have
// filled (Graph: each edge once, grouped by its lower endpoint; DiGraph: grouped by source; within a
// group in the order the edges first appeared), with the maps that store would hold.
struct StagedGraph {
  std::vector<std::string_view> names;  // into the reader's text (which must outlive this) or `owned`
  std::deque<std::string> owned;
  std::vector<AttrMap> node_attrs;  // one per name
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  // Set by a reader that refused every edge map holding an incompatible key as it read it.
  bool edge_maps_checked = false;
  // Empty, or each edge's map entry count by edge (0xFF: the map is to be asked), made while the
  // maps were read, so that the store's records need not read the maps again.
  std::vector<std::uint8_t> edge_map_counts;
};

// A reader's result: the store it built (node names are the file's texts, its policy the engine's),
// the graph's attributes and the hardened-mode warnings in the order they arose. A staged read
// leaves the store empty but for its mode and policy, the graph in `staged`.
template <class Store>
struct ReadReport {
  Store store;
  AttrMap graph_attrs;
  std::vector<std::string> warnings;
  std::optional<StagedGraph> staged = std::nullopt;
};

}  // namespace qvx::io
