#pragma once
// One evidence term of a decision record, and the terms of one record. No mutation records more than
// four terms, so four live inside the record and recording a decision allocates nothing for its
// evidence; a longer list moves to the heap. The interface is the part of std::vector the records use.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

#include "runtime/record_text.hpp"

namespace qvx::runtime {

struct EvidenceTerm {
  RecordText signal;
  RecordText observed_value;
  double log_likelihood_ratio = 0.0;

  friend bool operator==(const EvidenceTerm&, const EvidenceTerm&) = default;
};

class EvidenceTerms {
 public:
  static constexpr std::size_t kInlineCapacity = 4;

  using value_type = EvidenceTerm;
  using size_type = std::size_t;
  using iterator = EvidenceTerm*;
  using const_iterator = const EvidenceTerm*;

  EvidenceTerms() noexcept : data_(inline_.terms) {}
  // Each constructor that copies delegates to the empty one first, so a copy that throws half-way
  // destroys what it had built.
  EvidenceTerms(std::initializer_list<EvidenceTerm> terms) : EvidenceTerms() {
    append_copies(terms.begin(), terms.size());
  }
  EvidenceTerms(const EvidenceTerms& o) : EvidenceTerms() { append_copies(o.data_, o.size_); }
  // Takes a spilled buffer over, or moves the inline terms one by one; `o` is left empty and inline.
  EvidenceTerms(EvidenceTerms&& o) noexcept : EvidenceTerms() { take(o); }
  EvidenceTerms& operator=(const EvidenceTerms& o) {
    if (this != &o) *this = EvidenceTerms(o);
    return *this;
  }
  EvidenceTerms& operator=(EvidenceTerms&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~EvidenceTerms() {
    destroy_terms();
    if (spilled()) free_buffer();
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }
  // Whether the terms live on the heap (only after growing past the inline capacity).
  bool spilled() const noexcept { return data_ != inline_.terms; }

  EvidenceTerm* data() noexcept { return data_; }
  const EvidenceTerm* data() const noexcept { return data_; }
  EvidenceTerm& operator[](std::size_t i) noexcept { return data_[i]; }
  const EvidenceTerm& operator[](std::size_t i) const noexcept { return data_[i]; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }

  void reserve(std::size_t n) {
    if (n > capacity_) reallocate(n);
  }
  void push_back(const EvidenceTerm& t) { emplace_back(t); }
  void push_back(EvidenceTerm&& t) { emplace_back(std::move(t)); }
  template <class... Args>
  EvidenceTerm& emplace_back(Args&&... args) {
    // The new term is built before a reallocation, so an argument naming one of the terms stays valid.
    if (size_ == capacity_) return grow_and_append(EvidenceTerm(std::forward<Args>(args)...));
    EvidenceTerm* t = ::new (static_cast<void*>(data_ + size_)) EvidenceTerm(std::forward<Args>(args)...);
    ++size_;
    return *t;
  }
  // Destroys the terms and keeps the capacity.
  void clear() noexcept {
    destroy_terms();
    size_ = 0;
  }

  friend bool operator==(const EvidenceTerms& a, const EvidenceTerms& b) noexcept {
    if (a.size_ != b.size_) return false;
    for (std::uint32_t i = 0; i < a.size_; ++i)
      if (!(a.data_[i] == b.data_[i])) return false;
    return true;
  }

 private:
  void destroy_terms() noexcept {
    for (std::uint32_t i = 0; i < size_; ++i) data_[i].~EvidenceTerm();
  }
  // Back to empty and inline, the heap buffer freed.
  void release() noexcept {
    destroy_terms();
    size_ = 0;
    if (spilled()) {
      free_buffer();
      data_ = inline_.terms;
      capacity_ = kInlineCapacity;
    }
  }
  // Moves o's terms into *this, which is empty and inline.
  void take(EvidenceTerms& o) noexcept {
    if (o.spilled()) {
      data_ = std::exchange(o.data_, o.inline_.terms);
      capacity_ = std::exchange(o.capacity_, static_cast<std::uint32_t>(kInlineCapacity));
    } else {
      for (std::uint32_t i = 0; i < o.size_; ++i) {
        ::new (static_cast<void*>(data_ + i)) EvidenceTerm(std::move(o.data_[i]));
        o.data_[i].~EvidenceTerm();
      }
    }
    size_ = std::exchange(o.size_, 0);
  }

  void append_copies(const EvidenceTerm* first, std::size_t n);
  void reallocate(std::size_t n);
  EvidenceTerm& grow_and_append(EvidenceTerm&& t);
  void free_buffer() noexcept;

  // Storage for the inline terms, whose lifetimes the class starts and ends itself.
  union InlineTerms {
    InlineTerms() noexcept {}
    ~InlineTerms() {}
    EvidenceTerm terms[kInlineCapacity];
  };

  EvidenceTerm* data_;  // inline_.terms, or a heap buffer of capacity_ terms
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInlineCapacity;
  InlineTerms inline_;
};

}  // namespace qvx::runtime
