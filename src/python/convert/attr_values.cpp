/*
 * Converts attribute values, keys and whole dicts between Python objects and native CgseValue and
 * AttrMap, and gathers weighted coordinate triples. On the way in, py_to_cgse_value and the dict
 * walk call each other for nested dicts, and each walk holds an AttrNesting that records its dict
 * on a per-thread stack. On the way out, cgse_value_to_py and attr_map_to_py_dict recurse in the
 * same manner under a recursion level. Python errors leave as C++ exceptions, and scope objects
 * release references and nesting levels while they unwind.
 */
#include "python/convert/attr_values.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "python/convert/graph_classes.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/text.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/recursion.hpp"

namespace qvx::python {

namespace {


CgseValue str_value(PyObject* obj) {
  py::Ref s = py::checked(PyObject_Str(obj));
  return CgseValue::from_string(lossy_utf8(s.get()));
}

}  // namespace

std::string dict_key_text(PyObject* key) {
  if (PyUnicode_Check(key)) {
    Py_ssize_t n = 0;
    // A str with lone surrogates has no UTF-8 form; that error is dropped and the lossy route
    // below supplies the text.
    if (const char* u = PyUnicode_AsUTF8AndSize(key, &n)) return std::string(u, static_cast<std::size_t>(n));
    PyErr_Clear();
  }
  py::Ref s = py::checked(PyObject_Str(key));
  return lossy_utf8(s.get());
}

namespace {

constexpr const char* kConverting = " while converting an attribute value";

// The dicts being converted on this thread, outermost first.
thread_local std::vector<PyObject*> t_open_dicts;

// Shared walk behind both dict conversions; on_entry sees the original key and value after the
// value has been converted. Keys are reduced to text, so distinct Python keys such as 1 and "1"
// both become "1" in the map.
template <class OnEntry>
AttrMap walk_into_map(PyObject* d, OnEntry&& on_entry) {
  AttrNesting level(d);
  AttrMap out;
  walk_dict_guarded(d, [&](PyObject* k, PyObject* v) {
    std::string key = dict_key_text(k);
    // Converting may call a user's __str__, which can edit d; the walker holds references to k and
    // v meanwhile and checks the dict's size afterwards.
    out.insert(key, py_to_cgse_value(v));
    on_entry(k, v);
    return true;
  });
  return out;
}

}  // namespace

AttrNesting::AttrNesting(PyObject* d) {
  // Compares identity, not equality, and only with dicts still open: d = {}; d["a"] = d is
  // refused, while one dict used under two sibling keys is accepted, since its first conversion
  // has been popped by then.
  if (std::find(t_open_dicts.begin(), t_open_dicts.end(), d) != t_open_dicts.end())
    py::raise_value_error("attribute value contains itself");
  // The level comes before the push: if it throws, the destructor does not run, so nothing may be
  // on the stack yet.
  level_.emplace(kConverting);
  t_open_dicts.push_back(d);
}

// Popping the last entry is right because these objects are scoped and end in reverse order of
// creation.
AttrNesting::~AttrNesting() { t_open_dicts.pop_back(); }

py::Ref cgse_value_to_py(const CgseValue& v) {
  switch (v.kind()) {
    case qvx::runtime::CgseKind::Bool: return py::Ref::borrow(v.as_bool() ? Py_True : Py_False);
    case qvx::runtime::CgseKind::Int:
      return py::made_or_panic(PyLong_FromLongLong(v.as_int()), "an int");
    case qvx::runtime::CgseKind::Float:
      return py::made_or_panic(PyFloat_FromDouble(v.as_float()), "a float");
    case qvx::runtime::CgseKind::String: {
      std::string_view s = v.as_string();
      return py::made_or_panic(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())), "a str");
    }
    case qvx::runtime::CgseKind::Map: return attr_map_to_py_dict(v.as_map());
  }
  qvx::internal_failure("unknown attribute value kind");
}

py::Ref attr_key_text(std::string_view key, KeyNameCache* cache) {
  // A linear scan over at most 64 names. Once 64 are kept, a 65th distinct name still gets a
  // correct str, but a new one on each call.
  if (cache != nullptr)
    for (auto& [text, obj] : *cache)
      if (text == key) return obj;
  py::Ref k = py::made_or_panic(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())), "a str");
  if (cache != nullptr && cache->size() < 64) cache->emplace_back(std::string(key), k);
  return k;
}

py::Ref attr_map_to_py_dict(const AttrMap& m, KeyNameCache* keys) {
  // A stored map is only as deep as the way in allowed, but the limit may have been lowered since.
  py::RecursionLevel level(kConverting);
  py::Ref d = py::made_or_panic(PyDict_New(), "a dict");
  for (const auto& e : m) {
    // Nested maps are built without the name cache, so `keys` serves the outermost dict's names
    // alone.
    py::Ref value = cgse_value_to_py(e.value());
    py::Ref key = attr_key_text(e.key(), keys);
    if (PyDict_SetItem(d.get(), key.get(), value.get()) < 0) py::throw_already_set();
  }
  return d;
}

// Exact built-in types are settled first by type pointer; subclasses and foreign objects then go
// through conversions that may run Python code. The order decides the outcome: graphs are tested
// before dicts, and integers before floats.
CgseValue py_to_cgse_value(PyObject* obj) {
  PyTypeObject* t = Py_TYPE(obj);
  if (t == &PyBool_Type) return CgseValue::from_bool(obj == Py_True);
  if (t == &PyFloat_Type) return CgseValue::from_float(PyFloat_AS_DOUBLE(obj));
  if (t == &PyLong_Type) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow == 0) return CgseValue::from_int(v);
    // An int beyond 64 bits becomes its decimal text: 2**63 is stored as "9223372036854775808".
    return str_value(obj);
  }
  if (t == &PyUnicode_Type) {
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(obj, &n);
    // Unlike a dict key or a str subclass, an exact str that cannot be encoded raises here.
    if (u == nullptr) py::throw_already_set();
    return CgseValue::from_string({u, static_cast<std::size_t>(n)});
  }
  if (t == &PyTuple_Type || t == &PyList_Type || obj == Py_None) return str_value(obj);
  if (is_any_graph(obj)) {
    py::Ref name = py::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(t), "__name__"));
    if (!PyUnicode_Check(name.get())) py::raise_type_error("type __name__ is not a string");
    return CgseValue::from_string("<" + lossy_utf8(name.get()) + ">");
  }
  if (PyDict_Check(obj)) return CgseValue::from_map(py_dict_to_attr_map(obj));
  if (PyUnicode_Check(obj)) {
    Py_ssize_t n = 0;
    if (const char* u = PyUnicode_AsUTF8AndSize(obj, &n)) return CgseValue::from_string({u, static_cast<std::size_t>(n)});
    PyErr_Clear();
  }
  if (auto b = py::bool_value(obj)) return CgseValue::from_bool(*b);
  long long v = PyLong_AsLongLong(obj);
  // -1 is both a legal result and the error marker, so only a pending error means failure. The
  // error must be cleared before the next attempt.
  if (!(v == -1 && PyErr_Occurred())) return CgseValue::from_int(v);
  PyErr_Clear();
  // An int subclass too large for 64 bits stops here as text; the float attempt below could round
  // it.
  if (PyLong_Check(obj)) return str_value(obj);
  double d = PyFloat_AsDouble(obj);
  if (!(d == -1.0 && PyErr_Occurred())) return CgseValue::from_float(d);
  PyErr_Clear();
  return str_value(obj);
}

AttrMap py_dict_to_attr_map(PyObject* d) {
  return walk_into_map(d, [](PyObject*, PyObject*) {});
}

std::pair<AttrMap, py::Ref> py_dict_to_attr_map_with_mirror(PyObject* d) {
  py::Ref mirror = py::made_or_panic(PyDict_New(), "a dict");
  AttrMap m = walk_into_map(d, [&](PyObject* k, PyObject* v) {
    // The mirror keeps the user's own objects, including those the map holds merely as text.
    if (PyDict_SetItem(mirror.get(), k, v) < 0) py::throw_already_set();
  });
  return {std::move(m), std::move(mirror)};
}

// Reads the three iterables in step and validates each triple before storing it. Bad coordinates
// raise, whereas a value without a native form gives up with nullopt, so whichever comes first in
// the input decides the outcome.
std::optional<std::vector<CooEdge>> collect_weighted_coo_edges(PyObject* rows, PyObject* cols, PyObject* values,
                                                               std::uint64_t node_count, std::string_view name) {
  py::Ref ri = py::checked(PyObject_GetIter(rows));
  py::Ref ci = py::checked(PyObject_GetIter(cols));
  py::Ref vi = py::checked(PyObject_GetIter(values));
  std::vector<CooEdge> out;
  for (;;) {
    // Each iterator advances exactly once per step; the first error in row, col, value order wins.
    PyObject* objs[3];
    PyObject* errs[3][3] = {};
    bool raised[3] = {};
    PyObject* its[3] = {ri.get(), ci.get(), vi.get()};
    for (int i = 0; i < 3; ++i) {
      objs[i] = PyIter_Next(its[i]);
      if (objs[i] == nullptr && PyErr_Occurred()) {
        raised[i] = true;
        // Fetching clears the error indicator, so the next iterator is advanced without an
        // exception pending.
        PyErr_Fetch(&errs[i][0], &errs[i][1], &errs[i][2]);
      }
    }
    py::Ref row = py::Ref::steal(objs[0]), col = py::Ref::steal(objs[1]), val = py::Ref::steal(objs[2]);
    int first = raised[0] ? 0 : raised[1] ? 1 : raised[2] ? 2 : -1;
    // Errors that lost to the first are released here, as fetching made this code their owner;
    // PyErr_Restore takes over the winner's references.
    for (int i = 0; i < 3; ++i) {
      if (i == first || !raised[i]) continue;
      Py_XDECREF(errs[i][0]);
      Py_XDECREF(errs[i][1]);
      Py_XDECREF(errs[i][2]);
    }
    if (first >= 0) {
      PyErr_Restore(errs[first][0], errs[first][1], errs[first][2]);
      py::throw_already_set();
    }
    if (!row && !col && !val) return out;
    // With lengths 3, 3 and 2, the third step has a row and a column but no value and raises here.
    if (!row || !col || !val) py::raise_value_error("matrix coordinate and value arrays must have equal length");
    py::Ref r_index = py::checked(PyNumber_Index(row.get()));
    unsigned long long r = PyLong_AsUnsignedLongLong(r_index.get());
    // The error marker is also the legal number 2**64 - 1, hence the second test. A negative index
    // sets OverflowError.
    if (r == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    py::Ref c_index = py::checked(PyNumber_Index(col.get()));
    unsigned long long c = PyLong_AsUnsignedLongLong(c_index.get());
    if (c == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    // With node_count 3 the accepted coordinates are 0, 1 and 2; with 0, every triple is refused.
    if (r >= node_count || c >= node_count) py::raise_value_error("matrix coordinate is outside graph node range");
    PyObject* v = val.get();
    PyTypeObject* t = Py_TYPE(v);
    bool native = t == &PyBool_Type || t == &PyUnicode_Type || (t == &PyFloat_Type && !std::isnan(PyFloat_AS_DOUBLE(v)));
    if (t == &PyLong_Type) {
      int overflow = 0;
      PyLong_AsLongLongAndOverflow(v, &overflow);
      native = overflow == 0;
    }
    // The triples gathered so far are discarded, and the iterators have already advanced past this
    // one.
    if (!native) return std::nullopt;
    AttrMap attrs;
    attrs.insert(name, py_to_cgse_value(v));
    out.push_back(CooEdge{r, c, std::move(attrs)});
  }
}

}  // namespace qvx::python
