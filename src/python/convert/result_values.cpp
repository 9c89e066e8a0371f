/*
 * Builds Python lists and tuples from native integers, extends path lists and checks the text of
 * the `arm` argument. The integer containers are created at full length and then filled slot by
 * slot. The text side decodes UTF-8 one code point at a time, so that a rejected `arm` can be
 * quoted in the error message even when it holds control characters or malformed bytes.
 */
#include "python/convert/result_values.hpp"

#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

PyObject* new_int(std::uint64_t value) {
  return py::made_or_panic(PyLong_FromUnsignedLongLong(value), "an int").release();
}

// Decodes one code point at text[i], advancing i. A byte that starts no valid sequence counts as
// U+FFFD on its own.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so neither
  // gets a length.
  if (b0 >= 0xC2 && b0 <= 0xDF)
    len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    len = 3;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    len = 4;
  if (len == 0 || i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Only the lead byte is consumed, so the bytes after it are examined afresh: the surrogate
    // form ED A0 80 yields U+FFFD three times.
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

}  // namespace

namespace detail {

py::Ref new_int_list(std::size_t n) { return py::made_or_panic(PyList_New(static_cast<Py_ssize_t>(n)), "a list"); }

// PyList_SET_ITEM takes over the new int and does not release an earlier item, so each slot must
// be filled just once.
void set_int_item(PyObject* list, std::size_t i, std::uint64_t value) {
  PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), new_int(value));
}

}  // namespace detail

py::Ref concat_path_list(PyObject* scratch, PyObject* prefix, py::Ref node) {
  // PyList_SetItem takes the reference over even when it fails.
  if (PyList_SetItem(scratch, 0, node.release()) < 0) py::throw_already_set();
  // With prefix [1, 2] and node 3, scratch is now [3] and the result [1, 2, 3]. Scratch goes on
  // holding the node until the next call replaces it.
  py::Ref out = py::checked(PySequence_Concat(prefix, scratch));
  if (!PyList_Check(out.get())) py::raise_type_error(py::cannot_convert(out.get(), "PyList"));
  return out;
}

py::Ref batch_edge_keys_to_pylist(std::span<const std::uint64_t> keys) {
  py::Ref list = detail::new_int_list(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) detail::set_int_item(list.get(), i, keys[i]);
  return list;
}

py::Ref u64_vec_to_pytuple(std::vector<std::uint64_t>&& words) {
  std::vector<std::uint64_t> owned = std::move(words);
  py::Ref out = py::made_or_panic(PyTuple_New(static_cast<Py_ssize_t>(owned.size())), "a tuple");
  PyObject* tuple = out.get();
  for (std::size_t i = 0; i < owned.size(); ++i) PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), new_int(owned[i]));
  return out;
}

std::string quoted_escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    // Each `continue` below resumes the while loop; only characters without a short escape reach
    // the code after the switch.
    switch (c) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    // Tells a malformed byte, which advances i by one, from a genuine U+FFFD in the text, which
    // takes three bytes. The malformed byte is written as a valid replacement character so that
    // the output stays UTF-8.
    if (c == 0xFFFD && i == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      out += "\xEF\xBF\xBD";
    } else if (Py_UNICODE_ISPRINTABLE(static_cast<Py_UCS4>(c))) {
      out.append(text.substr(start, i - start));
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      char digits[8];
      int n = 0;
      for (char32_t v = c; n == 0 || v != 0; v >>= 4) digits[n++] = kHex[v & 0xF];
      out += "\\u{";
      while (n > 0) out.push_back(digits[--n]);
      out.push_back('}');
    }
  }
  out.push_back('"');
  return out;
}

qvx::algo::ParallelArm parse_parallel_mode(std::string_view text) {
  if (auto arm = qvx::algo::parallel_arm_from_text(text)) return *arm;
  qvx::value_error("unknown arm " + quoted_escaped_text(text) + "; expected auto|persource|chunked");
}

}  // namespace qvx::python
