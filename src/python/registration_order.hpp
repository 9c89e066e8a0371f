#pragma once

#include <cstddef>

namespace qvx::python {

struct Entry {
  enum Kind { Function, Class } kind;
  const char* name;
};

struct Block {
  const Entry* entries;
  std::size_t size;
};

extern const Block kExecFunctionBlock;  // step 3
extern const Block kGraphClassBlock;    // step 4
extern const Block kDirectedBlock;      // step 5
extern const Block kViewBlock;          // step 6
extern const Block kAlgorithmBlock;     // step 7, after WeightRowsUnverified
extern const Block kGeneratorBlock;     // step 8
extern const Block kReadWriteBlock;     // step 8

}  // namespace qvx::python
