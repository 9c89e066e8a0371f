// The pickled state in columns (pickle_columns.hpp). A list is spelled in columns only where the
// spelling rebuilds it exactly: exact tuples held by the list alone, endpoints that are small exact
// ints or the very node objects the state lists first (by identity; no object of the graph is
// compared, hashed or called). Anything else keeps the list as it is. A row list is spelled as its
// owners, all its members in one tuple and each row's bounds in it: the loaded rows hold the very
// objects, and the loader makes one list per row (with the collector paused where the module has
// the stand-in) instead of a tuple and a list per row that the collector walks while it loads.

#include "python/classes/common/pickle_columns.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/once.hpp"
#include "python/registry.hpp"

namespace qvx::python::pickle_frame {

namespace {

// The builtins the spelling calls, held for the life of the process.
struct Callables {
  PyObject* list;
  PyObject* zip;
  PyObject* map;
  PyObject* dict;
  PyObject* getitem;
  PyObject* repeat;
  PyObject* slice;
  PyObject* array;
  PyObject* deepcopy;
  PyObject* getattr;
  PyObject* import_module;
};

const Callables& callables() {
  static py::OnceCell<Callables> cell;
  return cell.get_or_init([] {
    const auto attr = [](const char* module, const char* name) {
      py::Ref m = py::checked(PyImport_ImportModule(module));
      return py::checked(PyObject_GetAttrString(m.get(), name)).release();
    };
    return Callables{attr("builtins", "list"),     attr("builtins", "zip"),       attr("builtins", "map"),
                     attr("builtins", "dict"),     attr("operator", "getitem"),   attr("itertools", "repeat"),
                     attr("builtins", "slice"),    attr("array", "array"),        attr("copy", "deepcopy"),
                     attr("builtins", "getattr"),  attr("importlib", "import_module")};
  });
}

// An object that pickles as the call `reduction[0](*reduction[1])`; it lives only while a state
// is written, and the pickle names the callable, never this class.
struct CallObject {
  PyObject_HEAD PyObject* reduction;
};

void call_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  Py_XDECREF(reinterpret_cast<CallObject*>(self)->reduction);
  tp->tp_free(self);
  Py_DECREF(tp);
}

PyObject* call_reduce(PyObject* self, PyObject*) {
  return Py_NewRef(reinterpret_cast<CallObject*>(self)->reduction);
}

// The pickler takes only callables as the callable of a call; calling one makes its call and calls
// the result.
PyObject* call_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject* reduction = reinterpret_cast<CallObject*>(self)->reduction;
  py::Ref made(py::Ref::steal(PyObject_Call(PyTuple_GET_ITEM(reduction, 0), PyTuple_GET_ITEM(reduction, 1), nullptr)));
  if (!made) return nullptr;
  return PyObject_Call(made.get(), args, kwargs);
}

PyMethodDef call_methods[] = {
    {"__reduce__", call_reduce, METH_NOARGS, nullptr},
    {"__reduce_ex__", call_reduce, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot call_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(call_dealloc)},
    {Py_tp_methods, call_methods},
    {Py_tp_call, reinterpret_cast<void*>(call_call)},
    {0, nullptr},
};

PyType_Spec call_spec = {"quorvex._qvx._PickledCall", sizeof(CallObject), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, call_slots};

PyTypeObject* call_type() {
  static py::OnceCell<PyObject*> cell;
  return reinterpret_cast<PyTypeObject*>(cell.get_or_init([] { return py::checked(PyType_FromSpec(&call_spec)).release(); }));
}

py::Ref call(PyObject* f, std::initializer_list<PyObject*> args) {
  py::Ref a = py::checked(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
  Py_ssize_t i = 0;
  for (PyObject* o : args) PyTuple_SET_ITEM(a.get(), i++, Py_NewRef(o));
  py::Ref reduction = py::checked(PyTuple_Pack(2, f, a.get()));
  PyTypeObject* tp = call_type();
  py::Ref obj = py::checked(tp->tp_alloc(tp, 0));
  reinterpret_cast<CallObject*>(obj.get())->reduction = reduction.release();
  return obj;
}

// The position of each object of a tuple, by identity.
class IdentityIndex {
 public:
  explicit IdentityIndex(PyObject* tuple) {
    const auto n = static_cast<std::size_t>(PyTuple_GET_SIZE(tuple));
    std::size_t size = 16;
    while (size < 2 * n + 2) size *= 2;
    slots_.assign(size, {nullptr, 0});
    mask_ = size - 1;
    for (std::size_t i = 0; i < n; ++i) {
      PyObject* o = PyTuple_GET_ITEM(tuple, static_cast<Py_ssize_t>(i));
      std::size_t h = hash(o);
      while (slots_[h].first != nullptr && slots_[h].first != o) h = (h + 1) & mask_;
      slots_[h] = {o, static_cast<std::uint32_t>(i)};
    }
  }
  // The position of `o`, or false.
  bool find(PyObject* o, std::uint32_t& at) const noexcept {
    for (std::size_t h = hash(o);; h = (h + 1) & mask_) {
      if (slots_[h].first == o) {
        at = slots_[h].second;
        return true;
      }
      if (slots_[h].first == nullptr) return false;
    }
  }

 private:
  std::size_t hash(PyObject* o) const noexcept {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(o) >> 4) * 0x9E3779B97F4A7C15ULL >> 17) & mask_;
  }
  std::vector<std::pair<PyObject*, std::uint32_t>> slots_;
  std::size_t mask_ = 0;
};

constexpr std::uint64_t kColumnLimit = 0xFFFFFFFFULL;
static_assert(sizeof(unsigned int) == 4 && sizeof(unsigned short) == 2);

// An array of the column in the narrowest unsigned type that holds `bound` (every value is below).
py::Ref column_array(const std::vector<std::uint32_t>& column, std::uint64_t bound) {
  const char* code = bound <= 0x100 ? "B" : bound <= 0x10000 ? "H" : "I";
  const std::size_t width = bound <= 0x100 ? 1 : bound <= 0x10000 ? 2 : 4;
  py::Ref bytes = py::checked(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(column.size() * width)));
  char* out = PyBytes_AS_STRING(bytes.get());
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (width == 1) {
      out[i] = static_cast<char>(static_cast<std::uint8_t>(column[i]));
    } else if (width == 2) {
      const auto v = static_cast<unsigned short>(column[i]);
      std::memcpy(out + 2 * i, &v, 2);
    } else {
      const auto v = static_cast<unsigned int>(column[i]);
      std::memcpy(out + 4 * i, &v, 4);
    }
  }
  return py::checked(PyObject_CallFunction(callables().array, "sO", code, bytes.get()));
}

// The objects of a column as an iterable: repeat(o) where every one is the same object, else a list.
py::Ref objects_column(const std::vector<PyObject*>& objects) {
  bool same = true;
  for (PyObject* o : objects) same = same && o == objects.front();
  if (same) return call(callables().repeat, {objects.front()});
  py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(objects.size())));
  for (std::size_t i = 0; i < objects.size(); ++i) PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Py_NewRef(objects[i]));
  return list;
}

// The attribute dicts of a column as the spelling writes them: every empty exact dict as the first
// one, since an empty dict loads as no attributes whichever object it is (a graph keeps no dict of
// its state), and one dict per entry would be as many for the pickle to write and the loader to make.
class AttrColumn {
 public:
  void reserve(std::size_t n) { dicts_.reserve(n); }
  void add(PyObject* d) {
    if (PyDict_CheckExact(d) && PyDict_GET_SIZE(d) == 0) {
      if (empty_ == nullptr) empty_ = d;
      d = empty_;
    }
    dicts_.push_back(d);
  }
  const std::vector<PyObject*>& dicts() const noexcept { return dicts_; }

 private:
  std::vector<PyObject*> dicts_;
  PyObject* empty_ = nullptr;
};

// An exact tuple of `size` items that only the list holds.
bool own_tuple(PyObject* item, Py_ssize_t size) {
  return PyTuple_CheckExact(item) && PyTuple_GET_SIZE(item) == size && Py_REFCNT(item) == 1;
}

// zip(*columns): the list's items, made as the list is read (the spelled_list around it).
py::Ref zipped_list(std::initializer_list<PyObject*> columns) { return call(callables().zip, columns); }

// The value of an exact int in [0, 2^32), or false (a bool is no exact int).
bool small_int(PyObject* o, std::uint32_t& out) {
  if (!PyLong_CheckExact(o)) return false;
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (overflow != 0 || value < 0 || static_cast<std::uint64_t>(value) >= kColumnLimit) {
    PyErr_Clear();
    return false;
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

// A column of ints or of objects: an array where every object is a small exact int (the loaded
// ints are new objects, as an int written item by item loads), else `others`.
struct IntColumn {
  std::vector<std::uint32_t> values;
  std::uint64_t bound = 1;
  bool ints = true;
  void add(PyObject* o) {
    std::uint32_t v = 0;
    if (ints && small_int(o, v)) {
      values.push_back(v);
      bound = std::max<std::uint64_t>(bound, std::uint64_t{v} + 1);
    } else {
      ints = false;
    }
  }
};

// "nodes": list(zip(node objects, attribute dicts)); `objs` becomes the node objects' tuple.
py::Ref columned_nodes(PyObject* list, py::Ref& objs) {
  if (!PyList_CheckExact(list) || PyList_GET_SIZE(list) == 0) return {};
  const Py_ssize_t n = PyList_GET_SIZE(list);
  if (static_cast<std::uint64_t>(n) >= kColumnLimit) return {};
  AttrColumn attrs;
  attrs.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!own_tuple(item, 2)) return {};
    attrs.add(PyTuple_GET_ITEM(item, 1));
  }
  py::Ref nodes = py::checked(PyTuple_New(n));
  IntColumn values;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* node = PyTuple_GET_ITEM(PyList_GET_ITEM(list, i), 0);
    values.add(node);
    PyTuple_SET_ITEM(nodes.get(), i, Py_NewRef(node));
  }
  py::Ref spelled = zipped_list({values.ints ? column_array(values.values, values.bound).get() : nodes.get(),
                                 objects_column(attrs.dicts()).get()});
  objs = std::move(nodes);
  return spelled;
}

// "edges": list(zip(u column, v column, [key column,] dicts)). An endpoint column is an array of
// the endpoints' values where all are small exact ints, else map(getitem, repeat(node objects),
// positions) over the node objects they are (by identity); without either, the list stays.
py::Ref columned_edges(PyObject* list, PyObject* objs) {
  if (!PyList_CheckExact(list) || PyList_GET_SIZE(list) == 0) return {};
  const Py_ssize_t m = PyList_GET_SIZE(list);
  PyObject* first = PyList_GET_ITEM(list, 0);
  if (!PyTuple_CheckExact(first)) return {};
  const Py_ssize_t width = PyTuple_GET_SIZE(first);
  if (width != 3 && width != 4) return {};
  IntColumn ends, keys;
  std::vector<PyObject*> key_objects;
  AttrColumn attrs;
  ends.values.reserve(2 * static_cast<std::size_t>(m));
  attrs.reserve(static_cast<std::size_t>(m));
  keys.ints = width == 4;
  for (Py_ssize_t i = 0; i < m; ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!own_tuple(item, width)) return {};
    ends.add(PyTuple_GET_ITEM(item, 0));
    ends.add(PyTuple_GET_ITEM(item, 1));
    if (width == 4) {
      key_objects.push_back(PyTuple_GET_ITEM(item, 2));
      keys.add(PyTuple_GET_ITEM(item, 2));
    }
    attrs.add(PyTuple_GET_ITEM(item, width - 1));
  }
  const Callables& c = callables();
  py::Ref u_col, v_col;
  std::vector<std::uint32_t> us, vs;
  us.reserve(static_cast<std::size_t>(m));
  vs.reserve(static_cast<std::size_t>(m));
  if (ends.ints) {
    for (Py_ssize_t i = 0; i < m; ++i) {
      us.push_back(ends.values[2 * static_cast<std::size_t>(i)]);
      vs.push_back(ends.values[2 * static_cast<std::size_t>(i) + 1]);
    }
    u_col = column_array(us, ends.bound);
    v_col = column_array(vs, ends.bound);
  } else {
    const IdentityIndex index(objs);
    for (Py_ssize_t i = 0; i < m; ++i) {
      PyObject* item = PyList_GET_ITEM(list, i);
      std::uint32_t u = 0, v = 0;
      if (!index.find(PyTuple_GET_ITEM(item, 0), u) || !index.find(PyTuple_GET_ITEM(item, 1), v)) return {};
      us.push_back(u);
      vs.push_back(v);
    }
    const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs));
    py::Ref nodes = call(c.repeat, {objs});
    u_col = call(c.map, {c.getitem, nodes.get(), column_array(us, n).get()});
    v_col = call(c.map, {c.getitem, nodes.get(), column_array(vs, n).get()});
  }
  py::Ref attr_col = objects_column(attrs.dicts());
  if (width == 3) return zipped_list({u_col.get(), v_col.get(), attr_col.get()});
  py::Ref key_col = keys.ints ? column_array(keys.values, keys.bound) : objects_column(key_objects);
  return zipped_list({u_col.get(), v_col.get(), key_col.get(), attr_col.get()});
}

// The owners of a row list as a tuple: `owners` itself where the list names the same objects in
// the same order (the other row side of the same graph), else a new tuple. Empty where an item is
// no exact 2-tuple held by the list alone, or its members no exact list held by the tuple alone.
py::Ref row_owners(PyObject* list, PyObject* owners) {
  const Py_ssize_t n = PyList_GET_SIZE(list);
  bool same = owners != nullptr && PyTuple_GET_SIZE(owners) == n;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!own_tuple(item, 2)) return {};
    PyObject* members = PyTuple_GET_ITEM(item, 1);
    if (!PyList_CheckExact(members) || Py_REFCNT(members) != 1) return {};
    same = same && PyTuple_GET_ITEM(owners, i) == PyTuple_GET_ITEM(item, 0);
  }
  if (same) return py::Ref::borrow(owners);
  py::Ref out = py::checked(PyTuple_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(out.get(), i, Py_NewRef(PyTuple_GET_ITEM(PyList_GET_ITEM(list, i), 0)));
  return out;
}

// A row list (owner, [members]) per node: zip(owners, map(list, map(getitem, repeat(members),
// map(slice, starts, ends)))), every row's members in one tuple that the pickle writes as it would
// write the lists' items (each text by reference once written), each row its slice of it. `owners`
// is the tuple of the row list spelled before, and becomes this one's.
py::Ref columned_rows(PyObject* list, py::Ref& owners) {
  if (!PyList_CheckExact(list) || PyList_GET_SIZE(list) == 0) return {};
  const Py_ssize_t n = PyList_GET_SIZE(list);
  py::Ref texts = row_owners(list, owners.get());
  if (!texts) return {};
  std::vector<std::uint32_t> starts, ends;
  starts.reserve(static_cast<std::size_t>(n));
  ends.reserve(static_cast<std::size_t>(n));
  std::uint64_t total = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    starts.push_back(static_cast<std::uint32_t>(total));
    total += static_cast<std::uint64_t>(PyList_GET_SIZE(PyTuple_GET_ITEM(PyList_GET_ITEM(list, i), 1)));
    if (total >= kColumnLimit) return {};
    ends.push_back(static_cast<std::uint32_t>(total));
  }
  py::Ref members = py::checked(PyTuple_New(static_cast<Py_ssize_t>(total)));
  Py_ssize_t at = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* row = PyTuple_GET_ITEM(PyList_GET_ITEM(list, i), 1);
    for (Py_ssize_t j = 0; j < PyList_GET_SIZE(row); ++j) PyTuple_SET_ITEM(members.get(), at++, Py_NewRef(PyList_GET_ITEM(row, j)));
  }
  const Callables& c = callables();
  py::Ref slices = call(c.map, {c.slice, column_array(starts, total + 1).get(), column_array(ends, total + 1).get()});
  py::Ref rows = call(c.map, {c.getitem, call(c.repeat, {members.get()}).get(), slices.get()});
  py::Ref spelled = zipped_list({texts.get(), call(c.map, {c.list, rows.get()}).get()});
  owners = std::move(texts);
  return spelled;
}

// What loading makes of a spelled list. A module that has the hook gets the items unmade, held by
// a StateList that __setstate__ expands with the collector paused: left running, it would walk
// every item tuple (each holds a dict, so none is ever untracked) again at each threshold while
// the pickle loads, which costs more than the rest of the load. A module without it (an earlier
// version) gets getattr's default, the list itself, so it reads the state it always read.
constexpr const char* kModuleName = "quorvex._qvx";
constexpr const char* kHookName = "_state_list";

struct StateListObject {
  PyObject_HEAD PyObject* items;  // the iterable, until expanded
  PyObject* list;                 // the list made of it, once expanded
  bool expanding;
};

// The list a StateList stands for, made once (with the collector paused: its items are young and
// many); every later reading gets the same list.
PyObject* expanded_list_borrowed(PyObject* o) {
  auto* sl = reinterpret_cast<StateListObject*>(o);
  if (sl->list != nullptr) return sl->list;
  if (sl->expanding || sl->items == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "a state list was read while it was being made");
    return nullptr;
  }
  py::GcPause pause;
  sl->expanding = true;
  PyObject* items = Py_NewRef(sl->items);
  PyObject* list = PySequence_List(items);
  Py_DECREF(items);
  sl->expanding = false;
  if (list == nullptr) return nullptr;
  Py_XSETREF(sl->list, list);
  Py_CLEAR(sl->items);
  return sl->list;
}

int state_list_traverse(PyObject* self, visitproc visit, void* arg) {
  auto* o = reinterpret_cast<StateListObject*>(self);
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(o->items);
  Py_VISIT(o->list);
  return 0;
}

int state_list_clear(PyObject* self) {
  auto* o = reinterpret_cast<StateListObject*>(self);
  Py_CLEAR(o->items);
  Py_CLEAR(o->list);
  return 0;
}

void state_list_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  state_list_clear(self);
  tp->tp_free(self);
  Py_DECREF(tp);
}

// Read anywhere else (a state unpickled alone, a __setstate__ of another class), it answers as the
// list it stands for.
Py_ssize_t state_list_length(PyObject* self) {
  PyObject* list = expanded_list_borrowed(self);
  return list ? PyList_GET_SIZE(list) : -1;
}

PyObject* state_list_item(PyObject* self, PyObject* key) {
  PyObject* list = expanded_list_borrowed(self);
  return list ? PyObject_GetItem(list, key) : nullptr;
}

PyObject* state_list_iter(PyObject* self) {
  PyObject* list = expanded_list_borrowed(self);
  return list ? PyObject_GetIter(list) : nullptr;
}

PyObject* state_list_compare(PyObject* self, PyObject* other, int op);

PyObject* state_list_repr(PyObject* self) {
  PyObject* list = expanded_list_borrowed(self);
  return list ? PyObject_Repr(list) : nullptr;
}

// Pickled or copied, it is its list.
PyObject* state_list_reduce(PyObject* self, PyObject*) {
  PyObject* list = expanded_list_borrowed(self);
  return list ? Py_BuildValue("(O(O))", reinterpret_cast<PyObject*>(&PyList_Type), list) : nullptr;
}

PyMethodDef state_list_methods[] = {
    {"__reduce__", state_list_reduce, METH_NOARGS, nullptr},
    {"__reduce_ex__", state_list_reduce, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot state_list_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(state_list_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(state_list_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(state_list_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(state_list_iter)},
    {Py_tp_repr, reinterpret_cast<void*>(state_list_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(state_list_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_mp_length, reinterpret_cast<void*>(state_list_length)},
    {Py_sq_length, reinterpret_cast<void*>(state_list_length)},
    {Py_mp_subscript, reinterpret_cast<void*>(state_list_item)},
    {Py_tp_methods, state_list_methods},
    {0, nullptr},
};

PyType_Spec state_list_spec = {"quorvex._qvx._StateList", sizeof(StateListObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                               state_list_slots};

PyTypeObject* state_list_type() {
  static py::OnceCell<PyObject*> cell;
  return reinterpret_cast<PyTypeObject*>(
      cell.get_or_init([] { return py::checked(PyType_FromSpec(&state_list_spec)).release(); }));
}

PyObject* state_list_compare(PyObject* self, PyObject* other, int op) {
  PyObject* list = expanded_list_borrowed(self);
  if (list == nullptr) return nullptr;
  if (Py_IS_TYPE(other, state_list_type())) {
    other = expanded_list_borrowed(other);
    if (other == nullptr) return nullptr;
  }
  py::Ref held = py::Ref::borrow(list);
  return PyObject_RichCompare(held.get(), other, op);
}

PyObject* state_list_fn(PyObject*, PyObject* items) {
  return py::guarded_object([&] {
    PyTypeObject* tp = state_list_type();
    py::Ref obj = py::checked(tp->tp_alloc(tp, 0));
    reinterpret_cast<StateListObject*>(obj.get())->items = Py_NewRef(items);
    return obj.release();
  });
}

PyMethodDef g_state_list_def{kHookName, state_list_fn, METH_O,
                             "_state_list(items)\n--\n\n"
                             "What a graph's pickle loads a list of its state as: the items, made into\n"
                             "the list when the graph takes the state."};
QVX_REGISTER_FUNCTION(g_state_list_def);

py::Ref expanded_list(PyObject* o) {
  PyObject* list = expanded_list_borrowed(o);
  if (list == nullptr) py::throw_already_set();
  return py::Ref::borrow(list);
}

// getattr(import_module(module), hook, list): the hook where the loading module has it.
py::Ref spelled_list_callable() {
  const Callables& c = callables();
  py::Ref module_name = py::checked(PyUnicode_FromString(kModuleName));
  py::Ref hook_name = py::checked(PyUnicode_FromString(kHookName));
  py::Ref module = call(c.import_module, {module_name.get()});
  return call(c.getattr, {module.get(), hook_name.get(), c.list});
}

// The state dict the pickler is handed: a dict that spells itself in columns.
void state_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyDict_Type.tp_dealloc(self);
  Py_DECREF(tp);
}

int state_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  return PyDict_Type.tp_traverse(self, visit, arg);
}

int state_clear(PyObject* self) { return PyDict_Type.tp_clear(self); }

PyObject* state_reduce_ex(PyObject* self, PyObject* protocol) {
  return py::guarded_object([&] {
    const long proto = PyLong_AsLong(protocol);
    if (proto == -1 && PyErr_Occurred()) py::throw_already_set();
    return columned_reduction(self, proto).release();
  });
}

PyObject* state_reduce(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return columned_reduction(self, 0).release(); });
}

// Copies are of the dict it holds, never of its spelling.
PyObject* state_copy(PyObject* self, PyObject*) { return PyDict_Copy(self); }

PyObject* state_deepcopy(PyObject* self, PyObject* memo) {
  return py::guarded_object([&] {
    py::Ref plain = py::checked(PyDict_Copy(self));
    return py::checked(PyObject_CallFunctionObjArgs(callables().deepcopy, plain.get(), memo, nullptr)).release();
  });
}

PyMethodDef state_methods[] = {
    {"__reduce_ex__", state_reduce_ex, METH_O, nullptr},
    {"__reduce__", state_reduce, METH_NOARGS, nullptr},
    {"__copy__", state_copy, METH_NOARGS, nullptr},
    {"__deepcopy__", state_deepcopy, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot state_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(state_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(state_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(state_clear)},
    {Py_tp_methods, state_methods},
    {0, nullptr},
};

PyType_Spec state_spec = {"quorvex._qvx._PickledState", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, state_slots};

PyObject* state_type() {
  static py::OnceCell<PyObject*> cell;
  return cell.get_or_init([] {
    return py::checked(PyType_FromSpecWithBases(&state_spec, reinterpret_cast<PyObject*>(&PyDict_Type))).release();
  });
}

}  // namespace

py::Ref columned_state(PyObject* state) {
  py::Ref out = py::checked(PyObject_CallNoArgs(state_type()));
  if (PyDict_Update(out.get(), state) < 0) py::throw_already_set();
  return out;
}

py::Ref columned_reduction(PyObject* state, long protocol) {
  // The items are read first, each held: spelling a list runs no code of the graph's objects, but
  // the dict is not walked while anything is made.
  py::Ref items = py::checked(PyDict_Items(state));
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  py::Ref out = py::checked(PyList_New(count));
  py::Ref objs, owners, as_list;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = PyList_GET_ITEM(items.get(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    PyObject* value = PyTuple_GET_ITEM(pair, 1);
    py::Ref spelled;
    // Protocols below 3 write an array as a list of ints: no gain, so the lists stay as they are.
    if (protocol >= 3 && PyUnicode_CheckExact(key)) {
      Py_ssize_t size = 0;
      const char* text = PyUnicode_AsUTF8AndSize(key, &size);
      if (text == nullptr) py::throw_already_set();
      const std::string_view name(text, static_cast<std::size_t>(size));
      if (name == "nodes")
        spelled = columned_nodes(value, objs);
      else if (name == "edges" && objs)
        spelled = columned_edges(value, objs.get());
      else if (name == "adj_rows" || name == "succ_rows" || name == "pred_rows")
        spelled = columned_rows(value, owners);
      if (spelled) {
        if (!as_list) as_list = spelled_list_callable();
        spelled = call(as_list.get(), {spelled.get()});
      }
    }
    PyList_SET_ITEM(out.get(), i, spelled ? py::checked(PyTuple_Pack(2, key, spelled.get())).release() : Py_NewRef(pair));
  }
  return py::checked(Py_BuildValue("(O(O))", callables().dict, out.get()));
}

py::Ref expanded_state(PyObject* state) {
  PyTypeObject* tp = state_list_type();
  // The items are read first: expanding runs the iterables' code, which may change the dict.
  py::Ref items = py::checked(PyDict_Items(state));
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  bool any = false;
  for (Py_ssize_t i = 0; i < count && !any; ++i) any = Py_IS_TYPE(PyTuple_GET_ITEM(PyList_GET_ITEM(items.get(), i), 1), tp);
  if (!any) return py::Ref::borrow(state);
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = PyList_GET_ITEM(items.get(), i);
    PyObject* value = PyTuple_GET_ITEM(pair, 1);
    py::Ref v = Py_IS_TYPE(value, tp) ? expanded_list(value) : py::Ref::borrow(value);
    if (PyDict_SetItem(out.get(), PyTuple_GET_ITEM(pair, 0), v.get()) < 0) py::throw_already_set();
  }
  return out;
}

}  // namespace qvx::python::pickle_frame
