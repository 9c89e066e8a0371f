#pragma once
// The key dictionaries a multigraph has handed out to Python, by node pair. The graph keeps them so
// that it can keep them current, cut them loose (`_qvx_graph` set to None) when their pair or one of
// their nodes goes or the graph is cleared, and show them to the collector: a key dictionary refers
// back to its graph, so graph -> registry -> dictionary -> graph is a cycle.
//
// Keys are canonical node key texts; the registry only compares them. A MultiGraph registers an
// unordered pair once, its keys in bytewise order; a MultiDiGraph the ordered pair.
// Everything here runs with the interpreter lock held. The registry has no lock of its own; it is
// written so that Python code run from inside an operation (attribute hooks, finalizers of released
// dictionaries) may use the registry again without invalidating anything the operation still walks.

#include <Python.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

class LiveKeydictRegistry {
 public:
  struct Tables;

  LiveKeydictRegistry() noexcept;
  // Releases the dictionaries without detaching them (the owner's clear slot detaches).
  ~LiveKeydictRegistry();
  LiveKeydictRegistry(LiveKeydictRegistry&& other) noexcept;
  LiveKeydictRegistry& operator=(LiveKeydictRegistry&& other) noexcept;
  LiveKeydictRegistry(const LiveKeydictRegistry&) = delete;
  LiveKeydictRegistry& operator=(const LiveKeydictRegistry&) = delete;

  // nullptr until the first registration: a graph that never hands out a key dictionary pays nothing.
  Tables* tables() const noexcept { return tables_.get(); }
  Tables& ensure_tables();

 private:
  std::unique_ptr<Tables> tables_;
};

// A new, unregistered key dictionary bound to (graph, a, b): an instance of the registered key
// dictionary class made by dict.__new__ (the class's own __new__ and __init__ do not run) with
// `_qvx_u`, `_qvx_v` and `_qvx_graph` set through normal attribute assignment, in that order; a plain
// dict without attributes when no class is registered. Errors of __new__ and of the assignments pass.
py::Ref new_live_keydict(PyObject* graph, std::string_view a, std::string_view b);

// Registers `d` for (u, v); a dictionary registered there before is released, not detached.
// Complexity (every pair operation): O(1) expected plus the key lengths.
void live_keydict_register(LiveKeydictRegistry& reg, std::string_view u, std::string_view v, py::Ref d);
// The registered dictionary (a new reference), or an empty Ref.
py::Ref live_keydict_get(const LiveKeydictRegistry& reg, std::string_view u, std::string_view v);
bool live_keydict_exists(const LiveKeydictRegistry& reg, std::string_view u, std::string_view v);
// Removes the pair and hands its dictionary over, still attached; an empty Ref when absent.
py::Ref live_keydict_take(LiveKeydictRegistry& reg, std::string_view u, std::string_view v);
// Removes the pair, empties its dictionary at the C level (an overridden `clear` does not run) and
// detaches it.
void live_keydict_clear_pair(LiveKeydictRegistry& reg, std::string_view u, std::string_view v);
// Removes and detaches every pair with `n` on either side. Complexity: O(pairs of n).
void live_keydicts_drop_node(LiveKeydictRegistry& reg, std::string_view n);
// live_keydicts_drop_node in two steps, for a removal that must not fail once the store changed:
// the pairs with `n` on either side are appended to `out` ((n, v) first, then (u, n)) before it,
// and dropped (removed and detached, allocating nothing) after it.
using LiveKeydictPair = std::pair<std::string, std::string>;
void live_keydict_pairs_at(const LiveKeydictRegistry& reg, std::string_view n, std::vector<LiveKeydictPair>& out);
void live_keydicts_drop_pairs(LiveKeydictRegistry& reg, const std::vector<LiveKeydictPair>& pairs) noexcept;
// Whether no pair has a registered dictionary. Complexity: O(1).
bool live_keydicts_empty(const LiveKeydictRegistry& reg) noexcept;
// Detaches every registered dictionary and empties the registry (its tables keep their capacity).
// Complexity: O(registered pairs).
void detach_live_keydicts(LiveKeydictRegistry& reg);
// Whether any dictionary is registered. Complexity: O(1) on an empty registry, O(pairs) at most.
bool live_keydicts_any(const LiveKeydictRegistry& reg) noexcept;
// The collector's visit over every registered dictionary; the first non-zero result, else 0.
int live_keydicts_traverse(const LiveKeydictRegistry& reg, visitproc visit, void* arg);
// Sets `_qvx_graph` to None; any error of the assignment is discarded, so this never fails.
void detach_keydict_graph(PyObject* d) noexcept;

// The registry's two tables, each node key with its partner keys, all sorted: for tests and
// debugging, to check that nothing is left behind.
struct LiveKeydictShape {
  std::vector<std::pair<std::string, std::vector<std::string>>> forward;
  std::vector<std::pair<std::string, std::vector<std::string>>> reverse;
};
LiveKeydictShape live_keydicts_shape(const LiveKeydictRegistry& reg);

}  // namespace qvx::python
