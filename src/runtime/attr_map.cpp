#include "runtime/attr_map.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::runtime {

// A block: a count of the bodies carved from it that are still alive (plus one while it is the
// arena's current block), then the bodies. 64 KiB holds over a thousand one-entry bodies and stays
// below the allocator's own mapping threshold, so that freed blocks are reused like other memory.
struct AttrBodyArena::Block {
  static constexpr std::size_t kBytes = std::size_t{1} << 16;
  static constexpr std::size_t kStart = 16;
  std::atomic<std::uint32_t> live{1};

  static Block* make() { return new (::operator new(kBytes)) Block(); }
  char* bytes() noexcept { return reinterpret_cast<char*>(this); }
  // Bodies of one block may be freed from several threads (copies share them across stores).
  static void release(Block* b) noexcept {
    if (b->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      b->~Block();
      ::operator delete(b);
    }
  }
};

// A body is one heap block: a 24-byte header followed by the entries, so a map of one entry costs a
// single 64-byte allocation (a graph with a weight per edge holds one such map per edge). Maps of
// kIndexThreshold entries or more also own an index: an open-addressing table of entry positions
// (linear probing, at most half full) in a block of its own; keys are compared against the entries
// themselves, so the index holds no key copies.
//
// Copies share one body until either side changes it (copy on write): copying a store copies its
// maps by a count increment. The count is atomic since stores are copied under shared access from
// many threads; a body is changed in place only while its map is its one holder, and holders of
// one map's body exclude each other's writes through the store they live in. A body whose count
// reached kMaxHolders is copied instead of shared, so the 32-bit count never wraps.
struct AttrMap::Body {
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kMaxHolders = std::uint32_t{1} << 31;
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 30;

  std::atomic<std::uint32_t> holders{1};
  std::uint32_t size = 0;
  std::uint32_t capacity : 31 = 0;
  // Set whenever a key with the reserved prefix goes in (so never clear while one is held);
  // cleared again only where the entries are looked through anyway.
  std::uint32_t reserved_key : 1 = 0;
  std::uint32_t index_size = 0;  // buckets of `index`; 0: no index
  // A body carved from an arena never holds an index (it has room for fewer entries than need
  // one, and moves to the heap to grow): the field then names its block. A heap body without an
  // index holds null here.
  union {
    std::uint32_t* index = nullptr;
    AttrBodyArena::Block* block;
  };

  bool in_arena() const noexcept { return index_size == 0 && block != nullptr; }

  Entry* entries() noexcept { return reinterpret_cast<Entry*>(this + 1); }
  const Entry* entries() const noexcept { return reinterpret_cast<const Entry*>(this + 1); }
  Entry& at(std::size_t i) noexcept { return entries()[i]; }
  const Entry& at(std::size_t i) const noexcept { return entries()[i]; }

  // A body with room for `capacity` entries and none stored.
  static Body* make(std::size_t capacity) {
    if (capacity == 0 || capacity > kMaxEntries) qvx::internal_failure("capacity overflow");
    void* raw = ::operator new(sizeof(Body) + capacity * sizeof(Entry));
    Body* b = new (raw) Body();
    b->capacity = static_cast<std::uint32_t>(capacity);
    return b;
  }
  static void check_layout() noexcept {
    static_assert(sizeof(Body) == 24 && alignof(Body) >= alignof(Entry), "entries follow a 24-byte header");
  }
  // A body with the entries (and index) of `o`, holding one.
  static Body* copy_of(const Body& o) {
    Body* b = make(o.size == 0 ? 1 : o.size);
    b->reserved_key = o.reserved_key;
    try {
      for (; b->size < o.size; ++b->size) new (&b->at(b->size)) Entry(o.at(b->size));
      b->rebuild_index();
    } catch (...) {
      destroy(b);
      throw;
    }
    return b;
  }
  static void destroy(Body* b) noexcept {
    for (std::uint32_t i = 0; i < b->size; ++i) b->at(i).~Entry();
    b->drop_index();
    AttrBodyArena::Block* block = b->in_arena() ? b->block : nullptr;
    b->~Body();
    if (block != nullptr)
      AttrBodyArena::Block::release(block);
    else
      ::operator delete(b);
  }
  // `b` with room for at least `need` entries: itself, or a larger body the entries moved into (the
  // old one freed).
  static Body* with_room(Body* b, std::size_t need) {
    if (need <= b->capacity) return b;
    std::size_t cap = b->capacity;
    while (cap < need) cap = cap < 4 ? cap + 1 : cap * 2;
    Body* grown = make(cap);
    for (std::uint32_t i = 0; i < b->size; ++i) {
      new (&grown->at(i)) Entry(std::move(b->at(i)));
      b->at(i).~Entry();
    }
    grown->size = b->size;
    grown->reserved_key = b->reserved_key;
    b->size = 0;
    if (b->index_size != 0) {
      grown->index = std::exchange(b->index, nullptr);
      grown->index_size = std::exchange(b->index_size, 0);
    }
    destroy(b);
    return grown;
  }

  // Sets reserved_key from the entries held.
  void recheck_reserved_key() noexcept {
    bool any = false;
    for (std::uint32_t i = 0; i < size && !any; ++i) any = is_reserved_key(at(i).key());
    reserved_key = any ? 1 : 0;
  }

  static std::size_t hash_of(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

  std::optional<std::size_t> find(std::string_view key) const {
    if (index_size == 0) {
      for (std::size_t i = 0; i < size; ++i) {
        std::string_view k = at(i).key();
        if (k.size() == key.size() && k == key) return i;
      }
      return std::nullopt;
    }
    const std::size_t mask = index_size - 1;
    for (std::size_t b = hash_of(key) & mask;; b = (b + 1) & mask) {
      std::uint32_t pos = index[b];
      if (pos == kEmpty) return std::nullopt;
      if (pos >= size) qvx::internal_failure("index out of bounds");
      std::string_view k = at(pos).key();
      if (k.size() == key.size() && k == key) return pos;
    }
  }

  void index_position(std::uint32_t pos) {
    const std::size_t mask = index_size - 1;
    std::size_t b = hash_of(at(pos).key()) & mask;
    while (index[b] != kEmpty) b = (b + 1) & mask;
    index[b] = pos;
  }

  // Leaves an arena body's block as it is (it has no index).
  void drop_index() noexcept {
    if (index_size == 0) return;
    delete[] index;
    index = nullptr;
    index_size = 0;
  }

  void build_index(std::size_t min_entries) {
    if (in_arena()) qvx::internal_failure("an arena body holds no index");
    std::size_t cap = 32;
    while (cap < 2 * min_entries) cap *= 2;
    std::uint32_t* fresh = new std::uint32_t[cap];
    std::fill(fresh, fresh + cap, kEmpty);
    drop_index();
    index = fresh;
    index_size = static_cast<std::uint32_t>(cap);
    for (std::uint32_t i = 0; i < size; ++i) index_position(i);
  }

  void rebuild_index() {
    if (size < kIndexThreshold) {
      drop_index();
    } else {
      build_index(size);
    }
  }
};

static_assert(sizeof(AttrMap::Entry) % alignof(AttrMap::Entry) == 0);

AttrBodyArena::~AttrBodyArena() {
  if (block_ != nullptr) Block::release(block_);
}

void* AttrBodyArena::carve(std::size_t bytes, Block*& block) {
  static_assert(sizeof(Block) <= Block::kStart && alignof(AttrMap::Entry) <= 8);
  bytes = (bytes + 7) & ~std::size_t{7};
  if (block_ == nullptr || used_ + bytes > Block::kBytes) {
    Block* fresh = Block::make();
    if (block_ != nullptr) Block::release(block_);
    block_ = fresh;
    used_ = Block::kStart;
  }
  void* at = block_->bytes() + used_;
  used_ += bytes;
  block_->live.fetch_add(1, std::memory_order_relaxed);
  block = block_;
  return at;
}

void AttrMap::reserve_in(AttrBodyArena& arena, std::size_t n) {
  if (body_ != nullptr || n == 0 || n >= kIndexThreshold) return;
  AttrBodyArena::Block* block = nullptr;
  void* raw = arena.carve(sizeof(Body) + n * sizeof(Entry), block);
  Body* b = new (raw) Body();
  b->capacity = static_cast<std::uint32_t>(n);
  b->block = block;
  body_ = b;
}

void AttrMap::assign_distinct(const detail::CompactText* keys, CgseValue* values, std::size_t n, AttrBodyArena* arena) {
  if (body_ != nullptr) release();
  if (n == 0) return;
  Body* b = nullptr;
  if (arena != nullptr && n < kIndexThreshold) {
    AttrBodyArena::Block* block = nullptr;
    b = new (arena->carve(sizeof(Body) + n * sizeof(Entry), block)) Body();
    b->capacity = static_cast<std::uint32_t>(n);
    b->block = block;
  } else {
    b = Body::make(n);
  }
  try {
    for (; b->size < n; ++b->size) {
      new (&b->at(b->size)) Entry(detail::CompactText(keys[b->size]), std::move(values[b->size]));
      if (is_reserved_key(b->at(b->size).key())) b->reserved_key = 1;
    }
    if (n >= kIndexThreshold) b->build_index(n);
  } catch (...) {
    Body::destroy(b);
    throw;
  }
  body_ = b;
}

void AttrMap::take_hold_of(const AttrMap& o) {
  if (body_->holders.fetch_add(1, std::memory_order_relaxed) < Body::kMaxHolders) return;
  body_->holders.fetch_sub(1, std::memory_order_relaxed);
  body_ = Body::copy_of(*o.body_);
}

void AttrMap::copy_twice_into(AttrMap& a, AttrMap& b) const {
  // Both holds fit when the first leaves room for the second (take_hold_of admits each alone).
  if (body_ != nullptr && body_->holders.fetch_add(2, std::memory_order_relaxed) < Body::kMaxHolders - 1) {
    AttrMap held_a, held_b;
    held_a.body_ = body_;
    held_b.body_ = body_;
    a = std::move(held_a);
    b = std::move(held_b);
    return;
  }
  if (body_ != nullptr) body_->holders.fetch_sub(2, std::memory_order_relaxed);
  a = *this;
  b = a;
}

AttrMap& AttrMap::operator=(const AttrMap& o) {
  if (this != &o) {
    AttrMap tmp(o);
    std::swap(body_, tmp.body_);
  }
  return *this;
}

void AttrMap::release() noexcept {
  if (!body_) return;
  // A sole holder needs no atomic step: nobody else can take a hold through this map meanwhile.
  if (body_->holders.load(std::memory_order_acquire) == 1 || body_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
    Body::destroy(body_);
  body_ = nullptr;
}

void AttrMap::detach() {
  if (!body_ || body_->holders.load(std::memory_order_acquire) == 1) return;
  Body* own = Body::copy_of(*body_);
  release();
  body_ = own;
}

std::size_t AttrMap::size() const noexcept { return body_ ? body_->size : 0; }
const AttrMap::Entry* AttrMap::begin() const noexcept { return body_ ? body_->entries() : nullptr; }
bool AttrMap::has_index() const noexcept { return body_ && body_->index_size != 0; }
bool AttrMap::has_reserved_key() const noexcept {
  if (!body_ || body_->reserved_key == 0) return false;
  for (std::uint32_t i = 0; i < body_->size; ++i)
    if (is_reserved_key(body_->at(i).key())) return true;
  return false;
}
void AttrMap::prefetch_entries() const noexcept {
  // The entries follow the header in the body's block.
  if (body_) detail::prefetch_line(body_->entries());
}

std::optional<std::size_t> AttrMap::get_index_of(std::string_view key) const {
  if (!body_) return std::nullopt;
  return body_->find(key);
}

const CgseValue* AttrMap::get(std::string_view key) const {
  auto pos = get_index_of(key);
  return pos ? &body_->at(*pos).value_ : nullptr;
}

CgseValue* AttrMap::get_mut(std::string_view key) {
  auto pos = get_index_of(key);
  if (!pos) return nullptr;
  detach();
  return pos ? &body_->at(*pos).value_ : nullptr;
}

std::optional<CgseValue> AttrMap::insert(std::string_view key, CgseValue value) {
  detach();
  // An empty body (a cleared map, or one given room ahead) holds nothing to find.
  if (body_ && body_->size != 0) {
    if (auto pos = body_->find(key)) {
      std::optional<CgseValue> old(std::move(body_->at(*pos).value_));
      body_->at(*pos).value_ = std::move(value);
      return old;
    }
  }
  return insert_key(detail::CompactText(key), std::move(value));
}

std::optional<CgseValue> AttrMap::insert_key(detail::CompactText&& key, CgseValue&& value) {
  detach();
  if (!body_) {
    body_ = Body::make(1);
  } else if (body_->size != 0) {
    if (auto pos = body_->find(key.view())) {
      std::optional<CgseValue> old(std::move(body_->at(*pos).value_));
      body_->at(*pos).value_ = std::move(value);
      return old;
    }
  }
  if (body_->size >= Body::kMaxEntries) qvx::internal_failure("capacity overflow");
  body_ = Body::with_room(body_, std::size_t{body_->size} + 1);
  Body& b = *body_;
  new (&b.at(b.size)) Entry(std::move(key), std::move(value));
  if (is_reserved_key(b.at(b.size).key())) b.reserved_key = 1;
  ++b.size;
  if (b.index_size != 0) {
    if (std::size_t{b.size} * 2 > b.index_size) {
      b.build_index(b.size);
    } else {
      b.index_position(b.size - 1);
    }
  } else if (b.size >= kIndexThreshold) {
    b.build_index(b.size);
  }
  return std::nullopt;
}

std::optional<CgseValue> AttrMap::shift_remove(std::string_view key) {
  if (!body_) return std::nullopt;
  auto pos = body_->find(key);
  if (!pos) return std::nullopt;
  detach();
  Body& b = *body_;
  std::optional<CgseValue> out(std::move(b.at(*pos).value_));
  const bool had_index = b.index_size != 0;
  for (std::size_t i = *pos; i + 1 < b.size; ++i) b.at(i) = std::move(b.at(i + 1));
  b.at(b.size - 1).~Entry();
  --b.size;
  if (b.reserved_key != 0) b.recheck_reserved_key();
  if (had_index) b.rebuild_index();
  return out;
}

void AttrMap::clear() noexcept {
  if (!body_) return;
  if (body_->holders.load(std::memory_order_acquire) != 1) {
    release();
    return;
  }
  Body& b = *body_;
  while (b.size > 0) b.at(--b.size).~Entry();
  b.reserved_key = 0;
  b.drop_index();
}

namespace {

// Whether copying `v` can ask for memory: a text too long to live inline, or a nested map.
bool copy_may_allocate(const CgseValue& v) noexcept {
  if (v.is_string()) return v.as_string().size() > detail::CompactText::kInlineCapacity;
  return v.is_map();
}

}  // namespace

void AttrMap::extend(AttrMap&& other) {
  if (!other.body_) return;
  // The number of entries after the merge (an upper bound when the room is there anyway).
  auto merged_size = [this](const Body& src) {
    const std::size_t most = std::size_t{body_->size} + src.size;
    if (most <= body_->capacity && (most < kIndexThreshold || (body_->index_size != 0 && most * 2 <= body_->index_size)))
      return most;
    std::size_t n = body_->size;
    for (std::uint32_t i = 0; i < src.size; ++i)
      if (!body_->find(src.at(i).key())) ++n;
    return n;
  };
  // With the body this map's own (detach() first, so the capacity read is its own): the room the
  // inserts would grow to one by one, and the index they would build on the way.
  auto make_room = [this](std::size_t n) {
    if (n <= body_->size) return;
    if (n > Body::kMaxEntries) qvx::internal_failure("capacity overflow");
    body_ = Body::with_room(body_, n);
    if (n >= kIndexThreshold && (body_->index_size == 0 || n * 2 > body_->index_size)) body_->build_index(n);
  };
  // Whatever memory the merge needs is asked for before its first entry goes in, so a merge that
  // runs out of memory leaves the map as it was.
  if (body_ && other.body_->holders.load(std::memory_order_acquire) != 1) {
    const Body& src = *other.body_;
    bool overwrites_allocate = false;
    for (std::uint32_t i = 0; i < src.size && !overwrites_allocate; ++i)
      overwrites_allocate = copy_may_allocate(src.at(i).value()) && body_->find(src.at(i).key());
    if (!overwrites_allocate) {
      // Entries of a shared body are copied in one by one (copying the whole body first to take its
      // entries over cost an allocation and a free more): the new keys appended into room made
      // first, taken back if a copy runs short, then the values of the present keys (copies that
      // need no memory).
      detach();
      make_room(merged_size(src));
      Body& b = *body_;
      const std::uint32_t was = b.size;
      try {
        for (std::uint32_t i = 0; i < src.size; ++i)
          if (!b.find(src.at(i).key())) insert_key(detail::CompactText(src.at(i).key()), CgseValue(src.at(i).value()));
      } catch (...) {
        while (b.size > was) b.at(--b.size).~Entry();
        b.recheck_reserved_key();
        if (b.size < kIndexThreshold) {
          b.drop_index();
        } else if (b.index_size != 0) {
          std::fill(b.index, b.index + b.index_size, Body::kEmpty);
          for (std::uint32_t i = 0; i < b.size; ++i) b.index_position(i);
        }
        throw;
      }
      for (std::uint32_t i = 0; i < src.size; ++i)
        if (auto pos = b.find(src.at(i).key()); pos && *pos < was) b.at(*pos).value_ = src.at(i).value();
      other.release();
      return;
    }
  }
  other.detach();  // the entries are taken over below: they must be other's own
  if (!body_) {
    // Nothing to merge into: taking the entries over is the same as inserting them in order.
    other.body_->rebuild_index();
    body_ = std::exchange(other.body_, nullptr);
    return;
  }
  detach();
  make_room(merged_size(*other.body_));
  Body* src = std::exchange(other.body_, nullptr);
  src->drop_index();
  // With the room made, the moves below allocate nothing.
  try {
    for (std::uint32_t i = 0; i < src->size; ++i) insert_key(std::move(src->at(i).key_), std::move(src->at(i).value_));
  } catch (...) {
    Body::destroy(src);
    throw;
  }
  Body::destroy(src);
}

void AttrMap::rebuild_index() {
  if (!body_) return;
  detach();
  body_->rebuild_index();
}

bool attr_map_differs_at(const AttrMap& map, std::string_view key, const CgseValue& value) {
  const CgseValue* stored = map.get(key);
  return stored == nullptr || !(*stored == value);
}

bool operator==(const AttrMap& a, const AttrMap& b) {
  if (a.size() != b.size()) return false;
  for (const AttrMap::Entry& e : a) {
    if (attr_map_differs_at(b, e.key(), e.value())) return false;
  }
  return true;
}

}  // namespace qvx::runtime
