#pragma once
// The head every graph class's state starts with: the dictionary the Python layer registers for the
// collector, the cached object of the `adj` getter, and the two private override switches. Also the
// walk to the base type's traverse that the graph classes' traverse slots share.

#include <Python.h>

#include <mutex>
#include <optional>

#include "python/py/ref.hpp"

namespace qvx::python {

struct GraphHead {
  PyObject** instance_dict_slot = nullptr;  // recorded by the first registration
  py::Ref gc_dict;                          // the first registration wins
  std::mutex adj_view_lock;
  py::Ref adj_view;
  bool node_override_set = false;
  bool adj_override_set = false;
  // Directed classes: the Python layer replaced a private directed mapping (`_succ` or `_pred`),
  // which it can do without replacing `_adj`.
  bool dir_override_set = false;
};

// Whether the Python layer replaced any of the graph's private mappings.
inline bool has_private_override(const GraphHead& head) noexcept {
  return head.node_override_set || head.adj_override_set || head.dir_override_set;
}

// Visits the registered dict, then the cached view; the first non-zero visit result, else 0.
int traverse_registered_gc_objects(GraphHead& head, visitproc visit, void* arg);
// Takes the registered dict out, empties and releases it, then releases the cached view.
void clear_registered_gc_objects(GraphHead& head);

// The override object when the switch is on, a dict is registered and holds the key; empty
// otherwise. A lookup error throws ErrorAlreadySet.
py::Ref private_override_object(const GraphHead& head, bool flag, const char* key);
// The node override's answers. None (or an empty reference): answer from the store, also when the
// override leads back to this graph on the calling thread. A chain of overrides deeper than the
// recursion limit raises RecursionError.
std::optional<Py_ssize_t> private_node_override_len(const GraphHead& head);
py::Ref private_node_override_iter(const GraphHead& head);  // empty: answer from the store
std::optional<bool> private_node_override_contains(const GraphHead& head, PyObject* n);

inline constexpr const char* kNodeOverrideKey = "_qvx_private_node_override";
inline constexpr const char* kAdjOverrideKey = "_qvx_private_adj_override";

// Calls the traverse of the nearest base type above this system's own class (the type whose slot is
// `own`); a Python subclass's traverse is never re-entered from here, and `object` has none.
int traverse_native_base(PyObject* self, traverseproc own, visitproc visit, void* arg);

}  // namespace qvx::python
