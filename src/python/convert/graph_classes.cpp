/*
 * Keeps a table of four atomic hook pointers and answers questions about a graph object by asking
 * the registered classes in turn. The first class that recognises the object decides; empty slots
 * are skipped, so lookups also work while classes are still registering.
 */
#include "python/convert/graph_classes.hpp"

#include <array>
#include <atomic>

#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python {

namespace {

std::array<std::atomic<const GraphClassHooks*>, 4> g_classes{};

}  // namespace

void register_graph_class(const GraphClassHooks* hooks) noexcept {
  for (auto& c : g_classes) {
    const GraphClassHooks* empty = nullptr;
    // A failed exchange writes the slot's current pointer into empty, so the second test spots
    // hooks that are already registered and stops a duplicate.
    if (c.compare_exchange_strong(empty, hooks) || empty == hooks) return;
  }
}

bool is_any_graph(PyObject* g) noexcept {
  for (auto& c : g_classes)
    if (const GraphClassHooks* h = c.load(); h != nullptr && h->is_instance(g)) return true;
  return false;
}

GraphCounters read_graph_counters(PyObject* g) {
  GraphCounters out;
  for (auto& c : g_classes)
    if (const GraphClassHooks* h = c.load(); h != nullptr && h->read_counters(g, &out)) return out;
  py::raise_type_error(py::cannot_convert(g, "Graph"));
}

std::optional<qvx::runtime::CompatibilityMode> incoming_graph_mode(PyObject* g) {
  for (auto& c : g_classes)
    if (const GraphClassHooks* h = c.load(); h != nullptr && h->is_instance(g)) return h->incoming_mode(g);
  return std::nullopt;
}

}  // namespace qvx::python
