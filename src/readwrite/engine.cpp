/*
 * Builds the kernel errors and carries out the engine's requests and logging. The constructor
 * fills the registry with its single backend, and request_backend later matches an operation name
 * against that backend's features. Two policies are kept apart: registry_policy_ goes to the
 * selection, while policy_ takes what record_decision logs and is what policy_copy clones.
 */
#include "readwrite/engine.hpp"

#include <utility>
#include <variant>

#include "runtime/caller_decision.hpp"

namespace qvx::io {

namespace rt = qvx::runtime;

ReadWriteError ReadWriteError::failed_closed(std::string_view operation, std::string_view reason) {
  std::string text;
  // The fixed text around the two arguments is 28 characters, so 32 covers it and the appends need
  // no second allocation.
  text.reserve(32 + operation.size() + reason.size());
  text.append("readwrite `").append(operation).append("` failed closed: ").append(reason);
  return ReadWriteError(Variant::fail_closed, std::move(text));
}

ReadWriteError ReadWriteError::graph(std::string display) { return ReadWriteError(Variant::graph, std::move(display)); }

ReadWriteError ReadWriteError::dispatch(const rt::DispatchError& e) { return ReadWriteError(Variant::dispatch, e.text()); }

rt::FeatureSet required_features(std::initializer_list<std::string_view> names) {
  rt::FeatureSet out;
  for (std::string_view n : names) out.emplace(n);
  return out;
}

ReadWriteEngine::ReadWriteEngine(CompatibilityMode mode) : registry_policy_(mode), policy_(mode), mode_(mode) {
  rt::BackendDescriptor d;
  d.name = std::string(kNativeBackend);
  d.features = required_features({"read_edgelist", "write_edgelist", "read_adjlist", "write_adjlist", "read_json_graph",
                                  "write_json_graph", "read_graphml", "write_graphml", "read_gexf", "write_gexf",
                                  "read_pajek", "write_pajek"});
  d.priority = 100;
  d.available = {true, true};
  rt::backend_registry_insert(registry_, std::move(d));
}

void ReadWriteEngine::request_backend(std::string_view operation, double p) {
  rt::DispatchRequest req;
  req.operation = std::string(operation);
  // The operation name doubles as the one required feature, so a kernel's operation string has to
  // be spelled as in the constructor's list.
  req.required_features = required_features({operation});
  req.risk_probability = p;
  rt::DispatchOutcome out = rt::select_backend(registry_policy_, registry_, req);
  if (auto* e = std::get_if<rt::DispatchError>(&out)) throw ReadWriteError::dispatch(*e);
}

void ReadWriteEngine::record_decision(std::string_view operation, DecisionAction action, std::string_view message,
                                      double p) {
  rt::record_caller_decision(policy_, rt::RecordText::owned(operation), action, p, message,
                             rt::RecordText::fixed("message"));
}

void ReadWriteEngine::fail_closed(std::string_view operation, std::string_view message) {
  // Recorded before the throw, so the log already holds the refusal when the exception leaves the
  // engine.
  record_decision(operation, DecisionAction::fail_closed, message, 1.0);
  throw ReadWriteError::failed_closed(operation, message);
}

}  // namespace qvx::io
