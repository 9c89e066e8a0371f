/*
 * Keeps the key dictionaries given out for node pairs in two mirrored tables: forward owns the
 * dictionaries by first and second node, reverse holds only names, so that pairs can be found from
 * their second node. live_keydict_register writes both sides and live_keydict_take undoes both;
 * the removal functions for pairs and nodes go through take and then detach. Detaching and
 * releasing dictionaries may run Python code that comes back to the registry, so entries leave the
 * tables first and no iterator is kept across such a call.
 */
#include "python/convert/live_keydict.hpp"

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <algorithm>
#include <functional>

#include "python/convert/dict_classes.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// The is_transparent marks let the tables be searched by string_view without building a
// std::string; hash and equality must agree for both types.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct TextEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Insertion-ordered tables removed from by swap-with-last: walks are deterministic and removal O(1).
using Partners = tsl::ordered_map<std::string, py::Ref, TextHash, TextEq>;
using PartnerSet = tsl::ordered_set<std::string, TextHash, TextEq>;

py::Ref key_str(std::string_view k) {
  return py::made_or_panic(PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size())), "a str");
}

}  // namespace

// Every pair stands in both tables: after registering (a, b) and (a, c), forward[a] holds b and c,
// while reverse[b] and reverse[c] each hold a. Inner tables emptied by a removal are erased with
// their key.
struct LiveKeydictRegistry::Tables {
  // forward[u][v]: the dictionary of the pair (u, v).
  tsl::ordered_map<std::string, Partners, TextHash, TextEq> forward;
  // reverse[v]: every u with forward[u][v] registered.
  tsl::ordered_map<std::string, PartnerSet, TextHash, TextEq> reverse;
};

LiveKeydictRegistry::LiveKeydictRegistry() noexcept = default;

LiveKeydictRegistry::~LiveKeydictRegistry() {
  // Released dictionaries may run finalizers; they find this registry already empty.
  std::unique_ptr<Tables> t = std::move(tables_);
}

LiveKeydictRegistry::LiveKeydictRegistry(LiveKeydictRegistry&& other) noexcept = default;

LiveKeydictRegistry& LiveKeydictRegistry::operator=(LiveKeydictRegistry&& other) noexcept {
  // The new tables are in place before the old ones are destroyed at return, so a finalizer run by
  // that release sees this registry in its final state.
  std::unique_ptr<Tables> old = std::exchange(tables_, std::move(other.tables_));
  return *this;
}

LiveKeydictRegistry::Tables& LiveKeydictRegistry::ensure_tables() {
  if (!tables_) tables_ = std::make_unique<Tables>();
  return *tables_;
}

py::Ref new_live_keydict(PyObject* graph, std::string_view a, std::string_view b) {
  PyObject* cls = multigraph_keydict_class();
  if (cls == nullptr) return py::made_or_panic(PyDict_New(), "a dict");
  // If an assignment below throws, this Ref drops the partly bound dictionary; nothing has been
  // registered yet.
  py::Ref d = new_dict_class_instance(cls);
  py::Ref u = key_str(a);
  if (PyObject_SetAttrString(d.get(), "_qvx_u", u.get()) < 0) py::throw_already_set();
  py::Ref v = key_str(b);
  if (PyObject_SetAttrString(d.get(), "_qvx_v", v.get()) < 0) py::throw_already_set();
  if (PyObject_SetAttrString(d.get(), "_qvx_graph", graph) < 0) py::throw_already_set();
  return d;
}

void live_keydict_register(LiveKeydictRegistry& reg, std::string_view u, std::string_view v, py::Ref d) {
  auto& t = reg.ensure_tables();
  py::Ref replaced;  // released last, once both tables agree again
  auto fit = t.forward.find(u);
  if (fit == t.forward.end()) fit = t.forward.try_emplace(std::string(u)).first;
  // Iterators of these tables give only const access through ->second; value() is the mutable way
  // in.
  Partners& partners = fit.value();
  auto pit = partners.find(v);
  if (pit == partners.end()) {
    partners.try_emplace(std::string(v), std::move(d));
  } else {
    replaced = std::exchange(pit.value(), std::move(d));
  }
  auto rit = t.reverse.find(v);
  if (rit == t.reverse.end()) rit = t.reverse.try_emplace(std::string(v)).first;
  // Replacing the dictionary of a known pair finds u here already, so reverse stays as it was.
  if (rit->second.find(u) == rit->second.end()) rit.value().insert(std::string(u));
}

py::Ref live_keydict_get(const LiveKeydictRegistry& reg, std::string_view u, std::string_view v) {
  const auto* t = reg.tables();
  if (t == nullptr) return {};
  auto fit = t->forward.find(u);
  if (fit == t->forward.end()) return {};
  auto pit = fit->second.find(v);
  if (pit == fit->second.end()) return {};
  return pit->second;
}

bool live_keydict_exists(const LiveKeydictRegistry& reg, std::string_view u, std::string_view v) {
  const auto* t = reg.tables();
  if (t == nullptr) return false;
  auto fit = t->forward.find(u);
  return fit != t->forward.end() && !fit->second.empty() && fit->second.find(v) != fit->second.end();
}

// The views u and v must not point into the registry's own strings: v is looked up in reverse
// after its forward entry has been erased, and u is used after its outer entry may have gone too.
py::Ref live_keydict_take(LiveKeydictRegistry& reg, std::string_view u, std::string_view v) {
  auto* t = reg.tables();
  if (t == nullptr) return {};
  auto fit = t->forward.find(u);
  if (fit == t->forward.end()) return {};
  Partners& partners = fit.value();
  auto pit = partners.find(v);
  if (pit == partners.end()) return {};
  // Moved out first, so the erase below releases nothing.
  py::Ref d = std::move(pit.value());
  // The last element moves into the gap, so iterators and positions in this table are stale
  // afterwards and the walk order may change.
  partners.unordered_erase(pit);
  // Dropping the emptied inner table is what lets live_keydicts_empty test the outer table alone.
  if (partners.empty()) t->forward.unordered_erase(fit);
  if (!t->reverse.empty()) {
    auto rit = t->reverse.find(v);
    if (rit != t->reverse.end()) {
      rit.value().unordered_erase(u);
      if (rit->second.empty()) t->reverse.unordered_erase(rit);
    }
  }
  return d;
}

void live_keydict_clear_pair(LiveKeydictRegistry& reg, std::string_view u, std::string_view v) {
  // The pair leaves the registry before its contents are released, so finalizers of the cleared
  // values no longer find it there.
  py::Ref d = live_keydict_take(reg, u, v);
  if (!d) return;
  PyDict_Clear(d.get());
  detach_keydict_graph(d.get());
}

void live_keydicts_drop_node(LiveKeydictRegistry& reg, std::string_view n) {
  auto* t = reg.tables();
  if (t == nullptr) return;
  // Keys are copied before any dictionary is detached or released: both run Python code, which may
  // change the tables.
  std::vector<std::string> partners;
  if (auto fit = t->forward.find(n); fit != t->forward.end()) {
    for (const auto& [v, d] : fit->second) partners.push_back(v);
  }
  for (const auto& v : partners) {
    py::Ref d = live_keydict_take(reg, n, v);
    // The test is needed because detaching an earlier dictionary may have run code that removed
    // this pair.
    if (d) detach_keydict_graph(d.get());
  }
  partners.clear();
  // After the pairs (n, v), so a self-loop pair is gone already.
  if (!t->reverse.empty()) {
    if (auto rit = t->reverse.find(n); rit != t->reverse.end()) partners.assign(rit->second.begin(), rit->second.end());
  }
  // With pairs (a, b), (b, b) and (b, c), dropping b takes (b, b) and (b, c) in the first loop;
  // that also removes b from reverse[b], which leaves only a for this one.
  for (const auto& u : partners) {
    py::Ref d = live_keydict_take(reg, u, n);
    if (d) detach_keydict_graph(d.get());
  }
}

// Copies the names without changing the registry, so the caller can still give up if an allocation
// fails here.
void live_keydict_pairs_at(const LiveKeydictRegistry& reg, std::string_view n, std::vector<LiveKeydictPair>& out) {
  const auto* t = reg.tables();
  if (t == nullptr) return;
  if (auto fit = t->forward.find(n); fit != t->forward.end())
    for (const auto& [v, d] : fit->second) out.emplace_back(std::string(n), v);
  if (!t->reverse.empty())
    if (auto rit = t->reverse.find(n); rit != t->reverse.end())
      for (const auto& u : rit->second) out.emplace_back(u, std::string(n));
}

// Works from the copied names alone, so a pair that has been removed since the list was made is
// skipped.
void live_keydicts_drop_pairs(LiveKeydictRegistry& reg, const std::vector<LiveKeydictPair>& pairs) noexcept {
  // A self-loop's pair is listed twice: the second take finds nothing.
  for (const auto& [u, v] : pairs) {
    py::Ref d = live_keydict_take(reg, u, v);
    if (d) detach_keydict_graph(d.get());
  }
}

void detach_live_keydicts(LiveKeydictRegistry& reg) {
  auto* t = reg.tables();
  if (t == nullptr || t->forward.empty()) {
    if (t != nullptr) t->reverse.clear();
    return;
  }
  // Hold every dictionary, empty the tables, then detach: the assignments run Python code, which must
  // not find the tables half walked, and a dictionary registered meanwhile stays registered.
  std::vector<py::Ref> held;
  // Each push_back takes a further reference, so clearing the tables below destroys no dictionary;
  // if the vector cannot grow, the tables are still whole.
  for (const auto& [u, partners] : t->forward)
    for (const auto& [v, d] : partners) held.push_back(d);
  t->forward.clear();
  t->reverse.clear();
  for (const auto& d : held) detach_keydict_graph(d.get());
}

// Looks at the references themselves, so a pair registered with an empty Ref does not count,
// unlike in live_keydicts_empty.
bool live_keydicts_any(const LiveKeydictRegistry& reg) noexcept {
  const auto* t = reg.tables();
  if (t == nullptr) return false;
  for (const auto& [u, partners] : t->forward)
    for (const auto& [v, d] : partners)
      if (d) return true;
  return false;
}

// Walking forward is enough to show each owned reference once, since reverse holds only strings.
// An empty Ref is skipped because visit needs an object.
int live_keydicts_traverse(const LiveKeydictRegistry& reg, visitproc visit, void* arg) {
  const auto* t = reg.tables();
  if (t == nullptr) return 0;
  for (const auto& [u, partners] : t->forward) {
    for (const auto& [v, d] : partners) {
      if (!d) continue;
      if (int r = visit(d.get(), arg); r != 0) return r;
    }
  }
  return 0;
}

void detach_keydict_graph(PyObject* d) noexcept {
  // A plain dict has no attributes to set; that AttributeError is dropped with the rest.
  if (PyObject_SetAttrString(d, "_qvx_graph", Py_None) < 0) PyErr_Clear();
}

bool live_keydicts_empty(const LiveKeydictRegistry& reg) noexcept {
  const auto* t = reg.tables();
  return t == nullptr || t->forward.empty();
}

// Inner lists and outer tables are both sorted because swap removal leaves an order that depends
// on past erasures; the result can be compared directly.
LiveKeydictShape live_keydicts_shape(const LiveKeydictRegistry& reg) {
  LiveKeydictShape shape;
  const auto* t = reg.tables();
  if (t == nullptr) return shape;
  for (const auto& [u, partners] : t->forward) {
    std::vector<std::string> vs;
    for (const auto& [v, d] : partners) vs.push_back(v);
    std::sort(vs.begin(), vs.end());
    shape.forward.emplace_back(u, std::move(vs));
  }
  for (const auto& [v, us] : t->reverse) {
    std::vector<std::string> sorted(us.begin(), us.end());
    std::sort(sorted.begin(), sorted.end());
    shape.reverse.emplace_back(v, std::move(sorted));
  }
  std::sort(shape.forward.begin(), shape.forward.end());
  std::sort(shape.reverse.begin(), shape.reverse.end());
  return shape;
}

}  // namespace qvx::python
