#pragma once
// A vector of trivially copyable values that keeps its first N entries inside the object and spills
// to the heap past them. Adjacency rows are mostly short (trees, road networks, the tail of a
// power-law graph), so most rows never allocate; a row of 32-bit slots with N = 4 is 24 bytes, the
// size of a std::vector.
//
// The interface is the part of std::vector's that the row code uses, with raw pointer iterators
// (std::span, std::sort and the range algorithms take them as they are) and the free functions
// erase / erase_if found by argument-dependent lookup. Unlike std::vector, inline entries move with
// the object: a pointer or span into a short row does not survive a move of the row (nor a
// reallocation of a vector of rows). Moves never throw and leave the source empty.
//
// A copy of many rows may put their entries in shares of a few large chunks (ChunkCarver, see
// row_chunks.hpp) instead of a heap block each: a copy of 10^5 rows otherwise spends most of its
// time in the allocator. A share holds exactly its row's entries and stays with the row until the
// row outgrows it or goes.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "classes/detail/row_chunks.hpp"

namespace qvx_classes::detail {

template <class T, std::uint32_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "entries are moved with memcpy and released without destructors");
  static_assert(N >= 1, "at least one inline entry");

 public:
  class ChunkCarver;

  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  static constexpr size_type inline_capacity = N;

  InlineVector() noexcept {}
  explicit InlineVector(size_type n) { resize(n); }
  InlineVector(size_type n, const T& v) { assign(n, v); }
  template <std::input_iterator It>
  InlineVector(It first, It last) {
    assign(first, last);
  }
  InlineVector(std::initializer_list<T> il) { assign(il.begin(), il.end()); }
  InlineVector(const InlineVector& o) { assign(o.begin(), o.end()); }
  InlineVector(InlineVector&& o) noexcept { steal(o); }
  ~InlineVector() { release(); }

  InlineVector& operator=(const InlineVector& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  InlineVector& operator=(InlineVector&& o) noexcept {
    if (this != &o) {
      release();
      steal(o);
    }
    return *this;
  }
  InlineVector& operator=(std::initializer_list<T> il) {
    assign(il.begin(), il.end());
    return *this;
  }

  void assign(size_type n, const T& v) {
    const T value = v;  // v may be one of the entries
    size_ = 0;
    reserve(n);
    std::fill_n(data(), n, value);
    size_ = static_cast<std::uint32_t>(n);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const size_type n = checked_size(static_cast<size_type>(std::distance(first, last)));
      if (n > capacity()) {
        InlineVector fresh;
        fresh.reserve(n);
        std::copy(first, last, fresh.data());
        fresh.size_ = static_cast<std::uint32_t>(n);
        *this = std::move(fresh);
      } else {
        // Within capacity the source may overlap the entries (self-assignment of a subrange).
        T* d = data();
        size_type i = 0;
        for (; first != last; ++first) d[i++] = *first;
        size_ = static_cast<std::uint32_t>(n);
      }
    } else {
      clear();
      for (; first != last; ++first) push_back(*first);
    }
  }
  void assign(std::initializer_list<T> il) { assign(il.begin(), il.end()); }

  iterator begin() noexcept { return data(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator cbegin() const noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator end() const noexcept { return data() + size_; }
  const_iterator cend() const noexcept { return data() + size_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crend() const noexcept { return rend(); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return cap_; }
  static constexpr size_type max_size() noexcept { return std::numeric_limits<std::uint32_t>::max(); }
  // Whether the entries live inside the object (no heap block).
  bool is_inline() const noexcept { return cap_ == N; }
  // Whether the entries sit in a share of a chunk (a copied row not yet outgrown).
  bool in_shared_chunk() const noexcept { return !is_inline() && heap_.chunk != nullptr; }

  T* data() noexcept { return is_inline() ? inline_ : heap_.at; }
  const T* data() const noexcept { return is_inline() ? inline_ : heap_.at; }
  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& at(size_type i) {
    if (i >= size_) throw std::out_of_range("InlineVector::at");
    return data()[i];
  }
  const T& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("InlineVector::at");
    return data()[i];
  }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size_ - 1]; }
  const T& back() const noexcept { return data()[size_ - 1]; }

  void reserve(size_type n) {
    if (n > cap_) reallocate(good_capacity(checked_size(n)));
  }
  // Back inline when the entries fit there, else a heap block of exactly the entries.
  // A share of a chunk moves inline only: it holds no more than its row's entries were.
  void shrink_to_fit() noexcept {
    if (is_inline() || size_ == cap_) return;
    if (size_ <= N) {
      const Heap old = heap_;
      std::memcpy(inline_, old.at, size_ * sizeof(T));
      release_heap(old);
      cap_ = N;
      return;
    }
    if (heap_.chunk != nullptr) return;
    if (void* p = std::realloc(heap_.at, size_ * sizeof(T))) {  // on failure the larger block stays
      heap_.at = static_cast<T*>(p);
      cap_ = size_;
    }
  }
  // Keeps the capacity, as std::vector does.
  void clear() noexcept { size_ = 0; }

  void push_back(const T& v) {
    if (size_ == cap_) {
      const T value = v;  // v may be one of the entries
      grow_for(size_ + size_type{1});
      data()[size_++] = value;
      return;
    }
    data()[size_++] = v;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  void pop_back() noexcept { --size_; }

  void resize(size_type n) { resize(n, T()); }
  void resize(size_type n, const T& v) {
    if (n <= size_) {
      size_ = static_cast<std::uint32_t>(n);
      return;
    }
    const T value = v;
    reserve_geometric(n);
    std::fill(data() + size_, data() + n, value);
    size_ = static_cast<std::uint32_t>(n);
  }

  iterator insert(const_iterator pos, const T& v) { return insert(pos, size_type{1}, v); }
  iterator insert(const_iterator pos, size_type count, const T& v) {
    const size_type at = static_cast<size_type>(pos - data());
    const T value = v;
    T* gap = open_gap(at, count);
    std::fill_n(gap, count, value);
    return gap;
  }
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const size_type at = static_cast<size_type>(pos - data());
    if constexpr (std::forward_iterator<It>) {
      // A source inside this vector is copied out first: opening the gap moves it.
      if constexpr (std::is_pointer_v<It>) {
        const T* d = data();
        if (first != last && !std::less<const T*>()(first, d) && std::less<const T*>()(first, d + size_)) {
          const InlineVector copy(first, last);
          return insert(pos, copy.begin(), copy.end());
        }
      }
      const size_type count = static_cast<size_type>(std::distance(first, last));
      T* gap = open_gap(at, count);
      std::copy(first, last, gap);
      return gap;
    } else {
      const InlineVector copy(first, last);
      return insert(data() + at, copy.begin(), copy.end());
    }
  }
  iterator insert(const_iterator pos, std::initializer_list<T> il) { return insert(pos, il.begin(), il.end()); }

  iterator erase(const_iterator pos) noexcept { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) noexcept {
    T* d = data();
    T* f = d + (first - d);
    T* l = d + (last - d);
    std::memmove(f, l, static_cast<size_type>(end() - l) * sizeof(T));
    size_ -= static_cast<std::uint32_t>(l - f);
    return f;
  }

  void swap(InlineVector& o) noexcept {
    InlineVector tmp(std::move(o));
    o = std::move(*this);
    *this = std::move(tmp);
  }
  friend void swap(InlineVector& a, InlineVector& b) noexcept { a.swap(b); }

  friend bool operator==(const InlineVector& a, const InlineVector& b) noexcept {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend auto operator<=>(const InlineVector& a, const InlineVector& b) noexcept {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

  // std::erase / std::erase_if for this type, found by argument-dependent lookup.
  template <class U>
  friend size_type erase(InlineVector& v, const U& value) {
    const T* const old_end = v.end();
    T* const kept = std::remove(v.begin(), v.end(), value);
    v.size_ = static_cast<std::uint32_t>(kept - v.data());
    return static_cast<size_type>(old_end - kept);
  }
  template <class Pred>
  friend size_type erase_if(InlineVector& v, Pred pred) {
    const T* const old_end = v.end();
    T* const kept = std::remove_if(v.begin(), v.end(), pred);
    v.size_ = static_cast<std::uint32_t>(kept - v.data());
    return static_cast<size_type>(old_end - kept);
  }

 private:
  static size_type checked_size(size_type n) {
    if (n > max_size()) throw std::length_error("InlineVector: more entries than a 32-bit size holds");
    return n;
  }
  // Capacity for at least `need` entries that also takes up the bytes the allocator rounds a block
  // up to anyway (blocks of 16k - 8 usable bytes), so a heap row starts at 10 entries, not 8.
  static size_type good_capacity(size_type need) {
    const size_type bytes = ((need * sizeof(T) + 8 + 15) & ~size_type{15}) - 8;
    return std::min<size_type>(max_size(), std::max(need, bytes / sizeof(T)));
  }
  void grow_for(size_type need) { reallocate(good_capacity(checked_size(std::max(need, size_type{2} * cap_)))); }
  void reserve_geometric(size_type need) {
    if (need > cap_) grow_for(need);
  }
  // Moves the entries to a heap block of `cap` (> size) entries.
  void reallocate(size_type cap) {
    if (cap <= N) return;  // inline already holds up to N
    if (is_inline() || heap_.chunk != nullptr) {
      void* p = std::malloc(cap * sizeof(T));
      if (p == nullptr) throw std::bad_alloc();
      std::memcpy(p, data(), size_ * sizeof(T));
      if (!is_inline()) release_heap(heap_);
      heap_ = Heap{static_cast<T*>(p), nullptr};
    } else {
      void* p = std::realloc(heap_.at, cap * sizeof(T));
      if (p == nullptr) throw std::bad_alloc();
      heap_.at = static_cast<T*>(p);
    }
    cap_ = static_cast<std::uint32_t>(cap);
  }
  // Makes room for `count` entries at index `at`, returning the first of them.
  T* open_gap(size_type at, size_type count) {
    const size_type n = checked_size(size_ + count);
    reserve_geometric(n);
    T* d = data();
    std::memmove(d + at + count, d + at, (size_ - at) * sizeof(T));
    size_ = static_cast<std::uint32_t>(n);
    return d + at;
  }
  void steal(InlineVector& o) noexcept {
    // The whole union either way: inline entries or the heap pointer.
    size_ = o.size_;
    cap_ = o.cap_;
    std::memcpy(static_cast<void*>(inline_), static_cast<const void*>(o.inline_), sizeof(inline_));
    o.size_ = 0;
    o.cap_ = N;
  }
  // Entries out of the object: a block of the row's own (chunk null) or a share of `chunk`.
  struct Heap {
    T* at;
    RowChunkHead* chunk;
  };
  static void release_heap(const Heap& h) noexcept {
    if (h.chunk != nullptr)
      release_row_chunk_share(h.chunk);
    else
      std::free(h.at);
  }
  void release() noexcept {
    if (!is_inline()) release_heap(heap_);
    size_ = 0;
    cap_ = N;
  }

  std::uint32_t size_ = 0;
  std::uint32_t cap_ = N;  // N: the entries are inline; more: they are in heap_
  union {
    Heap heap_;
    T inline_[N] = {};  // zeroed, so a move copies defined bytes
  };
  static_assert(sizeof(T) * N >= sizeof(Heap), "the inline entries cover the heap pointer and its chunk");
};

// Room for many rows' entries carved one row after another out of shared chunks: a row that fits
// inline stays inline, one too long for a chunk gets a block of its own. The carver keeps a share
// of the chunk it carves from, so that a chunk left without rows (a copy given up) goes with it.
// Small totals take blocks of their own, as rows copied one by one do: a chunk is a power of two,
// and a few rows would leave most of it unused.
template <class T, std::uint32_t N>
class InlineVector<T, N>::ChunkCarver {
 public:
  // `entries` is how many entries the rows too long to sit inline hold in all: the chunks are
  // sized by it.
  explicit ChunkCarver(std::size_t entries) noexcept
      : left_(entries), own_blocks_(entries * sizeof(T) < kChunkFromBytes) {}
  ChunkCarver(const ChunkCarver&) = delete;
  ChunkCarver& operator=(const ChunkCarver&) = delete;
  ~ChunkCarver() {
    if (head_) release_row_chunk_share(head_);
  }

  // `out` (empty and inline) gets room for exactly n entries and size n; the caller writes them
  // all through the pointer returned. Throws std::bad_alloc and std::length_error.
  T* place(InlineVector& out, size_type n) {
    if (n <= N) {
      out.size_ = static_cast<std::uint32_t>(n);
      return out.inline_;
    }
    checked_size(n);
    constexpr std::size_t kMaxEntries = ((std::size_t{1} << kRowChunkMaxShift) - kRowChunkHeadBytes) / sizeof(T);
    left_ = left_ > n ? left_ - n : 0;
    if (own_blocks_ || n > kMaxEntries) {
      out.reserve(n);
      out.size_ = static_cast<std::uint32_t>(n);
      return out.heap_.at;
    }
    if (n > room_) open_chunk(n);
    T* at = next_;
    head_->shares.fetch_add(1, std::memory_order_relaxed);
    out.heap_ = Heap{at, head_};
    out.size_ = out.cap_ = static_cast<std::uint32_t>(n);
    next_ += n;
    room_ -= n;
    return at;
  }
  // place() and a copy of [from, from + n) written there.
  void copy(const T* from, size_type n, InlineVector& out) {
    T* at = place(out, n);
    if (n != 0) std::memcpy(static_cast<void*>(at), static_cast<const void*>(from), n * sizeof(T));
  }

 private:
  static constexpr std::size_t kChunkFromBytes = std::size_t{1} << 14;
  static_assert(alignof(T) <= kRowChunkHeadBytes);
  // A chunk sized for n entries and what is left to carve, within the chunk sizes.
  void open_chunk(std::size_t n) {
    const unsigned shift = row_chunk_shift_for(kRowChunkHeadBytes + n * sizeof(T),
                                               kRowChunkHeadBytes + (n + left_) * sizeof(T));
    RowChunkHead* head = allocate_row_chunk(shift);
    if (head_) release_row_chunk_share(head_);
    head_ = head;
    next_ = reinterpret_cast<T*>(reinterpret_cast<char*>(head) + kRowChunkHeadBytes);
    room_ = ((std::size_t{1} << shift) - kRowChunkHeadBytes) / sizeof(T);
  }

  std::size_t left_;
  bool own_blocks_;
  RowChunkHead* head_ = nullptr;
  T* next_ = nullptr;
  std::size_t room_ = 0;
};

}  // namespace qvx_classes::detail
