#include "runtime/detail/compact_text.hpp"

#include <new>

namespace qvx::runtime::detail {

void CompactText::init(std::string_view s) {
  std::memset(raw_, 0, sizeof raw_);
  if (s.size() <= kInlineCapacity) {
    if (!s.empty()) std::memcpy(raw_, s.data(), s.size());
    raw_[15] = static_cast<unsigned char>(kInlineBit | s.size());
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
