#pragma once
// Traverse slots run inside the cycle collector, which forbids interpreter calls while it walks the
// heap (no allocation, no finalizer, no logging call). A traverse marks its thread for its whole run,
// remembering the marker it found, so that the code which would otherwise call into the interpreter
// holds back (deferred releases wait for the next boundary, log records are dropped). A failure
// inside a traverse cannot be reported to the collector: it ends the process.

#include <Python.h>

namespace qvx::py {

bool inside_collector_traversal() noexcept;

class CollectorTraversal {
 public:
  CollectorTraversal() noexcept;
  ~CollectorTraversal();
  CollectorTraversal(const CollectorTraversal&) = delete;
  CollectorTraversal& operator=(const CollectorTraversal&) = delete;

 private:
  bool previous_;
};

[[noreturn]] void traverse_panic() noexcept;

// Runs the body of a traverse slot with the thread marked; returns its visit result.
template <class F>
inline int guarded_traverse(F&& body) noexcept {
  CollectorTraversal marker;
  try {
    return body();
  } catch (...) {
    traverse_panic();
  }
}

}  // namespace qvx::py
