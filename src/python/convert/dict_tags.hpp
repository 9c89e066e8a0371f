#pragma once
// Which live attribute dicts a sync found saying exactly what their stored maps say, remembered by
// each dict's own version tag: the interpreter gives a dict a new tag on every write (set, delete,
// update, clear, pop, popitem, setdefault) and never the same tag to two dict states, so a dict
// whose tag is the one recorded holds the same keys and the same value objects as when it matched.
// Only dicts of exact scalars are recorded (the only ones a match accepts), so no value can have
// changed in place either. Entries hold for one store revision: a write to any stored map advances
// it. A stale entry (a dict moved, replaced or freed) can only miss, never match another dict.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::python {

// The version tag of dict `d`, or 0 when the interpreter offers none (the tag left the dict object
// after 3.11) or `d` is no dict: 0 is never recorded, so such dicts are always read in full.
inline std::uint64_t dict_state_tag(PyObject* d) noexcept {
#if PY_VERSION_HEX < 0x030C0000
  return PyDict_Check(d) ? reinterpret_cast<PyDictObject*>(d)->ma_version_tag : 0;
#else
  (void)d;
  return 0;
#endif
}

class VerifiedDictTags {
 public:
  // Whether the entries were recorded over the store revision `revision`.
  bool hold_at(std::uint64_t revision) const noexcept { return valid_ && revision_ == revision; }
  // Whether the dict at `i`, now tagged `tag`, is the one that matched there (and unwritten since).
  bool verified(std::size_t i, std::uint64_t tag) const noexcept {
    return tag != 0 && i < tags_.size() && tags_[i] == tag;
  }
  // Starts a pass over `n` dicts: kept entries stay when they still hold at `revision`.
  void begin(std::size_t n, std::uint64_t revision) {
    if (!hold_at(revision)) tags_.assign(n, 0);
    else tags_.resize(n, 0);
    valid_ = true;
    revision_ = revision;
  }
  void record(std::size_t i, std::uint64_t tag) noexcept {
    if (i < tags_.size()) tags_[i] = tag;
  }
  // The store moved on by writes of the pass itself, to entries not recorded.
  void restamp(std::uint64_t revision) noexcept { revision_ = revision; }
  void forget() noexcept {
    valid_ = false;
    std::vector<std::uint64_t>().swap(tags_);
  }
  const std::uint64_t* data() const noexcept { return tags_.data(); }

 private:
  std::vector<std::uint64_t> tags_;
  std::uint64_t revision_ = 0;
  bool valid_ = false;
};

}  // namespace qvx::python
