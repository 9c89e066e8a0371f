#include "runtime/evidence_terms.hpp"

#include <limits>
#include <stdexcept>

namespace qvx::runtime {

namespace {
constexpr std::size_t kMaxTerms = std::numeric_limits<std::uint32_t>::max();
}  // namespace

void EvidenceTerms::append_copies(const EvidenceTerm* first, std::size_t n) {
  reserve(size_ + n);
  for (std::size_t i = 0; i < n; ++i) {
    ::new (static_cast<void*>(data_ + size_)) EvidenceTerm(first[i]);
    ++size_;
  }
}

// Moves the terms into a heap buffer of exactly n; the terms' moves cannot throw, so a failed
// allocation leaves everything as it was.
void EvidenceTerms::reallocate(std::size_t n) {
  if (n > kMaxTerms) throw std::length_error("EvidenceTerms: too many terms");
  auto* fresh = static_cast<EvidenceTerm*>(::operator new(n * sizeof(EvidenceTerm)));
  for (std::uint32_t i = 0; i < size_; ++i) {
    ::new (static_cast<void*>(fresh + i)) EvidenceTerm(std::move(data_[i]));
    data_[i].~EvidenceTerm();
  }
  if (spilled()) free_buffer();
  data_ = fresh;
  capacity_ = static_cast<std::uint32_t>(n);
}

EvidenceTerm& EvidenceTerms::grow_and_append(EvidenceTerm&& t) {
  reallocate(2 * static_cast<std::size_t>(capacity_));
  EvidenceTerm* slot = ::new (static_cast<void*>(data_ + size_)) EvidenceTerm(std::move(t));
  ++size_;
  return *slot;
}

void EvidenceTerms::free_buffer() noexcept { ::operator delete(static_cast<void*>(data_)); }

}  // namespace qvx::runtime
