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

  RecordText(const RecordText& o) : data_(o.data_), size_(o.size_), owned_(false) {
    if (o.owned_) *this = owned(o.view());
  }
  RecordText(RecordText&& o) noexcept
      : data_(std::exchange(o.data_, "")), size_(std::exchange(o.size_, 0)), owned_(std::exchange(o.owned_, false)) {}
  RecordText& operator=(RecordText o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(owned_, o.owned_);
    return *this;
  }
  ~RecordText() {
    if (owned_) delete[] data_;
  }

  std::string_view view() const noexcept { return {data_, size_}; }
  bool is_owned() const noexcept { return owned_; }
  friend bool operator==(const RecordText& a, const RecordText& b) noexcept { return a.view() == b.view(); }

 private:
  RecordText(const char* d, std::size_t n, bool own) noexcept : data_(d), size_(n), owned_(own) {}

  const char* data_ = "";
  std::size_t size_ = 0;
  bool owned_ = false;
};

}  // namespace qvx::runtime
