/*
 * Integers go through the index protocol and then a range-checked C conversion; a failure at
 * either step ends in one helper that rewords the pending error. Strings go straight to the
 * binding layer's converter, with only the expected type and the wording for None chosen here.
 */
#include "python/py/worded_args.hpp"

#include <string>

#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

namespace {

// The pending OverflowError raised again under the argument's name, the first one as its cause;
// anything else goes through the TypeError rewording of extract.hpp.
[[noreturn]] void conversion_failed(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_OverflowError)) argument_failed(name);
  PyObject *t, *v, *tb;
  // Fetching clears the error indicator, so the calls below run with nothing pending; normalising
  // makes v a real instance that can be stringified and chained.
  PyErr_Fetch(&t, &v, &tb);
  PyErr_NormalizeException(&t, &v, &tb);
  if (tb != nullptr) PyException_SetTraceback(v, tb);
  Py_XDECREF(tb);
  Py_XDECREF(t);
  Ref first = Ref::steal(v);
  Ref text = Ref::steal(PyObject_Str(first.get()));
  const char* reason = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (reason == nullptr) throw_already_set();
  Ref msg = Ref::steal(PyUnicode_FromFormat("argument '%s': %s", name, reason));
  Ref err = msg ? Ref::steal(PyObject_CallOneArg(PyExc_OverflowError, msg.get())) : Ref();
  if (!err) throw_already_set();
  // PyException_SetCause steals its reference, hence release().
  PyException_SetCause(err.get(), first.release());
  PyErr_SetObject(PyExc_OverflowError, err.get());
  throw_already_set();
}

}  // namespace

std::uint64_t arg_u64_named(PyObject* o, const char* name) {
  Ref i = Ref::steal(PyNumber_Index(o));
  if (!i) conversion_failed(name);
  const unsigned long long v = PyLong_AsUnsignedLongLong(i.get());
  // All ones is also the legal value 18446744073709551615, so only a pending error marks failure.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) conversion_failed(name);
  return v;
}

std::int64_t arg_i64_named(PyObject* o, const char* name) {
  Ref i = Ref::steal(PyNumber_Index(o));
  if (!i) conversion_failed(name);
  const long long v = PyLong_AsLongLong(i.get());
  if (v == -1 && PyErr_Occurred()) conversion_failed(name);
  return v;
}

std::string_view arg_str_worded(PyObject* o, const char* name) {
  return arg_str(o, name, "str", NoneReason::NotInstance);
}

}  // namespace qvx::py
