#include "python/algorithms/live_node_values.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <unordered_map>
#include <utility>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/convert/attr_match.hpp"
#include "python/convert/attr_values.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

std::atomic<bool> number_memo_on{true};

bool is_exact_graph_class(PyTypeObject* t) {
  for (py::ClassId id : {py::ClassId::Graph, py::ClassId::DiGraph, py::ClassId::MultiGraph, py::ClassId::MultiDiGraph})
    if (py::class_implemented(id) && t == py::type_object(id)) return true;
  return false;
}

// Where a live dict keeps the value of one attribute name, found without running Python code.
enum class InDict : std::uint8_t {
  Absent,  // no key of that text
  Found,   // `value` is it
  Convert, // a key that is not an exact str (its text is str(key), which may be anything): only
           // the dict's whole conversion tells what the store would hold
};

InDict find_in_dict(PyObject* d, PyObject* name, std::string_view text, PyObject*& value) {
  if (!PyDict_Check(d)) return InDict::Convert;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  InDict out = InDict::Absent;
  while (PyDict_Next(d, &pos, &k, &v)) {
    if (k == name) {
      value = v;
      out = InDict::Found;
      continue;
    }
    std::string_view key;
    if (PyUnicode_CheckExact(k) && PyUnicode_IS_COMPACT_ASCII(k)) {
      // An ASCII str's text is its own data, read in place.
      key = std::string_view(static_cast<const char*>(PyUnicode_DATA(k)), static_cast<std::size_t>(PyUnicode_GET_LENGTH(k)));
    } else if (!exact_text(k, key)) {
      return InDict::Convert;
    }
    // Mostly short names: the first byte tells most of them apart without a call.
    if (key.size() == text.size() && (key.empty() || key[0] == text[0]) && key == text) {
      value = v;
      out = InDict::Found;
    }
  }
  return out;
}

// The node's value under `text` in the map the store would hold for dict `d`. The dict is held by
// the caller; the conversion may run Python code (and raise).
template <class Cell, class FromStored>
Cell converted_cell(PyObject* d, std::string_view text, FromStored&& from_stored) {
  const AttrMap m = py_dict_to_attr_map(d);
  return from_stored(m.get(text));
}

// What a live dict said under one name, by the graph's node slot, for a pass that reads the same
// dicts again: a dict whose version tag is the one it had then holds what it held then (the
// interpreter gives every dict a new tag, unique in the process, at each change and at its making),
// so its cell is taken as it was, without reading the dict. Only cells that follow from the dict
// alone are noted: a value found of an immutable exact type, or no key of the name (and every key an
// exact str). A walk without a memo reads every dict.
template <class Cell>
struct DictMemo {
  struct Noted {
    PyObject* dict = nullptr;  // not held: only compared with the live dict of the slot
    std::uint64_t tag = 0;
    Cell cell{};
  };
  std::vector<Noted> by_slot;
  static constexpr bool kTagged = PY_VERSION_HEX < 0x030C0000;  // the tag is deprecated from 3.12 on
  // Of an exact dict; none of any other object.
  static std::uint64_t tag_of(PyObject* d) noexcept {
    if constexpr (kTagged) return PyDict_CheckExact(d) ? reinterpret_cast<PyDictObject*>(d)->ma_version_tag : 0;
    else return 0;
  }
  const Cell* find(std::uint64_t slot, PyObject* d) const noexcept {
    if constexpr (!kTagged) return nullptr;
    if (slot >= by_slot.size() || !PyDict_CheckExact(d)) return nullptr;
    const Noted& n = by_slot[slot];
    return n.dict == d && n.tag == tag_of(d) ? &n.cell : nullptr;
  }
  // `tag`: the dict's tag before the cell was read from it, so that a change made meanwhile (by
  // code a conversion ran) leaves the note unused.
  void note(std::uint64_t slot, PyObject* d, std::uint64_t tag, const Cell& cell) {
    if constexpr (!kTagged) return;
    if (!PyDict_CheckExact(d)) return;
    if (slot >= by_slot.size()) by_slot.resize(slot + 1);
    by_slot[slot] = Noted{d, tag, cell};
    if constexpr (requires { by_slot[slot].cell.id; }) by_slot[slot].cell.id = qvx::algo::DistinctBits::kNone;
  }
  void forget(std::uint64_t slot) noexcept {
    if (slot < by_slot.size()) by_slot[slot] = Noted{};
  }
  // Room for a note at every slot below `slots` at once: a first pass notes nearly every node, and
  // growing the notes one slot at a time moves them again at every doubling.
  void ready(std::uint64_t slots) {
    if constexpr (kTagged)
      if (by_slot.size() < slots) by_slot.resize(slots);
  }
};

inline bool immutable_scalar(PyObject* v) noexcept {
  PyTypeObject* t = Py_TYPE(v);
  return t == &PyLong_Type || t == &PyUnicode_Type || t == &PyFloat_Type || t == &PyBool_Type;
}

// Walks the nodes of `store` in dense order and hands each one's cell to `put(i, cell)` until it
// returns false: `from_live(value)` for a value found in a live dict (it may convert), else
// `from_stored(map value or null)`.
// With `store` null, the graph's own nodes are walked in its dense order; only then is `memo`
// (if given) asked and told.
template <class State, class Cell, class FromLive, class FromStored, class Put>
void walk_live_values(const State& s, const qvx_classes::Graph* store, std::string_view text, FromLive&& from_live,
                      FromStored&& from_stored, Put&& put, DictMemo<Cell>* memo = nullptr) {
  const bool own = store == nullptr || static_cast<const void*>(&s.inner) == static_cast<const void*>(store);
  // The graph's own slots in dense order, where they are not its live slots in slot order.
  std::vector<std::uint64_t> dense_slots;
  if constexpr (requires { s.inner.nodes().order(); }) {
    if (store == nullptr) {
      dense_slots.reserve(s.inner.node_count());
      for (const std::uint64_t slot : s.inner.nodes().order())
        if (slot != qvx_classes::kNoSlot) dense_slots.push_back(slot);
    }
  }
  const auto is_live = [&](std::uint64_t slot) {
    return store != nullptr ? store->node_table().is_live(slot) : s.inner.node_table().is_live(slot);
  };
  const std::uint64_t n = store != nullptr ? store->node_table().live_count() : s.inner.node_count();
  const std::vector<std::string_view> names = own ? std::vector<std::string_view>{} : store->node_table().live_names();
  // The interned str of the name: the key object of most dicts that hold it, met by identity.
  PyObject* made = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (made == nullptr) py::throw_already_set();
  PyUnicode_InternInPlace(&made);
  const py::Ref name = py::Ref::steal(made);
  // The graph's own maps, not a projection's copies: a projection may be kept from an earlier call,
  // and the maps are what a sync leaves there now.
  const auto& maps = s.inner.node_attr_maps();
  if (!own) memo = nullptr;
  if (memo != nullptr) memo->ready(s.inner.node_table().slot_count());
  std::uint64_t slot = 0;  // the store's slot of dense node i
  for (std::uint64_t i = 0; i < n; ++i, ++slot) {
    if (!dense_slots.empty()) {
      if (dense_slots.size() != n) qvx::internal_failure("live entry");
      slot = dense_slots[i];
    } else {
      while (!is_live(slot)) ++slot;
    }
    const std::uint64_t own_slot = own ? slot : [&] {
      const auto at = s.inner.node_table().slot_of(names[i]);
      if (!at) qvx::internal_failure("a projection's node is the graph's node");
      return *at;
    }();
    // Read afresh at every node: a conversion may run code that hands out new live dicts.
    if (own) {
      // The dicts lie apart in memory: some nodes ahead, the object, then (in cache by then) its
      // table of entries, unless the memo vouches for the dict. Their values are mostly shared
      // objects already in cache.
      if (PyObject* ahead = s.node_dicts.at(slot + 16)) __builtin_prefetch(ahead);
      if (PyObject* ahead = s.node_dicts.at(slot + 8))
        if (memo == nullptr || memo->find(slot + 8, ahead) == nullptr) prefetch_attr_dict_table(ahead);
    }
    PyObject* d = s.node_dicts.at(own_slot);
    Cell cell{};
    if (d == nullptr) {
      cell = from_stored(own_slot < maps.size() ? maps[own_slot].get(text) : nullptr);
    } else if (const Cell* noted = memo != nullptr ? memo->find(own_slot, d) : nullptr) {
      cell = *noted;
    } else {
      py::Ref held = py::Ref::borrow(d);
      const std::uint64_t tag = DictMemo<Cell>::tag_of(d);
      PyObject* value = nullptr;
      switch (find_in_dict(d, name.get(), text, value)) {
        case InDict::Absent:
          cell = from_stored(nullptr);
          if (memo != nullptr) memo->note(own_slot, d, tag, cell);
          break;
        case InDict::Found: {
          py::Ref v = py::Ref::borrow(value);
          const bool immutable = immutable_scalar(v.get());
          cell = from_live(v.get());
          if (memo != nullptr) {
            if (immutable) memo->note(own_slot, d, tag, cell);
            else memo->forget(own_slot);
          }
          break;
        }
        case InDict::Convert:
          cell = converted_cell<Cell>(d, text, from_stored);
          if (memo != nullptr) memo->forget(own_slot);
          break;
      }
    }
    if (!put(i, std::move(cell))) return;
  }
}

template <class F>
decltype(auto) with_state(const GraphRef& g, F&& f) {
  if (PyGraph* s = g.graph_state()) return f(*s);
  if (PyDiGraph* s = g.digraph_state()) return f(*s);
  if (PyMultiGraph* s = g.multigraph_state()) return f(*s);
  if (PyMultiDiGraph* s = g.multidigraph_state()) return f(*s);
  qvx::internal_failure("graph reference without a state");
}

// A node's number: none without a value, else the value as number_of_value reads it, or the mark
// of a value that is not a number. `id`: the value's first-met number when the pass that made the
// cell numbered it already (never so in a memo's note, whose numbers belong to another pass).
struct NumberCell {
  enum State : std::uint8_t { Absent, Number, NotANumber };
  double value = 0.0;
  State state = Absent;
  std::uint32_t id = qvx::algo::DistinctBits::kNone;
};

NumberCell number_of_stored(const CgseValue* v) {
  if (v == nullptr) return {};
  const std::optional<double> x = qvx::runtime::number_of_value(*v);
  return x ? NumberCell{*x, NumberCell::Number} : NumberCell{0.0, NumberCell::NotANumber};
}

// What py_to_cgse_value then number_of_value give, without making the value for the usual scalars.
NumberCell number_of_live(PyObject* v) {
  PyTypeObject* t = Py_TYPE(v);
  if (t == &PyFloat_Type) return {PyFloat_AS_DOUBLE(v), NumberCell::Number};
  if (t == &PyBool_Type) return {v == Py_True ? 1.0 : 0.0, NumberCell::Number};
  if (t == &PyLong_Type) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow == 0 && !(x == -1 && PyErr_Occurred())) return {static_cast<double>(x), NumberCell::Number};
    PyErr_Clear();
  }
  const CgseValue converted = py_to_cgse_value(v);
  return number_of_stored(&converted);
}

}  // namespace

GraphRef extract_live_node_attr_graph_ref(PyObject* g) {
  if (is_exact_graph_class(Py_TYPE(g))) return extract_graph_ref(g);
  return extract_synced_graph_ref(g, AttrSync::NodesAndEdges);
}

namespace {

// The memos of the last few graphs and names read, by the graph's state. Reached with the lock
// held; a walk takes its memo out for its time, so a walk that runs Python code which reads values
// again meets no memo in use.
struct NumberMemo {
  const void* state = nullptr;
  std::string attribute;
  DictMemo<NumberCell> memo;
};

std::vector<NumberMemo>& number_memos() {
  static auto* m = new std::vector<NumberMemo>();  // never destroyed: calls may run during interpreter exit
  return *m;
}

constexpr std::size_t kNumberMemos = 2;

// The memo of the graph's state and name, with whether one was kept for them: a pass without one
// notes nothing (it only leaves an empty memo behind), as most graphs are read once and the notes
// cost a page of memory for every 128 nodes; the second pass notes, the third takes the notes.
std::pair<NumberMemo, bool> take_number_memo(const void* state, std::string_view attribute) {
  std::vector<NumberMemo>& all = number_memos();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it->state == state && it->attribute == attribute) {
      NumberMemo out = std::move(*it);
      all.erase(it);
      return {std::move(out), true};
    }
  return {NumberMemo{state, std::string(attribute), {}}, false};
}

void keep_number_memo(NumberMemo&& m) {
  std::vector<NumberMemo>& all = number_memos();
  if (all.size() >= kNumberMemos) all.erase(all.begin());  // the oldest goes
  all.push_back(std::move(m));
}

// The numbers of the value objects met in one pass, by address: most nodes share a few objects (the
// interpreter's small ints, one float a value), and an exact int, float or bool is immutable, so its
// number, once read and numbered, holds for every node that holds the same object. Direct-mapped:
// a slot keeps the object last numbered there, held so that no other object can take its address
// while the pass runs (a conversion may run code that drops values).
class ObjectNumbers {
 public:
  ObjectNumbers() = default;
  ObjectNumbers(const ObjectNumbers&) = delete;
  ObjectNumbers& operator=(const ObjectNumbers&) = delete;
  ~ObjectNumbers() {
    for (const Slot& e : slots_) Py_XDECREF(e.object);
  }
  static bool cacheable(PyObject* v) noexcept {
    PyTypeObject* t = Py_TYPE(v);
    return t == &PyLong_Type || t == &PyFloat_Type || t == &PyBool_Type;
  }
  // The cell noted for `v`, or null.
  const NumberCell* find(PyObject* v) const noexcept {
    const Slot& e = slots_[at(v)];
    return e.object == v ? &e.cell : nullptr;
  }
  // `cell` (a numbered Number) for `v` from now on, in place of the object its slot held.
  void note(PyObject* v, const NumberCell& cell) noexcept {
    Slot& e = slots_[at(v)];
    PyObject* gone = e.object;
    Py_INCREF(v);
    e.object = v;
    e.cell = cell;
    Py_XDECREF(gone);  // an int, float or bool: its release runs no code of the user's
  }

 private:
  static constexpr std::size_t kSlots = 256;
  static std::size_t at(PyObject* v) noexcept {
    const auto p = reinterpret_cast<std::uintptr_t>(v);
    return static_cast<std::size_t>((p >> 4) ^ (p >> 12)) & (kSlots - 1);
  }
  struct Slot {
    PyObject* object = nullptr;
    NumberCell cell;
  };
  std::array<Slot, kSlots> slots_{};
};

LiveNumbers live_numbers(const GraphRef& g, const qvx_classes::Graph* store, std::string_view attribute) {
  LiveNumbers out;
  ObjectNumbers seen;
  // A live value: its cell, numbered here (the pass meets the nodes in dense order and numbers each
  // node's value right when its cell is made, so first-met numbers come out as put() would give).
  const auto from_live = [&](PyObject* v) {
    if (const NumberCell* c = seen.find(v)) return *c;
    NumberCell c = number_of_live(v);
    if (c.state == NumberCell::Number && ObjectNumbers::cacheable(v)) {
      c.id = out.distinct.number(std::bit_cast<std::uint64_t>(c.value));
      seen.note(v, c);
    }
    return c;
  };
  with_state(g, [&](const auto& s) {
    out.number.assign(store != nullptr ? store->node_count() : s.inner.node_count(), qvx::algo::DistinctBits::kNone);
    const bool own = store == nullptr || static_cast<const void*>(&s.inner) == static_cast<const void*>(store);
    std::optional<NumberMemo> memo;
    bool noting = false;
    if (own && number_memo_on.load(std::memory_order_relaxed)) {
      auto [taken, kept] = take_number_memo(&s, attribute);
      memo.emplace(std::move(taken));
      noting = kept;
    }
    walk_live_values<std::decay_t<decltype(s)>, NumberCell>(
        s, store, attribute, from_live, number_of_stored,
        [&](std::uint64_t i, NumberCell&& c) {
          if (c.state == NumberCell::Absent) return true;
          if (c.state == NumberCell::NotANumber) {
            out.unusable = i;
            return false;
          }
          out.number[i] = c.id != qvx::algo::DistinctBits::kNone ? c.id
                                                                  : out.distinct.number(std::bit_cast<std::uint64_t>(c.value));
          return true;
        },
        noting ? &memo->memo : nullptr);
    if (memo) keep_number_memo(std::move(*memo));
  });
  return out;
}

}  // namespace

LiveNumbers live_node_numbers(const GraphRef& g, const qvx_classes::Graph& store, std::string_view attribute) {
  return live_numbers(g, &store, attribute);
}

LiveNumbers live_node_numbers(const GraphRef& g, std::string_view attribute) {
  return live_numbers(g, nullptr, attribute);
}

void set_live_number_memo(bool on) noexcept {
  number_memo_on.store(on, std::memory_order_relaxed);
  if (!on) number_memos().clear();
}

namespace {

LiveTexts live_texts(const GraphRef& g, const qvx_classes::Graph* store, std::string_view attribute) {
  LiveTexts out;
  std::unordered_map<std::string, std::uint32_t> number_of;
  const auto number_text = [&](std::string&& text) {
    auto [it, fresh] = number_of.try_emplace(std::move(text), static_cast<std::uint32_t>(out.texts.size()));
    if (fresh) out.texts.push_back(it->first);
    return it->second;
  };
  // Most nodes share a few value objects (small ints, one str per colour): an exact bool, int,
  // float or str, immutable, has one text, so its number is kept by identity for the pass. Each
  // kept object is held, so no other object can take its address while the pass runs.
  std::unordered_map<PyObject*, std::uint32_t> by_object;
  std::vector<py::Ref> kept;
  const auto immutable_scalar = [](PyObject* v) {
    PyTypeObject* t = Py_TYPE(v);
    return t == &PyLong_Type || t == &PyUnicode_Type || t == &PyFloat_Type || t == &PyBool_Type;
  };
  // Cells are text numbers; the absent value has the empty text.
  const auto stored = [&](const CgseValue* v) { return number_text(v != nullptr ? v->to_text() : std::string()); };
  const auto live = [&](PyObject* v) {
    const bool keep = immutable_scalar(v);
    if (keep)
      if (auto it = by_object.find(v); it != by_object.end()) return it->second;
    std::string text;
    if (std::string_view t; exact_text(v, t)) text.assign(t);
    else text = py_to_cgse_value(v).to_text();
    const std::uint32_t k = number_text(std::move(text));
    if (keep) {
      kept.push_back(py::Ref::borrow(v));
      by_object.emplace(v, k);
    }
    return k;
  };
  with_state(g, [&](const auto& s) {
    out.number.resize(store != nullptr ? store->node_count() : s.inner.node_count());
    walk_live_values<std::decay_t<decltype(s)>, std::uint32_t>(s, store, attribute, live, stored,
                                                               [&](std::uint64_t i, std::uint32_t k) {
                                                                 out.number[i] = k;
                                                                 return true;
                                                               });
  });
  return out;
}

}  // namespace

LiveTexts live_node_texts(const GraphRef& g, const qvx_classes::Graph& store, std::string_view attribute) {
  return live_texts(g, &store, attribute);
}

LiveTexts live_node_texts(const GraphRef& g, std::string_view attribute) { return live_texts(g, nullptr, attribute); }

}  // namespace qvx::python
