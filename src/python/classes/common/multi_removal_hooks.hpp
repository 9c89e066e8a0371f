#pragma once
// The three functions a multigraph class defines for the shared removal wrappers of
// binding_removal.hpp (found there by argument lookup, preferred over the simple-graph templates):
// declared in the class's removal header and defined, as calls of the multigraph templates of
// multi_removal.hpp, in its removal file.

#include "python/classes/common/binding_removal.hpp"

#define QVX_MULTI_REMOVAL_HOOKS(State)                        \
  void remove_doomed(State& s, const DoomedKeys& doomed);     \
  void clear_impl(State& s);                                  \
  void clear_edges_impl(State& s)

#define QVX_MULTI_REMOVAL_HOOK_DEFINITIONS(State)                                                      \
  void remove_doomed(State& s, const DoomedKeys& doomed) { multi_removal::remove_doomed(s, doomed); } \
  void clear_impl(State& s) { multi_removal::clear_impl(s); }                                         \
  void clear_edges_impl(State& s) { multi_removal::clear_edges_impl(s); }
