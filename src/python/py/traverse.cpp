/*
 * Keeps a per-thread flag that is set while a CollectorTraversal lives.
 */
#include "python/py/traverse.hpp"

namespace qvx::py {

namespace {
thread_local bool t_inside_traversal = false;
}  // namespace

bool inside_collector_traversal() noexcept { return t_inside_traversal; }

CollectorTraversal::CollectorTraversal() noexcept : previous_(t_inside_traversal) { t_inside_traversal = true; }

// Restoring the saved value, not false, keeps the flag set when a nested marker ends.
CollectorTraversal::~CollectorTraversal() { t_inside_traversal = previous_; }

void traverse_panic() noexcept { Py_FatalError("uncaught panic inside __traverse__ handler"); }

}  // namespace qvx::py
