/*
 * Supplies the Python-facing bodies of the graph types as templates over a state type `S`. A
 * typical call binds its arguments against a static signature, borrows the state shared for a read
 * or exclusive for a change, and runs a lambda on it; the `py::guarded` wrappers around the call
 * turn a thrown error into the error return CPython expects. Construction and insertion end in
 * functions supplied for the class, such as `fill_from_incoming` and `add_edge_impl`. Counts come
 * from `s.inner`, the graph's name from the `graph_attrs` dict, and some slots ask the override
 * flags in `s.head` first. The last part gives code outside the class plain function pointers,
 * which report a wrong type by their return value.
 */
#pragma once
// The method bodies, getters and slots that read or change only what every graph class's state
// holds alike, written once over the state type and put into each class's type tables. Included by
// the files that build those tables.

#include <Python.h>

#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/classes/graph_head.hpp"
#include "python/convert/decision_records_py.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/detail/heap_release.hpp"
#include "runtime/record_text.hpp"

namespace qvx::python::shared_methods {

// A METH_NOARGS body as a table entry.
inline PyCFunction noargs(PyObject* (*f)(PyObject*, PyObject*)) { return f; }

// Returns a new reference that the caller owns. The length is passed explicitly, so a NUL
// character inside the text does not cut it short.
inline PyObject* text_object(const std::string& t) {
  return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
}

// The graph's name: "" when unset; a non-str name is the string-conversion TypeError.
inline std::string graph_name_text(PyObject* graph_attrs) {
  py::Ref key = py::checked(PyUnicode_FromString("name"));
  // The lookup gives a borrowed reference, and null both for a missing key and for a failed
  // lookup. Only the pending-error check below tells the two apart; without it a real error would
  // read as an unnamed graph.
  PyObject* v = PyDict_GetItemWithError(graph_attrs, key.get());
  if (v == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return {};
  }
  if (!PyUnicode_Check(v)) py::raise_type_error(py::cannot_convert(v, "PyString"));
  Py_ssize_t n = 0;
  // The UTF-8 buffer belongs to the str object, so the text is copied out before returning. A str
  // with no UTF-8 form, such as one holding a lone surrogate, gives null here with the error
  // already set.
  const char* text = PyUnicode_AsUTF8AndSize(v, &n);
  if (text == nullptr) py::throw_already_set();
  return std::string(text, static_cast<std::size_t>(n));
}

// ---- construction: the class's own fill_from_incoming for data that is no graph ----

inline void update_without_backend(PyObject* d, PyObject* attr) {
  if (PyDict_Update(d, attr) < 0) py::throw_already_set();
  // The key is removed from `d` whichever side it came from. When it is absent the delete raises
  // KeyError, which is the usual case and is cleared.
  if (PyDict_DelItemString(d, "backend") < 0) PyErr_Clear();
}

// The multigraph classes take `multigraph_input` after the incoming data (accepted, no effect).
template <class S>
py::Signature constructor_signature() {
  // Decided at compile time by whether the state type has a `kMultigraphInput` member. The final
  // `true` admits further keywords, which the binder hands back as `extra`; they become graph
  // attributes in `new_slot`.
  if constexpr (requires { S::kMultigraphInput; })
    return py::Signature(qualified_name<S>("__new__"), {{"incoming_graph_data"}, {"multigraph_input"}}, true);
  else
    return py::Signature(qualified_name<S>("__new__"), {{"incoming_graph_data"}}, true);
}

// Binds the call, picks the compatibility mode, creates the state with its graph attributes, then
// fills it from plain data if there is any. For a graph argument the object returned here has its
// mode and attributes but none of that graph's nodes or edges yet.
template <class S>
PyObject* new_slot(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
  static const py::Signature sig = constructor_signature<S>();
  return py::guarded_object([&]() -> PyObject* {
    // The vectorcall form of the binder, fed from the classic tuple/dict pair.
    Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // Holds borrowed references only; `args` and `kwargs` keep the objects alive for the whole
    // call.
    std::vector<PyObject*> flat(static_cast<std::size_t>(nargs));
    for (Py_ssize_t i = 0; i < nargs; ++i) flat[static_cast<std::size_t>(i)] = PyTuple_GET_ITEM(args, i);
    py::Ref kwnames;
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
      kwnames = py::checked(PyTuple_New(PyDict_GET_SIZE(kwargs)));
      Py_ssize_t pos = 0, i = 0;
      PyObject *k, *v;
      // Keyword values go after the positional ones, in the same order as their names in
      // `kwnames`. A call with `data` and `name="x"` gives `flat` = [data, "x"], `nargs` = 1 and
      // `kwnames` = ("name",).
      while (PyDict_Next(kwargs, &pos, &k, &v)) {
        // PyDict_Next lends the key while PyTuple_SET_ITEM takes over a reference, so one has to
        // be added first.
        Py_INCREF(k);
        PyTuple_SET_ITEM(kwnames.get(), i++, k);
        flat.push_back(v);
      }
    }
    py::Bound<2> a;
    py::bind(sig, flat.data(), nargs, kwnames.get(), a);
    py::Ref d = py::checked(PyDict_New());
    if (a.extra != nullptr) update_without_backend(d.get(), a.extra);
    // The mode of a graph argument wins, then the one set for the thread, then the one for the
    // process. The last two only matter when `incoming` stays empty.
    auto mode = qvx::runtime::thread_compatibility_mode().value_or(qvx::runtime::process_compatibility_mode());
    std::optional<qvx::runtime::CompatibilityMode> incoming;
    if (a.has(0)) incoming = incoming_graph_mode(a[0]);
    auto state = S::new_state_for_mode(incoming.value_or(mode));
    // The state shares this dict rather than copying it, so the keywords bound above are already
    // graph attributes when the fill starts.
    state->graph_attrs = d;
    // A graph argument is filled by the package's Python layer, not here.
    if (a.has(0) && !incoming && !is_any_graph(a[0])) {
      fill_from_incoming(*state, a[0]);
      // Keywords are applied a second time so that they win over entries of the same name that the
      // fill may have put into `graph_attrs`.
      if (a.extra != nullptr) update_without_backend(state->graph_attrs.get(), a.extra);
    }
    // `cls` is the type being instantiated, so a Python subclass gets an object of its own type
    // over the same kind of state.
    return new_binding_object(cls, std::move(state)).release();
  });
}

template <class S>
void dealloc_slot(PyObject* self) {
  dealloc_binding_object<S>(self);
}

// ---- getters ----

template <class S>
PyObject* get_graph(PyObject* self, void*) {
  // Hands out the live dict itself with a new reference, not a copy: what the caller writes into
  // it is a change to the graph's attributes.
  return py::guarded_object([&] { return with_shared_as<S>(self, [](S& s) { return py::Ref(s.graph_attrs).release(); }); });
}

template <class S>
PyObject* get_name(PyObject* self, void*) {
  return py::guarded_object(
      [&] { return with_shared_as<S>(self, [](S& s) { return text_object(graph_name_text(s.graph_attrs.get())); }); });
}

template <class S>
int set_name(PyObject* self, PyObject* value, void*) {
  return py::guarded_int([&] {
    // CPython calls a setter with a null value for `del g.name`, which is refused here.
    if (value == nullptr) py::raise_type_error("can't delete attribute");
    std::string_view text = py::arg_str(value, "value");
    // A shared borrow is enough, because only an entry of the Python dict changes and no field of
    // the state does. The value stored is a fresh str built from the text, not the object passed
    // in.
    return with_shared_as<S>(self, [&](S& s) {
      py::Ref fresh = py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
      if (PyDict_SetItemString(s.graph_attrs.get(), "name", fresh.get()) < 0) py::throw_already_set();
      return 0;
    });
  });
}

template <class S>
PyObject* get_mode(PyObject* self, void*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) { return text_object(std::string(qvx::runtime::mode_text(s.inner.mode()))); });
  });
}

template <class S>
PyObject* get_nodes_seq(PyObject* self, void*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) { return py::checked(PyLong_FromUnsignedLongLong(s.nodes_seq)).release(); });
  });
}

template <class S>
PyObject* get_edges_seq(PyObject* self, void*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) { return py::checked(PyLong_FromUnsignedLongLong(s.edges_seq)).release(); });
  });
}

// ---- counts and membership ----

template <class S>
PyObject* number_of_nodes(PyObject* self, PyObject*) {
  // Counts the nodes in the store and does not ask for the node override that `len_slot` honours.
  return py::guarded_object([&] {
    return with_shared_as<S>(
        self, [](S& s) { return py::checked(PyLong_FromUnsignedLongLong(s.inner.node_count())).release(); });
  });
}

template <class S>
PyObject* has_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("has_node"), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Asks the state directly; `contains_slot`, behind the `in` operator, lets a private node
    // override answer first.
    const bool found = with_shared_as<S>(self, [&](S& s) { return s.has_node_object(a[0]); });
    return py::Ref::borrow(found ? Py_True : Py_False).release();
  });
}

// ---- slots ----

template <class S>
Py_ssize_t len_slot(PyObject* self) {
  // The first argument is the value returned on failure: a length slot reports an error as -1.
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared_as<S>(self, [](S& s) -> Py_ssize_t {
      // An empty optional means that no override applies, and only then does the store's count
      // stand. An override length of 0 is still an answer, since the test is on the optional and
      // not on the number.
      if (auto n = private_node_override_len(s.head)) return *n;
      return static_cast<Py_ssize_t>(s.inner.node_count());
    });
  });
}

template <class S>
int bool_slot(PyObject* self) {
  // Truth follows the store's node count alone. Having this slot also keeps Python from falling
  // back on `len_slot`, and so on the override, when it tests a graph.
  return py::guarded_int([&] { return with_shared_as<S>(self, [](S& s) { return s.inner.node_count() != 0 ? 1 : 0; }); });
}

template <class S>
PyObject* str_slot(PyObject* self) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) {
      // The class name is that of the binding, also for an instance of a subclass. With the name
      // `Graph`, 3 nodes and 2 edges the text is "Graph with 3 nodes and 2 edges".
      return text_object(std::string(BindingClass<S>::name) + " with " + std::to_string(s.inner.node_count()) +
                         " nodes and " + std::to_string(s.inner.edge_count()) + " edges");
    });
  });
}

template <class S>
PyObject* repr_slot(PyObject* self) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) {
      const std::string name = graph_name_text(s.graph_attrs.get());
      // `counts` carries the closing parenthesis for both forms below. With the class name
      // `Graph`, 3 nodes and 2 edges, an unnamed graph reads `Graph(nodes=3, edges=2)` and one
      // named `a` reads `Graph(name='a', nodes=3, edges=2)`.
      const std::string counts =
          "nodes=" + std::to_string(s.inner.node_count()) + ", edges=" + std::to_string(s.inner.edge_count()) + ")";
      const std::string cls = BindingClass<S>::name;
      return text_object(name.empty() ? cls + "(" + counts : cls + "(name='" + name + "', " + counts);
    });
  });
}

template <class S>
int contains_slot(PyObject* self, PyObject* n) {
  return py::guarded_int([&] {
    return with_shared_as<S>(self, [&](S& s) {
      if (auto o = private_node_override_contains(s.head, n)) return *o ? 1 : 0;
      return s.has_node_object(n) ? 1 : 0;
    });
  });
}

// ---- insertion: the class's own add_edge_impl, add_edges_from_impl and add_nodes_from_impl ----

template <class S>
PyObject* add_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("add_node"), {{"node_for_adding", true}}, true);
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Arguments are bound before the exclusive borrow is taken, so a call with the wrong arguments
    // fails without touching the state. The `_impl` functions are found by argument-dependent
    // lookup on `s`, so the overload for a class must be declared before this template is
    // instantiated for it.
    with_exclusive_as<S>(self, [&](S& s) { add_node_impl(s, a[0], a.extra); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* add_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("add_edge"), {{"u_of_edge", true}, {"v_of_edge", true}}, true);
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { add_edge_impl(s, a[0], a[1], a.extra); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* add_edges_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("add_edges_from"), {{"ebunch_to_add", true}}, true);
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { add_edges_from_impl(s, a[0], a.extra); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* add_nodes_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("add_nodes_from"), {{"nodes_for_adding", true}}, true);
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { add_nodes_from_impl(s, a[0], a.extra); });
    Py_RETURN_NONE;
  });
}

// add_weighted_edges_from: each (u, v, w) an edge with {weight: w}, as item by item; the edges
// before a failing item stay, and `edges_seq` takes its extra step only when the whole input went in.
// The simple classes try their batch of the same outcome first.
template <class S>
PyObject* add_weighted_edges_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("add_weighted_edges_from"), {{"ebunch_to_add", true}, {"weight"}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) {
      // `w` is a view, not a copy; the argument it may point into is held by the caller until the
      // call ends.
      std::string_view w = a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
      BatchOutcome batched;
      if constexpr (!requires { S::kMultigraphInput; }) {
        batched = weighted_edge_batch(s, a[0], w);
      } else {
        qvx::runtime::detail::BulkScratchScope scratch;
        // The size macro reads the object's length field directly and is valid only for a list or
        // tuple. Other input, such as a generator, goes without a count, since counting it would
        // use it up.
        if (PyList_CheckExact(a[0]) || PyTuple_CheckExact(a[0]))
          scratch.note_items(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(a[0])));
        batched = multi_weighted_triples_batch(s, a[0], w);
      }
      // Any other outcome falls through to the loop, which iterates `a[0]` from its beginning. A
      // batch that declines must therefore have consumed none of the input and added none of the
      // edges.
      if (batched == BatchOutcome::Handled) {
        s.note_edge_mutation();
        Py_RETURN_NONE;
      }
      py::Ref name = py::checked(PyUnicode_FromStringAndSize(w.data(), static_cast<Py_ssize_t>(w.size())));
      py::Ref it = py::checked(PyObject_GetIter(a[0]));
      while (py::Ref item = insert_detail::next_item(it.get())) {
        PyObject* t[3];
        unpack_triple(item.get(), t);
        // The three references are owned and go straight into `Ref`s, so they are released even
        // when a later step for this item throws.
        py::Ref u = py::Ref::steal(t[0]), v = py::Ref::steal(t[1]), wt = py::Ref::steal(t[2]);
        // A new dict for each item, so no two edges are handed the same attribute dict.
        py::Ref d = py::checked(PyDict_New());
        if (PyDict_SetItem(d.get(), name.get(), wt.get()) < 0) py::throw_already_set();
        add_edge_impl(s, u.get(), v.get(), d.get());
      }
      s.note_edge_mutation();
      Py_RETURN_NONE;
    });
  });
}

template <class S>
PyObject* update(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("update"), {{"edges"}, {"nodes"}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Edges go in before nodes, which affects the order in which new nodes appear. Both steps run
    // under one borrow, and an error in the edges means the nodes are not tried. The null last
    // argument stands for no shared attributes.
    with_exclusive_as<S>(self, [&](S& s) {
      if (a.has(0)) add_edges_from_impl(s, a[0], nullptr);
      if (a.has(1)) add_nodes_from_impl(s, a[1], nullptr);
    });
    Py_RETURN_NONE;
  });
}

// ---- private protocol ----

template <class S>
PyObject* node_key_dict(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return with_shared_as<S>(self, [](S& s) { return s.node_key_mirror_dict().release(); }); });
}

template <class S>
PyObject* record_recovery(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_record_recovery"), {{"operation", true}, {"rationale", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) {
      // Both texts are checked before anything is recorded, so a bad `rationale` leaves no
      // half-made record.
      std::string_view op = py::arg_str(a[0], "operation");
      std::string_view why = py::arg_str(a[1], "rationale");
      s.inner.runtime_policy().record_recovery(qvx::runtime::RecordText::owned(op),
                                               qvx::runtime::RecordText::owned(why), {});
    });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* decision_records(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) { return decision_records_list(s.inner.runtime_policy().decision_log()); });
  });
}

template <class S>
PyObject* drain_decision_records(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // Takes the exclusive borrow where `decision_records` takes a shared one, so it cannot run
    // while the graph is borrowed elsewhere.
    return with_exclusive_as<S>(
        self, [](S& s) { return drain_decision_records_list(s.inner.runtime_policy().decision_log()); });
  });
}

template <class S>
PyObject* sync_attrs_to_inner(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    with_exclusive_as<S>(self, [](S& s) {
      // Chosen at compile time by whether the state has `sync_all_attrs`. Without it the two steps
      // run in turn, so an error while flushing edges comes after the node attributes have been
      // synced.
      if constexpr (requires { s.sync_all_attrs(); }) {
        s.sync_all_attrs();  // a state that converts every dict before the first write
      } else {
        s.sync_node_attrs();
        s.flush_edge_attrs();
      }
    });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* sync_edge_attrs_to_inner(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // Pushes edge attributes only; edits to node dicts wait for `sync_attrs_to_inner`.
    with_exclusive_as<S>(self, [](S& s) { s.flush_edge_attrs(); });
    Py_RETURN_NONE;
  });
}

// "clean", "partly" or "whole": the state of the edge mirror after draining the watch.
template <class S>
PyObject* edge_dirty_state(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // Although the method only answers a question, draining the watch changes the state, hence the
    // exclusive borrow. The drain has to come before `dirty_state()`, or edits still waiting in
    // the watch would be missing from the answer.
    return with_exclusive_as<S>(self, [](S& s) {
      s.drain_edge_attr_watch();
      const char* t = "clean";
      switch (s.dirty_state()) {
        case S::DirtyState::Clean:
          break;
        case S::DirtyState::Partly:
          t = "partly";
          break;
        case S::DirtyState::Whole:
          t = "whole";
          break;
      }
      return py::checked(PyUnicode_FromString(t)).release();
    });
  });
}

// ---- collector support and overrides ----

// The traverse slot of the class: its own function, so the base-type rule can tell it apart.
template <class S>
int traverse_slot(PyObject* self, visitproc visit, void* arg) {
  return traverse_binding_object<S>(self, &traverse_slot<S>, visit, arg);
}

template <class S>
int clear_slot(PyObject* self) {
  BindingObject<S>* g = nullptr;
  // The conversion can throw, and an exception must not leave a slot called from C, so it runs
  // inside the guard. Past this check `g` is set.
  if (py::guarded_int([&] {
        g = as_binding<S>(self);
        return 0;
      }) < 0)
    return -1;
  return clear_binding_object(g);
}

template <class S>
PyObject* register_gc_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_register_gc_dict"), {{"dict", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    BindingObject<S>* g = as_binding<S>(self);
    // The type is checked before the dict is registered, so a refused argument leaves the graph as
    // it was. Subclasses of dict pass the check.
    if (!PyDict_Check(a[0])) py::argument_error("dict", py::cannot_convert(a[0], "PyDict"));
    register_gc_dict_on(g, a[0]);
    Py_RETURN_NONE;
  });
}

// Switches on one of the private override flags of the graph head (node, adj or dir override).
template <class S, bool GraphHead::*Flag>
PyObject* set_private_override(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // The flag is a template argument, so this one body yields a separate no-argument function for
    // each flag. Calling it again changes nothing, and it offers no way to switch the flag off.
    with_exclusive_as<S>(self, [](S& s) { s.head.*Flag = true; });
    Py_RETURN_NONE;
  });
}

// ---- what the module functions and iterators reach through the class ----

template <class S>
bool read_counters(PyObject* g, GraphCounters* out) {
  // False means that `g` is not of this class and `*out` is untouched, so a caller can go on to
  // try another class.
  if (!is_binding<S>(g)) return false;
  with_shared_borrow(reinterpret_cast<BindingObject<S>*>(g), [&](S& s) {
    *out = GraphCounters{s.nodes_seq, s.edges_seq, s.inner.node_count(), s.inner.edge_count()};
  });
  return true;
}

template <class S>
bool ledger_records(PyObject* g, PyObject** out) {
  if (!is_binding<S>(g)) return false;
  auto* o = reinterpret_cast<BindingObject<S>*>(g);
  // False here has two meanings, a wrong type or a graph that cannot be borrowed for reading now;
  // `*out` is left alone in both.
  if (!o->borrow.try_shared()) return false;
  // Declared only after the borrow succeeded, so it never releases one that was not taken. Its
  // destructor gives the borrow back on every way out, also when building the list throws.
  struct Release {
    BindingObject<S>* o;
    ~Release() { o->borrow.release_shared(); }
  } release{o};
  *out = decision_records_list(o->state->inner.runtime_policy().decision_log());
  return true;
}

template <class S>
bool ledger_drain(PyObject* g, PyObject** out) {
  if (!is_binding<S>(g)) return false;
  auto* o = reinterpret_cast<BindingObject<S>*>(g);
  // Fails while any other borrow of the graph is live, even a shared one. The log is then left as
  // it is and the caller sees false.
  if (!o->borrow.try_exclusive()) return false;
  struct Release {
    BindingObject<S>* o;
    ~Release() { o->borrow.release_exclusive(); }
  } release{o};
  *out = drain_decision_records_list(o->state->inner.runtime_policy().decision_log());
  return true;
}

// The initialiser goes by position: the reading function first, then the draining one.
template <class S>
inline const LedgerAccess kLedgerAccess{&ledger_records<S>, &ledger_drain<S>};

template <class S>
bool is_instance(PyObject* g) noexcept {
  return is_binding<S>(g);
}

// The mode of an instance of the class that can be borrowed for reading now; none otherwise.
template <class S>
std::optional<qvx::runtime::CompatibilityMode> incoming_mode(PyObject* o) {
  if (!is_binding<S>(o)) return std::nullopt;
  auto* g = reinterpret_cast<BindingObject<S>*>(o);
  // An empty result covers both a foreign object and a graph that is exclusively borrowed at the
  // moment, so it does not prove that `o` is no graph.
  if (!g->borrow.try_shared()) return std::nullopt;
  auto mode = g->state->inner.mode();
  // Released by hand, without a guard object, so nothing that can throw may be put between the
  // borrow and this line. The mode is already held in a local by then.
  g->borrow.release_shared();
  return mode;
}

// One table per state type, filled by position with the type test, the counters and the mode, so
// the order must match the fields of `GraphClassHooks`.
template <class S>
inline const GraphClassHooks kClassHooks{&is_instance<S>, &read_counters<S>, &incoming_mode<S>};

}  // namespace qvx::python::shared_methods
