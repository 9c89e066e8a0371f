/*
 * Matches a fast call's arguments to a declared parameter table and raises TypeError when they do
 * not fit. The constructor validates the table and counts its positional and required parts; bind
 * uses those counts to place positional arguments by index and keywords by name. The checks for
 * surplus and missing arguments run after the keywords are placed, because the message builders
 * read the filled slots. The interned names are made on the first bind and kept, so binding needs
 * the interpreter lock.
 */
#include "python/py/args.hpp"

#include <cstdint>
#include <string>

#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::py {

Signature::Signature(const char* name, std::initializer_list<Param> params, bool var_keywords)
    : name_(name), count_(params.size()), positional_(0), required_positional_(0), var_keywords_(var_keywords) {
  if (count_ > kMax) qvx::internal_failure(std::string("too many parameters in the signature of ") + name);
  std::size_t i = 0;
  for (const Param& p : params) {
    params_[i++] = p;
    if (!p.keyword_only) {
      // Here i already counts this parameter, so positional_ + 1 equals i only while the earlier
      // ones were all positional. For (a, *, k, b) the test at b sees positional_ 1 and i 3, and
      // refuses the table.
      if (positional_ + 1 != i)
        qvx::internal_failure(std::string("keyword-only parameters must come last in the signature of ") + name);
      ++positional_;
      if (p.required) ++required_positional_;
    } else if (p.required) {
      kwonly_required_ = true;
    }
  }
}

void Signature::intern_names() const {
  for (std::size_t i = 0; i < count_; ++i) {
    PyObject* s = PyUnicode_InternFromString(params_[i].name);
    if (s == nullptr) throw_already_set();
    interned_[i] = s;  // immortal for our purposes: held for the life of the process
  }
  interned_ready_ = true;
}

std::ptrdiff_t Signature::find(PyObject* key) const {
  for (std::size_t i = 0; i < count_; ++i) {
    int eq = PyUnicode_Compare(interned_[i], key);
    if (eq == 0) return static_cast<std::ptrdiff_t>(i);
  }
  // PyUnicode_Compare returns -1 both for "less" and for an error, so the loop takes either as no
  // match and a leftover error is dropped here; bind then treats the keyword as unknown.
  if (PyErr_Occurred()) PyErr_Clear();
  return -1;
}

void Signature::bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out,
                     PyObject** extra) const {
  if (!interned_ready_) intern_names();
  for (std::size_t i = 0; i < count_; ++i) out[i] = nullptr;
  if (extra != nullptr) *extra = nullptr;

  const auto npos = static_cast<std::size_t>(nargs);
  // Positional arguments fill the parameters that may be given by position; keyword-only ones
  // always come after those, so positions map one to one.
  const std::size_t take = npos < positional_ ? npos : positional_;
  for (std::size_t i = 0; i < take; ++i) out[i] = args[i];
  // Which parameters are given, kept apart from `out` so the checks below never read back the slots
  // just cleared (a load from a fresh wide store stalls).
  std::uint32_t given = take >= 32 ? ~0u : ((1u << take) - 1u);

  // Keywords come before the count check, as in the interpreter.
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t j = 0; j < nkw; ++j) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, j);
      // Keyword values follow the positionals in the same array: with nargs 2, the value of the
      // first name in kwnames is args[2].
      PyObject* value = args[nargs + j];
      // Keyword names in calls are interned, so identity almost always decides.
      std::ptrdiff_t at = -1;
      for (std::size_t i = 0; i < count_; ++i) {
        if (interned_[i] == key) {
          at = static_cast<std::ptrdiff_t>(i);
          break;
        }
      }
      if (at < 0) at = find(key);
      if (at < 0) {
        if (!var_keywords_ || extra == nullptr) {
          PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", name_, key);
          throw_already_set();
        }
        if (*extra == nullptr) {
          *extra = PyDict_New();
          if (*extra == nullptr) throw_already_set();
        }
        if (PyDict_SetItem(*extra, key, value) < 0) throw_already_set();
        continue;
      }
      // The bit may come from a positional argument or an earlier keyword. For f(a) called as f(1,
      // a=2), given starts as 1 and at is 0, so the call is refused.
      if (given & (1u << at)) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", name_, params_[at].name);
        throw_already_set();
      }
      given |= 1u << at;
      out[at] = value;
    }
  }

  if (npos > positional_) too_many_positional(nargs, out);
  // With at least this many positionals the required positional slots are already filled, so the
  // scan is skipped. This relies on a table declaring its required positional parameters before
  // the optional ones.
  if (npos < required_positional_) {
    for (std::size_t i = 0; i < count_; ++i)
      if (!params_[i].keyword_only && params_[i].required && !(given & (1u << i))) missing(out, false);
  }
  if (kwonly_required_) {
    for (std::size_t i = 0; i < count_; ++i)
      if (params_[i].keyword_only && params_[i].required && !(given & (1u << i))) missing(out, true);
  }
}

// For f(a, b=1, *, k) called with three positionals and k, the text is "f() takes from 1 to 2
// positional arguments but 3 positional arguments (and 1 keyword-only argument) were given".
void Signature::too_many_positional(Py_ssize_t given, PyObject** out) const {
  std::size_t kwonly_given = 0;
  for (std::size_t i = 0; i < count_; ++i)
    if (params_[i].keyword_only && out[i] != nullptr) ++kwonly_given;
  const std::size_t defaults = positional_ - required_positional_;
  std::string sig;
  bool plural;
  if (defaults != 0) {
    plural = true;
    sig = "from " + std::to_string(required_positional_) + " to " + std::to_string(positional_);
  } else {
    plural = positional_ != 1;
    sig = std::to_string(positional_);
  }
  std::string kwonly_sig;
  if (kwonly_given != 0) {
    kwonly_sig = std::string(" positional argument") + (given != 1 ? "s" : "") + " (and " +
                 std::to_string(kwonly_given) + " keyword-only argument" + (kwonly_given != 1 ? "s" : "") + ")";
  }
  std::string msg = std::string(name_) + "() takes " + sig + " positional argument" + (plural ? "s" : "") +
                    " but " + std::to_string(given) + kwonly_sig + " " +
                    (given == 1 && kwonly_given == 0 ? "was" : "were") + " given";
  raise_type_error(msg);
}

// Needs at least one absent required parameter of the chosen sort, which bind's mask test ensures;
// with n at 0 the last branch would index names out of range. Three names are joined as 'a', 'b',
// and 'c'.
void Signature::missing(PyObject** out, bool keyword_only) const {
  std::string names[kMax];
  std::size_t n = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (params_[i].keyword_only != keyword_only || !params_[i].required || out[i] != nullptr) continue;
    names[n++] = std::string("'") + params_[i].name + "'";
  }
  std::string list;
  if (n == 1) {
    list = names[0];
  } else if (n == 2) {
    list = names[0] + " and " + names[1];
  } else {
    for (std::size_t i = 0; i + 2 < n; ++i) list += names[i] + ", ";
    list += names[n - 2] + ", and " + names[n - 1];
  }
  std::string msg = std::string(name_) + "() missing " + std::to_string(n) + " required " +
                    (keyword_only ? "keyword-only" : "positional") + " argument" + (n == 1 ? "" : "s") + ": " + list;
  raise_type_error(msg);
}

}  // namespace qvx::py
