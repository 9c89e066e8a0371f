/*
 * Turns a Python argument into text to parse, and carries finished text or bytes back out, trying
 * a `read` or `write` attribute first and a file path second. Reading ends in a SourceText whose
 * data lies either in a held str or in its own checked bytes; the copying reader is built on the
 * viewing one. Writing offers one string type and, on TypeError, the other. Byte output to a named
 * path goes through system calls with the lock released, so errors are kept in locals there and
 * raised once the lock is back.
 */
#include "python/readwrite/text_sources.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "readwrite/text_lines.hpp"

namespace qvx::python {

namespace {

constexpr const char* kReadResultRefused = "file-like .read() must return str or bytes";

// pathlib.Path(target)
py::Ref pathlib_path(PyObject* target) {
  py::Ref mod = py::checked(PyImport_ImportModule("pathlib"));
  py::Ref cls = py::checked(PyObject_GetAttrString(mod.get(), "Path"));
  return py::checked(PyObject_CallOneArg(cls.get(), target));
}

// getattr(o, name), or empty with the lookup's exception dropped.
py::Ref optional_attr(PyObject* o, const char* name) {
  PyObject* r = PyObject_GetAttrString(o, name);
  // Any lookup failure counts as absence, not just AttributeError. It must be cleared because the
  // C API calls that follow must not start with an exception pending.
  if (r == nullptr) PyErr_Clear();
  return py::Ref::steal(r);
}

std::string utf8_of(PyObject* s) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s, &n);
  if (p == nullptr) py::throw_already_set();
  return std::string(p, static_cast<std::size_t>(n));
}

// The bytes of a byte-string value: bytes or bytearray (subclasses too), or a sequence other than
// a str of ints 0..255; none otherwise (any error on the way dropped).
std::optional<std::string> byte_string_of(PyObject* v) {
  // Copied by explicit length, so embedded NUL bytes survive.
  if (PyBytes_Check(v)) return std::string(PyBytes_AS_STRING(v), static_cast<std::size_t>(PyBytes_GET_SIZE(v)));
  if (PyByteArray_Check(v))
    return std::string(PyByteArray_AS_STRING(v), static_cast<std::size_t>(PyByteArray_GET_SIZE(v)));
  if (PyUnicode_Check(v) || !PySequence_Check(v)) return std::nullopt;
  const Py_ssize_t n = PySequence_Size(v);
  if (n < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::string out;
  // An empty sequence skips the loop and gives an empty string, not none. [104, 105] gives "hi";
  // [104, 256] gives none, and the partial result is dropped.
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::Ref item = py::Ref::steal(PySequence_GetItem(v, i));
    if (!item || !PyLong_Check(item.get())) {
      PyErr_Clear();
      return std::nullopt;
    }
    const long b = PyLong_AsLong(item.get());
    // An int too large for a long comes back as -1 with OverflowError set, so the negative test
    // catches it too and the clear drops the exception.
    if (b < 0 || b > 255) {
      PyErr_Clear();
      return std::nullopt;
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

[[noreturn]] void raise_decode_error(const std::string& bytes, const qvx::io::Utf8Fault& f) {
  const std::string reason = "cannot decode file content: " + f.text();
  // End of the faulty range, exclusive. Without a length the range runs to the end of the input:
  // index 3 of 5 bytes gives 3 + (5 - 3) = 5, while a length of 1 gives 4.
  const std::size_t end = f.index + (f.length ? *f.length : bytes.size() - f.index);
  PyObject* e = PyUnicodeDecodeError_Create("utf-8", bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                            static_cast<Py_ssize_t>(f.index), static_cast<Py_ssize_t>(end),
                                            reason.c_str());
  if (e == nullptr) py::throw_already_set();
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e)), e);
  // PyErr_SetObject took its own reference, so ours must go before the throw leaves this function.
  Py_DECREF(e);
  py::throw_already_set();
}

// Spelled out because OSError picks a subclass itself only when built from an errno and a message,
// while raise_errno passes a single string.
PyObject* os_error_class(int err) {
  switch (err) {
    case ENOENT: return PyExc_FileNotFoundError;
    case EACCES:
    case EPERM: return PyExc_PermissionError;
    case EISDIR: return PyExc_IsADirectoryError;
    case ENOTDIR: return PyExc_NotADirectoryError;
    case EEXIST: return PyExc_FileExistsError;
    case EINTR: return PyExc_InterruptedError;
    case EAGAIN: return PyExc_BlockingIOError;
    case EPIPE: return PyExc_BrokenPipeError;
    case ECONNREFUSED: return PyExc_ConnectionRefusedError;
    case ECONNRESET: return PyExc_ConnectionResetError;
    case ECONNABORTED: return PyExc_ConnectionAbortedError;
    case ETIMEDOUT: return PyExc_TimeoutError;
    case ENOMEM: return PyExc_MemoryError;
    default: return PyExc_OSError;
  }
}

[[noreturn]] void raise_errno(int err) {
  char buf[256];
  const char* desc = strerror_r(err, buf, sizeof buf);  // GNU form: may return a static text
  py::raise(os_error_class(err), std::string(desc) + " (os error " + std::to_string(err) + ")");
}

// Calls `write(first)`; on TypeError once more with `second()`. Other exceptions propagate.
template <class Second>
void write_with_retry(PyObject* write, PyObject* first, Second&& second) {
  py::Ref r = py::Ref::steal(PyObject_CallOneArg(write, first));
  if (r) return;
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
  // Cleared first, since `second` creates Python objects.
  PyErr_Clear();
  py::Ref again = second();
  py::checked(PyObject_CallOneArg(write, again.get()));
}

}  // namespace

SourceText read_source_view(PyObject* source) {
  SourceText out;
  py::Ref v;
  // Remembers which branch supplied the value, because a str that cannot be encoded is reported
  // differently for each.
  const bool from_read = [&] {
    py::Ref read = optional_attr(source, "read");
    if (!read) return false;
    v = py::checked(PyObject_CallNoArgs(read.get()));
    return true;
  }();
  if (from_read) {
    if (!PyUnicode_Check(v.get())) {
      std::optional<std::string> bytes = byte_string_of(v.get());
      if (!bytes) py::raise_type_error(kReadResultRefused);
      // Checked before the move, while the error can still quote the original bytes. A str skips
      // this and goes on to the shared encoding step below.
      if (auto fault = qvx::io::check_utf8(*bytes)) raise_decode_error(*bytes, *fault);
      out.bytes = std::move(*bytes);
      return out;
    }
  } else {
    py::Ref path = pathlib_path(source);
    v = py::checked(PyObject_CallMethod(path.get(), "read_text", "s", "utf-8"));
    if (!PyUnicode_Check(v.get())) py::raise_type_error(kReadResultRefused);
  }
  // The str's own UTF-8 form (its data itself when it is ASCII), held as long as the str.
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(v.get(), &n);
  if (p == nullptr) {
    if (!from_read) py::throw_already_set();
    PyErr_Clear();  // a lone surrogate: no text, and a str is no byte string either
    py::raise_type_error(kReadResultRefused);
  }
  // Moving the reference does not move the str object, so `p` stays valid as long as `owner` holds
  // it.
  out.owner = std::move(v);
  out.view = std::string_view(p, static_cast<std::size_t>(n));
  return out;
}

std::string read_source_text(PyObject* source) {
  SourceText t = read_source_view(source);
  return t.owner ? std::string(t.view) : std::move(t.bytes);
}

void write_sink_text(PyObject* sink, std::string_view text) {
  if (py::Ref write = optional_attr(sink, "write")) {
    // This decodes UTF-8, so malformed text raises here, before the sink's `write` is called.
    py::Ref s = py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    write_with_retry(write.get(), s.get(), [&] {
      return py::checked(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    });
    return;
  }
  py::Ref path = pathlib_path(sink);
  py::Ref s = py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  py::checked(PyObject_CallMethod(path.get(), "write_text", "Os", s.get(), "utf-8"));
}

void write_sink_bytes(PyObject* sink, std::string_view data) {
  // Built up front because both the `write` branch and the pathlib fallback use it.
  py::Ref b = py::checked(PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size())));
  if (py::Ref write = optional_attr(sink, "write")) {
    write_with_retry(write.get(), b.get(), [&] {
      return py::checked(PyUnicode_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size())));
    });
    return;
  }
  if (PyUnicode_Check(sink)) {
    write_file_natively(utf8_of(sink), data);
    return;
  }
  // A failed call or a result that is no str falls through to pathlib, which then decides what to
  // make of the object.
  if (py::Ref fspath = py::Ref::steal(PyObject_CallMethod(sink, "__fspath__", nullptr))) {
    if (PyUnicode_Check(fspath.get())) {
      write_file_natively(utf8_of(fspath.get()), data);
      return;
    }
  } else {
    PyErr_Clear();
  }
  py::Ref path = pathlib_path(sink);
  py::checked(PyObject_CallMethod(path.get(), "write_bytes", "O", b.get()));
}

void write_file_natively(std::string_view name, std::string_view data) {
  // open() stops at the first NUL, so "a\0b" would write to "a". Tested while the lock is still
  // held, as raising needs it.
  if (name.find('\0') != std::string_view::npos) py::raise(PyExc_OSError, "file name contained an unexpected NUL byte");
  const std::string path(name);
  int err = 0;
  bool stalled = false;
  {
    py::ReleaseGil unlocked;
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      err = errno;
    } else {
      std::size_t done = 0;
      // A short write advances `done`: if 4 of 10 bytes went out, the next call starts at offset 4
      // with 6 left. Empty data skips the loop and leaves an empty file.
      while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
          if (errno == EINTR) continue;
          err = errno;
          break;
        }
        if (w == 0) {
          stalled = true;
          break;
        }
        done += static_cast<std::size_t>(w);
      }
      // The descriptor is closed after a failed write too, but the close error counts only when
      // nothing failed earlier.
      if (::close(fd) != 0 && err == 0 && !stalled && errno != EINTR) err = errno;
    }
  }
  if (stalled) py::raise(PyExc_OSError, "failed to write whole buffer");
  if (err != 0) raise_errno(err);
}

std::optional<std::string> read_regular_file(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string path(name);
  py::ReleaseGil unlocked;
  // Non-blocking, so that opening a FIFO without a writer returns at once; checked before reading.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    // Runs on each return below and when growing the string throws. Being declared after
    // `unlocked`, it closes the file before the lock is taken back.
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor, not the name, so the file checked is the very one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  // The size is only a hint: the loop reads until end of file, so a file that grows meanwhile is
  // still taken whole.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  return out;
}

}  // namespace qvx::python
