#include "runtime/detail/compact_text.hpp"

#include <new>

namespace qvx::runtime::detail {

void CompactText::init(std::string_view s) {
  std::memset(raw_, 0, sizeof raw_);
  if (s.size() <= kInlineCapacity) {
    // Fixed-size moves (two overlapping ones from 4 bytes on) instead of a library call per text:
    // tables of 10^6 short names make one text each.
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) {
      std::memcpy(raw_, p, 8);
      std::memcpy(raw_ + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(raw_, p, 4);
      std::memcpy(raw_ + n - 4, p + n - 4, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) raw_[i] = static_cast<unsigned char>(p[i]);
    }
    raw_[15] = static_cast<unsigned char>(kInlineBit | n);
    return;
  }
  std::uint64_t len = s.size();
  auto* block = static_cast<unsigned char*>(::operator new(sizeof len + s.size()));
  std::memcpy(block, &len, sizeof len);
  std::memcpy(block + sizeof len, s.data(), s.size());
  std::memcpy(raw_, &block, sizeof block);
  raw_[15] = kHeapTag;
}

void CompactText::copy_from(const CompactText& o) {
  if (o.tag() == kHeapTag) {
    init(o.view());
  } else {
    std::memcpy(raw_, o.raw_, sizeof raw_);
  }
}

void CompactText::release() noexcept {
  if (tag() == kHeapTag) ::operator delete(heap_block());
}

}  // namespace qvx::runtime::detail
