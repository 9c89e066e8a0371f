/*
 * Turns one store type into compiled code for the binding state's members, by listing explicit
 * instantiations in a macro that the including source file expands. Including this header emits
 * nothing by itself; code appears only where the macro is used with a concrete store. The
 * implementation header is pulled in because an explicit instantiation needs the template's
 * definitions in view, not just its declarations. Code elsewhere that sees only the declarations
 * links against the symbols emitted by that one expansion, so it should stand in a single source
 * file per store type.
 */
#pragma once
// The members of the shared binding state that hold for a store whose edges are keyed: everything
// but the live edge dicts by edge-store position, which a multigraph class keeps by keyed edge
// instead. A multigraph state's file instantiates them with the macro below.

#include "python/classes/common/binding_state_impl.hpp"

// The members are named one by one because instantiating the whole class would also compile the
// bodies left out here. With a store type `S`, the first line becomes `template
// BindingState<S>::BindingState(qvx::runtime::RuntimePolicy);`. Parameter types and `const` must
// match the class's declaration, or the expansion does not compile. `SlotMirror` and
// `PreparedNodeAttrs` can stand bare as parameters, since they follow the qualified member name
// and are looked up in the class; the nested return types come before it and must be spelled out.
// Each entry ends in its own semicolon, so a use needs none. A `//` comment inside the body would
// swallow the joined lines after it.
#define QVX_KEYED_BINDING_STATE_MEMBERS(Store)                                                                    \
  template BindingState<Store>::BindingState(qvx::runtime::RuntimePolicy);                                        \
  template std::vector<std::pair<std::string_view, py::Ref>> BindingState<Store>::keyed(const SlotMirror&) const; \
  template bool BindingState<Store>::is_lazy_int_key(std::string_view) const noexcept;                            \
  template py::Ref BindingState<Store>::py_node_key(std::string_view) const;                                      \
  template bool BindingState<Store>::display_entries_are_plain_ints() const;                                      \
  template bool BindingState<Store>::needs_display_entry(std::string_view, bool) const noexcept;                  \
  template bool BindingState<Store>::node_index_matches_int(std::int64_t) const;                                  \
  template bool BindingState<Store>::contains_node(PyObject*);                                                    \
  template bool BindingState<Store>::has_node_object(PyObject*);                                                  \
  template std::optional<std::uint64_t> BindingState<Store>::int_node_index_cached(std::int64_t);                 \
  template std::optional<std::uint64_t> BindingState<Store>::node_index_cached(PyObject*);                        \
  template py::Ref BindingState<Store>::node_key_mirror_dict();                                                   \
  template bool BindingState<Store>::has_node_key_mirror();                                                       \
  template void BindingState<Store>::mirror_node_key(std::string_view);                                           \
  template void BindingState<Store>::probe_node_key_mirror(std::string_view, PyObject*);                          \
  template void BindingState<Store>::unmirror_node_key(PyObject*) noexcept;                                       \
  template void BindingState<Store>::unmirror_node_keys(PyObject* const*, std::size_t) noexcept;                  \
  template void BindingState<Store>::clear_node_key_mirror();                                                     \
  template py::Ref BindingState<Store>::materialize_node_py_attrs(std::string_view);                              \
  template void BindingState<Store>::mark_mirror_dirty();                                                         \
  template void BindingState<Store>::mark_edge_dirty_at(std::size_t);                                             \
  template void BindingState<Store>::drain_edge_attr_watch();                                                     \
  template typename BindingState<Store>::DirtyState BindingState<Store>::dirty_state();                           \
  template void BindingState<Store>::sync_node_attrs();                                                           \
  template typename BindingState<Store>::PreparedNodeAttrs BindingState<Store>::prepare_node_attrs();             \
  template void BindingState<Store>::commit_node_attrs(PreparedNodeAttrs&&);                                      \
  template int BindingState<Store>::traverse_common(visitproc, void*);                                            \
  template void BindingState<Store>::release_common();                                                            \
  template void BindingState<Store>::note_node_mutation();                                                        \
  template void BindingState<Store>::note_edge_mutation();                                                        \
  template py::Ref BindingState<Store>::node_objects_tuple();
