#pragma once
// The text type of decision records: either a fixed text of the program, referenced without copying
// (so recording a decision allocates nothing for it), or a string the record owns (texts read back
// from a serialised policy or handed in from Python). Copying copies only what is owned.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace qvx::runtime {

class RecordText {
 public:
  RecordText() noexcept = default;
  // `s` must stay valid for the life of the process (a literal or a static table entry).
  static RecordText fixed(std::string_view s) noexcept { return RecordText(s.data(), s.size(), false); }
  static RecordText owned(std::string_view s) {
    if (s.empty()) return RecordText();
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    return RecordText(p, s.size(), true);
  }

  // An owned text of `n` characters, to be written by overwrite: a text whose room is made before
  // its contents are known, so writing them cannot run out of memory.
  static RecordText owned_room(std::size_t n) {
    if (n == 0) return RecordText();
    char* p = new char[n];
    std::memset(p, '0', n);
    return RecordText(p, n, true);
  }
  // Writes `s` over an owned text at least as long (the buffer stays the text's own); false, and
  // nothing written, for any other text.
  bool overwrite(std::string_view s) noexcept {
    if (!is_owned() || s.size() > (bits_ & kSizeMask) || s.empty()) return false;
    std::memcpy(const_cast<char*>(data_), s.data(), s.size());
    bits_ = s.size() | kOwnedBit;
    return true;
  }

  RecordText(const RecordText& o) : data_(o.data_), bits_(o.bits_ & kSizeMask) {
    if (o.is_owned()) *this = owned(o.view());
  }
  RecordText(RecordText&& o) noexcept : data_(std::exchange(o.data_, "")), bits_(std::exchange(o.bits_, 0)) {}
  RecordText& operator=(RecordText o) noexcept {
    std::swap(data_, o.data_);
    std::swap(bits_, o.bits_);
    return *this;
  }
  ~RecordText() {
    if (is_owned()) delete[] data_;
  }

  std::string_view view() const noexcept { return {data_, bits_ & kSizeMask}; }
  bool is_owned() const noexcept { return (bits_ & kOwnedBit) != 0; }
  friend bool operator==(const RecordText& a, const RecordText& b) noexcept { return a.view() == b.view(); }

 private:
  // No object is larger than PTRDIFF_MAX bytes, so a size never reaches the top bit.
  static constexpr std::size_t kOwnedBit = ~(~std::size_t{0} >> 1);
  static constexpr std::size_t kSizeMask = ~kOwnedBit;

  RecordText(const char* d, std::size_t n, bool own) noexcept : data_(d), bits_(n | (own ? kOwnedBit : 0)) {}

  const char* data_ = "";
  std::size_t bits_ = 0;  // the size, and the owned flag in the top bit
};

static_assert(sizeof(RecordText) == 2 * sizeof(void*), "an evidence term holds two texts inline");

}  // namespace qvx::runtime
