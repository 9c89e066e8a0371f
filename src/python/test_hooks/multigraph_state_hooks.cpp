// Hooks that read what a MultiGraph keeps apart from its Python-visible answers: the store's own
// attribute maps, the dirty flag and the sizes of the keyed mirrors and caches, so that tests can
// check that store and mirrors agree after a mutation.

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

py::Ref text(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

py::Ref size_of(std::size_t n) { return py::checked(PyLong_FromSize_t(n)); }

void put(PyObject* d, const char* name, const py::Ref& v) {
  if (PyDict_SetItemString(d, name, v.get()) < 0) py::throw_already_set();
}

// multigraph_state(g): {"stored": [(u text, v text, key, {stored map}) in edge order], "node_attrs":
// {node text: {stored map}} in node order, "mirror_records" (the keyed mirrors' (a, b, key)), "dirty",
// "store_pairs" (the edge store's (u text, v text, [keys]) in position order), "edge_py_attrs", "edge_py_keys", "adj_py_keys" (MultiGraph) or "succ_py_keys" and "pred_py_keys"
// (MultiDiGraph), "slot_cache", "keydict_pairs", "node_dicts", "nodes_seq", "edges_seq", "revision" (the store's)};
// multidigraph_state(g) likewise.
template <class S>
PyObject* keyed_state(PyObject* g) {
  return py::guarded_object([&] {
    return with_shared_as<S>(g, [&](S& s) {
      py::Ref stored = py::checked(PyList_New(0));
      for (const auto& e : s.inner.edges_ordered()) {
        py::Ref m = e.attrs ? attr_map_to_py_dict(*e.attrs) : py::checked(PyDict_New());
        py::Ref t = py::checked(Py_BuildValue("(NNKO)", text(e.u).release(), text(e.v).release(),
                                              static_cast<unsigned long long>(e.key), m.get()));
        if (PyList_Append(stored.get(), t.get()) < 0) py::throw_already_set();
      }
      std::size_t pairs = 0;
      for (const auto& [_, partners] : live_keydicts_shape(s.keydicts).forward) pairs += partners.size();
      py::Ref nodes = py::checked(PyDict_New());
      for (std::string_view n : s.inner.nodes_ordered()) {
        const auto* m = s.inner.node_attrs(n);
        py::Ref d = m ? attr_map_to_py_dict(*m) : py::checked(PyDict_New());
        if (PyDict_SetItem(nodes.get(), text(n).get(), d.get()) < 0) py::throw_already_set();
      }
      py::Ref out = py::checked(PyDict_New());
      put(out.get(), "stored", stored);
      put(out.get(), "node_attrs", nodes);
      put(out.get(), "dirty", py::Ref::borrow(s.edges_dirty.load() ? Py_True : Py_False));
      put(out.get(), "edge_py_attrs", size_of(s.keys.edge_py_attrs.size()));
      put(out.get(), "edge_py_keys", size_of(s.keys.edge_py_keys.size()));
      // The records both keyed mirrors hold, as (a, b, key) tuples.
      py::Ref records = py::checked(PyList_New(0));
      for (const MultiEdgeRefMap* m : {&s.keys.edge_py_attrs, &s.keys.edge_py_keys})
        for (const auto& [r, _] : *m) {
          py::Ref t = py::checked(
              Py_BuildValue("(NNK)", text(s.keys.name_of(r.a)).release(), text(s.keys.name_of(r.b)).release(),
                            static_cast<unsigned long long>(r.key)));
          if (PyList_Append(records.get(), t.get()) < 0) py::throw_already_set();
        }
      put(out.get(), "mirror_records", records);
      // The edge store's pairs in position order (sums over the store and removals follow it).
      py::Ref pairs_in_store = py::checked(PyList_New(0));
      const auto& table = s.inner.node_table();
      for (const auto& [pair, cell] : s.inner.edge_store()) {
        py::Ref keys = py::checked(PyList_New(0));
        cell.for_each([&](std::uint64_t k, const auto&) {
          py::Ref x = py::checked(PyLong_FromUnsignedLongLong(k));
          if (PyList_Append(keys.get(), x.get()) < 0) py::throw_already_set();
        });
        py::Ref t = py::checked(Py_BuildValue("(NNO)", text(*table.name_in_slot(pair.first)).release(),
                                              text(*table.name_in_slot(pair.second)).release(), keys.get()));
        if (PyList_Append(pairs_in_store.get(), t.get()) < 0) py::throw_already_set();
      }
      put(out.get(), "store_pairs", pairs_in_store);
      if constexpr (S::kOrderedPairs) {
        put(out.get(), "succ_py_keys", size_of(s.succ_py_keys.size()));
        put(out.get(), "pred_py_keys", size_of(s.pred_py_keys.size()));
      } else {
        put(out.get(), "adj_py_keys", size_of(s.adj_py_keys.size()));
      }
      put(out.get(), "slot_cache", size_of(s.edge_data_index_cache.entries.size()));
      put(out.get(), "keydict_pairs", size_of(pairs));
      put(out.get(), "node_dicts", size_of(s.node_dicts.size()));
      put(out.get(), "nodes_seq", size_of(s.nodes_seq));
      put(out.get(), "edges_seq", size_of(s.edges_seq));
      put(out.get(), "revision", py::checked(PyLong_FromUnsignedLongLong(s.inner.revision())));
      return out.release();
    });
  });
}

PyObject* multigraph_state(PyObject*, PyObject* g) { return keyed_state<PyMultiGraph>(g); }
PyObject* multidigraph_state(PyObject*, PyObject* g) { return keyed_state<PyMultiDiGraph>(g); }

// The keyed mirrors' lookups of a node by name while a call runs, counted through the mirrors'
// store binding (one graph at a time: the hook is not reentrant).
std::uint64_t g_name_lookups = 0;
const void* g_counted_store = nullptr;
std::optional<std::uint64_t> (*g_bound_slot_of)(const void*, std::string_view) = nullptr;

std::optional<std::uint64_t> counting_slot_of(const void* store, std::string_view name) {
  if (store == g_counted_store) ++g_name_lookups;
  return g_bound_slot_of(store, name);
}

// The binding swapped in for the call and put back however the call ends.
template <class S>
struct CountedLookups {
  PyObject* g;
  explicit CountedLookups(PyObject* graph) : g(graph) {
    with_exclusive_as<S>(g, [&](S& s) {
      if (g_counted_store != nullptr) qvx::runtime_error("keyed_name_lookups is not reentrant");
      g_bound_slot_of = s.keys.slot_of_fn();
      g_counted_store = &s.inner;
      g_name_lookups = 0;
      s.keys.bind_store(&s.inner, &counting_slot_of, s.keys.name_of_fn());
    });
  }
  ~CountedLookups() {
    auto* o = reinterpret_cast<BindingObject<S>*>(g);
    o->state->keys.bind_store(&o->state->inner, g_bound_slot_of, o->state->keys.name_of_fn());
    g_counted_store = nullptr;
  }
};

// keyed_name_lookups(g, fn): calls fn() and returns (its result, the number of times g's keyed
// mirrors looked a node up by name meanwhile).
PyObject* keyed_name_lookups(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) py::raise_type_error("keyed_name_lookups(g, fn)");
    auto run = [&] {
      py::Ref result = py::checked(PyObject_CallNoArgs(args[1]));
      return py::checked(Py_BuildValue("(OK)", result.get(), static_cast<unsigned long long>(g_name_lookups)));
    };
    if (is_binding<PyMultiGraph>(args[0])) {
      CountedLookups<PyMultiGraph> counted(args[0]);
      return run().release();
    }
    as_binding<PyMultiDiGraph>(args[0]);  // a TypeError for any other object
    CountedLookups<PyMultiDiGraph> counted(args[0]);
    return run().release();
  });
}

}  // namespace

QVX_TEST_HOOK("multigraph_state", multigraph_state, METH_O);
QVX_TEST_HOOK("multidigraph_state", multidigraph_state, METH_O);
QVX_TEST_HOOK("keyed_name_lookups", keyed_name_lookups, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
