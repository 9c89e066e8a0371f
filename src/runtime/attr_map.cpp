#include "runtime/attr_map.hpp"

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::runtime {

// The index is an open-addressing table of entry positions (linear probing, at most half full);
// keys are compared against the entries themselves, so the index holds no key copies.
//
// Copies share one body until either side changes it (copy on write): copying a store copies its
// maps by a count increment. The count is atomic since stores are copied under shared access from
// many threads; a body is changed in place only while its map is its one holder, and holders of
// one map's body exclude each other's writes through the store they live in.
struct AttrMap::Body {
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  std::vector<Entry> entries;
  std::vector<std::uint32_t> index;  // empty: no index
  std::atomic<std::uint64_t> holders{1};

  Body() = default;
  Body(const Body& o) : entries(o.entries), index(o.index) {}
  Body& operator=(const Body&) = delete;

  static std::size_t hash_of(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

  std::optional<std::size_t> find(std::string_view key) const {
    if (index.empty()) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string_view k = entries[i].key();
        if (k.size() == key.size() && k == key) return i;
      }
      return std::nullopt;
    }
    const std::size_t mask = index.size() - 1;
    for (std::size_t b = hash_of(key) & mask;; b = (b + 1) & mask) {
      std::uint32_t pos = index[b];
      if (pos == kEmpty) return std::nullopt;
      if (pos >= entries.size()) qvx::internal_failure("index out of bounds");
      std::string_view k = entries[pos].key();
      if (k.size() == key.size() && k == key) return pos;
    }
  }

  void index_position(std::uint32_t pos) {
    const std::size_t mask = index.size() - 1;
    std::size_t b = hash_of(entries[pos].key()) & mask;
    while (index[b] != kEmpty) b = (b + 1) & mask;
    index[b] = pos;
  }

  void build_index(std::size_t min_entries) {
    if (entries.size() >= kEmpty) qvx::internal_failure("capacity overflow");
    std::size_t cap = 32;
    while (cap < 2 * min_entries) cap *= 2;
    index.assign(cap, kEmpty);
    for (std::size_t i = 0; i < entries.size(); ++i) index_position(static_cast<std::uint32_t>(i));
  }

  void rebuild_index() {
    if (entries.size() < kIndexThreshold) {
      std::vector<std::uint32_t>().swap(index);
    } else {
      build_index(entries.size());
    }
  }
};

AttrMap::AttrMap(const AttrMap& o) : body_(o.body_) {
  if (body_) body_->holders.fetch_add(1, std::memory_order_relaxed);
}

AttrMap& AttrMap::operator=(const AttrMap& o) {
  if (this != &o) {
    AttrMap tmp(o);
    std::swap(body_, tmp.body_);
  }
  return *this;
}

AttrMap& AttrMap::operator=(AttrMap&& o) noexcept {
  if (this != &o) {
    release();
    body_ = o.body_;
    o.body_ = nullptr;
  }
  return *this;
}

AttrMap::~AttrMap() { release(); }

void AttrMap::release() noexcept {
  if (!body_) return;
  // A sole holder needs no atomic step: nobody else can take a hold through this map meanwhile.
  if (body_->holders.load(std::memory_order_acquire) == 1 || body_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete body_;
  body_ = nullptr;
}

void AttrMap::detach() {
  if (!body_ || body_->holders.load(std::memory_order_acquire) == 1) return;
  Body* own = new Body(*body_);
  release();
  body_ = own;
}

std::size_t AttrMap::size() const noexcept { return body_ ? body_->entries.size() : 0; }
const AttrMap::Entry* AttrMap::begin() const noexcept { return body_ ? body_->entries.data() : nullptr; }
bool AttrMap::has_index() const noexcept { return body_ && !body_->index.empty(); }
void AttrMap::prefetch_entries() const noexcept {
  if (body_) __builtin_prefetch(body_->entries.data());
}

std::optional<std::size_t> AttrMap::get_index_of(std::string_view key) const {
  if (!body_) return std::nullopt;
  return body_->find(key);
}

const CgseValue* AttrMap::get(std::string_view key) const {
  auto pos = get_index_of(key);
  return pos ? &body_->entries[*pos].value_ : nullptr;
}

CgseValue* AttrMap::get_mut(std::string_view key) {
  auto pos = get_index_of(key);
  if (!pos) return nullptr;
  detach();
  return pos ? &body_->entries[*pos].value_ : nullptr;
}

std::optional<CgseValue> AttrMap::insert(std::string_view key, CgseValue value) {
  detach();
  if (body_) {
    if (auto pos = body_->find(key)) {
      std::optional<CgseValue> old(std::move(body_->entries[*pos].value_));
      body_->entries[*pos].value_ = std::move(value);
      return old;
    }
  }
  return insert_key(detail::CompactText(key), std::move(value));
}

std::optional<CgseValue> AttrMap::insert_key(detail::CompactText&& key, CgseValue&& value) {
  detach();
  if (!body_) {
    body_ = new Body();
  } else if (auto pos = body_->find(key.view())) {
    std::optional<CgseValue> old(std::move(body_->entries[*pos].value_));
    body_->entries[*pos].value_ = std::move(value);
    return old;
  }
  Body& b = *body_;
  b.entries.emplace_back(std::move(key), std::move(value));
  if (!b.index.empty()) {
    if (b.entries.size() * 2 > b.index.size()) {
      b.build_index(b.entries.size());
    } else {
      b.index_position(static_cast<std::uint32_t>(b.entries.size() - 1));
    }
  } else if (b.entries.size() >= kIndexThreshold) {
    b.build_index(b.entries.size());
  }
  return std::nullopt;
}

std::optional<CgseValue> AttrMap::shift_remove(std::string_view key) {
  if (!body_) return std::nullopt;
  auto pos = body_->find(key);
  if (!pos) return std::nullopt;
  detach();
  std::optional<CgseValue> out(std::move(body_->entries[*pos].value_));
  const bool had_index = !body_->index.empty();
  body_->entries.erase(body_->entries.begin() + static_cast<std::ptrdiff_t>(*pos));
  if (had_index) body_->rebuild_index();
  return out;
}

void AttrMap::clear() noexcept {
  if (!body_) return;
  if (body_->holders.load(std::memory_order_acquire) != 1) {
    release();
    return;
  }
  body_->entries.clear();
  std::vector<std::uint32_t>().swap(body_->index);
}

void AttrMap::extend(AttrMap&& other) {
  if (!other.body_) return;
  other.detach();  // the entries are taken over below: they must be other's own
  Body* src = other.body_;
  other.body_ = nullptr;
  std::vector<std::uint32_t>().swap(src->index);
  if (!body_) {
    // Nothing to merge into: taking the entries over is the same as inserting them in order.
    body_ = src;
    body_->rebuild_index();
    return;
  }
  detach();
  try {
    for (Entry& e : src->entries) insert_key(std::move(e.key_), std::move(e.value_));
  } catch (...) {
    src->holders.store(1, std::memory_order_relaxed);
    delete src;
    throw;
  }
  delete src;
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
