/*
 * Keeps a name-to-definition table filled at load time, and checks it against the registration
 * blocks.
 */
#include "python/registry.hpp"

#include <cstring>
#include <map>
#include <string>

#include "python/registration_order.hpp"

namespace qvx::python {

namespace {

std::map<std::string, PyMethodDef*, std::less<>>& functions() {
  // Built on first use, so static registrations in other translation units can run in any order.
  static std::map<std::string, PyMethodDef*, std::less<>> m;
  return m;
}

}  // namespace

void register_function(PyMethodDef* def) noexcept {
  try {
    // emplace keeps the first definition when a name comes twice.
    functions().emplace(def->ml_name, def);
  } catch (...) {
  }
}

PyMethodDef* registered_function(std::string_view name) noexcept {
  auto& m = functions();
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

const char* function_outside_blocks() noexcept {
  const Block* blocks[] = {&kExecFunctionBlock, &kGraphClassBlock, &kDirectedBlock, &kViewBlock,
                           &kAlgorithmBlock,    &kGeneratorBlock,  &kReadWriteBlock};
  for (auto& [name, def] : functions()) {
    bool found = false;
    for (const Block* b : blocks)
      for (std::size_t i = 0; i < b->size && !found; ++i)
        found = b->entries[i].kind == Entry::Function && name == b->entries[i].name;
    // The map is sorted, so this is the first stray name in byte order.
    if (!found) return def->ml_name;
  }
  return nullptr;
}

}  // namespace qvx::python
