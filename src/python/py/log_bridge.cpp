/*
 * Connects the native log sink to Python's logging module. install_log_bridge has to run first: it
 * fetches getLogger, creates the logger map and then publishes the sink. From then on sink_enabled
 * and sink_write take the interpreter lock themselves and find their logger through logger_for,
 * which keeps one entry per target. Python errors raised by logging are cleared, not passed to the
 * native caller.
 */
#include "python/py/log_bridge.hpp"

#include <Python.h>

#include <map>
#include <string>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/traverse.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::py {

namespace {

using qvx::runtime::LogLevel;

PyObject* g_get_logger = nullptr;  // logging.getLogger, held for the process

// Both pointers are strong references held for the process, so an entry can be copied into the map
// as it is.
struct LoggerEntry {
  PyObject* logger = nullptr;
  PyObject* level_cache = nullptr;  // the logger's own per-level answer cache, cleared by setLevel
};
// Touched only with the interpreter lock held.
std::map<std::string, LoggerEntry, std::less<>>* g_loggers = nullptr;

long python_level(LogLevel l) {
  switch (l) {
    case LogLevel::Error: return 40;
    case LogLevel::Warn: return 30;
    case LogLevel::Info: return 20;
    case LogLevel::Debug: return 10;
    // logging has no trace level; 5 sorts below its DEBUG (10), so a logger set to DEBUG drops
    // these records.
    case LogLevel::Trace: return 5;
  }
  return 10;
}

// Returns null with a Python exception pending when the logger cannot be had; callers clear it.
// The returned pointer stays valid, since a std::map does not move its nodes on insertion.
LoggerEntry* logger_for(std::string_view target) {
  auto it = g_loggers->find(target);
  if (it != g_loggers->end()) return &it->second;
  std::string name;
  for (std::size_t i = 0; i < target.size(); ++i) {
    // Only a pair of colons becomes a dot: "a::b" gives "a.b", while "a:b" keeps its colon.
    if (target[i] == ':' && i + 1 < target.size() && target[i + 1] == ':') {
      name.push_back('.');
      ++i;
    } else {
      name.push_back(target[i]);
    }
  }
  PyObject* logger = PyObject_CallFunction(g_get_logger, "s", name.c_str());
  if (logger == nullptr) return nullptr;
  LoggerEntry e;
  e.logger = logger;
  // The attribute is private to logging, so a logger without it, or with something other than a
  // dict there, is accepted and asked through isEnabledFor each time.
  PyObject* cache = PyObject_GetAttrString(logger, "_cache");
  if (cache != nullptr && PyDict_Check(cache)) {
    e.level_cache = cache;
  } else {
    Py_XDECREF(cache);
    PyErr_Clear();
  }
  return &g_loggers->emplace(std::string(target), e).first->second;
}

bool enabled_locked(LogLevel level, std::string_view target) {
  LoggerEntry* e = logger_for(target);
  if (e == nullptr) {
    PyErr_Clear();
    return false;
  }
  Ref lv = Ref::steal(PyLong_FromLong(python_level(level)));
  if (!lv) {
    PyErr_Clear();
    return false;
  }
  if (e->level_cache != nullptr) {
    // A hit answers without running Python code; the reference is borrowed. A miss falls through
    // to isEnabledFor, which fills this same dict for the next query.
    if (PyObject* hit = PyDict_GetItemWithError(e->level_cache, lv.get())) return PyObject_IsTrue(hit) == 1;
    PyErr_Clear();
  }
  Ref r = Ref::steal(PyObject_CallMethod(e->logger, "isEnabledFor", "O", lv.get()));
  if (!r) {
    PyErr_Clear();
    return false;
  }
  return PyObject_IsTrue(r.get()) == 1;
}

bool sink_enabled(LogLevel level, std::string_view target) {
  // The logging module is Python code: nothing is logged from inside a collector traversal.
  if (inside_collector_traversal()) return false;
  // Works whether or not this thread already holds the lock; the matching release puts the earlier
  // state back.
  PyGILState_STATE g = PyGILState_Ensure();
  bool on = enabled_locked(level, target);
  PyGILState_Release(g);
  return on;
}

void sink_write(LogLevel level, std::string_view target, std::string_view message) {
  if (inside_collector_traversal()) return;
  PyGILState_STATE g = PyGILState_Ensure();
  // Keep an exception of the caller's intact across the logging call.
  PyObject *t, *v, *tb;
  PyErr_Fetch(&t, &v, &tb);
  if (LoggerEntry* e = logger_for(target)) {
    // The view need not end in NUL, hence the explicit length. The message goes in as the format
    // string without arguments, so logging leaves percent signs in it alone.
    PyObject* r = PyObject_CallMethod(e->logger, "log", "ls#", python_level(level), message.data(),
                                      static_cast<Py_ssize_t>(message.size()));
    Py_XDECREF(r);
  }
  // Whatever logging raised goes first; the restore then hands the three fetched references back
  // to the thread state.
  PyErr_Clear();
  PyErr_Restore(t, v, tb);
  PyGILState_Release(g);
}

const qvx::runtime::LogSink kSink{&sink_enabled, &sink_write};

}  // namespace

void install_log_bridge() {
  if (qvx::runtime::log_sink() != nullptr) qvx::internal_failure("a logging bridge is already installed in this process");
  Ref logging = Ref::steal(PyImport_ImportModule("logging"));
  Ref get_logger = logging ? Ref::steal(PyObject_GetAttrString(logging.get(), "getLogger")) : Ref();
  if (!get_logger) {
    std::string text = take_error_text();
    qvx::internal_failure("Failed to initialize python logging: " + text);
  }
  // Both globals must be set before the sink is installed, because a record may arrive as soon as
  // it is.
  g_get_logger = get_logger.release();
  g_loggers = new std::map<std::string, LoggerEntry, std::less<>>();
  if (!qvx::runtime::install_log_sink(&kSink))
    qvx::internal_failure("a logging bridge is already installed in this process");
}

}  // namespace qvx::py
