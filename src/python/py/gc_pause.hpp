#pragma once
// Pauses the cyclic collector while a bulk builder makes a great many container objects (one tuple
// or dict per edge) that stay alive as its result. Left running, the collector would walk every
// object made so far again at each of its thresholds, so a build of m objects would cost O(m log m)
// visits instead of O(m); no cycle can become garbage inside the builder, so nothing is missed.
// The collector's previous state is restored when the scope ends.

#include <Python.h>

namespace qvx::py {

class GcPause {
 public:
  GcPause() noexcept : was_enabled_(PyGC_Disable() != 0) {}
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

 private:
  bool was_enabled_;
};

}  // namespace qvx::py
