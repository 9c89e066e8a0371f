#pragma once
// KernelOutput: what a kernel that reports on its own work hands back. The value proper, the
// kernel's fixed algorithm name and complexity claim, and three work counters (0 where the kernel
// keeps none). Kernels that only build a list return the plain list instead.

#include <cstdint>
#include <string>
#include <utility>

namespace qvx::algo {

template <class T>
struct KernelOutput {
  T value;
  std::string algorithm;   // fixed per kernel, never formatted from data
  std::string complexity;  // fixed per kernel
  std::uint64_t nodes_touched = 0;
  std::uint64_t edges_scanned = 0;
  std::uint64_t queue_peak = 0;
};

// A result whose counters the kernel does not keep.
template <class T>
KernelOutput<T> kernel_output(T value, const char* algorithm, const char* complexity) {
  return KernelOutput<T>{std::move(value), algorithm, complexity, 0, 0, 0};
}

}  // namespace qvx::algo
