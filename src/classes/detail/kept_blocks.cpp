#include "classes/detail/kept_blocks.hpp"

#include <pthread.h>

#include <mutex>
#include <new>

namespace qvx_classes::detail {

namespace {

struct Kept {
  const void* tag;
  std::size_t capacity;
  std::size_t bytes;
  void* holder;
  kept_detail::Drop drop;
};

// A store's arrays are few: a short list, searched in full, oldest first.
constexpr std::size_t kMaxKept = 16;

struct KeptList {
  std::mutex lock;
  Kept items[kMaxKept];
  std::size_t count = 0;
  std::size_t bytes = 0;
  // Past the module's static destructors nothing more is kept: the blocks held went with them.
  bool closed = false;

  void remove_at(std::size_t i) noexcept {
    bytes -= items[i].bytes;
    for (std::size_t j = i + 1; j < count; ++j) items[j - 1] = items[j];
    --count;
  }
};

void drop_all(KeptList& k, bool close) noexcept {
  Kept all[kMaxKept];
  std::size_t n = 0;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    for (std::size_t i = 0; i < k.count; ++i) all[n++] = k.items[i];
    k.count = 0;
    k.bytes = 0;
    if (close) k.closed = true;
  }
  for (std::size_t i = 0; i < n; ++i) all[i].drop(all[i].holder);
}

KeptList* g_list = nullptr;  // set once, before a fork handler can run

// Made in static room, not on the heap: the list is first reached from noexcept calls, where a
// refused allocation would end the process.
KeptList* make_kept_list() noexcept {
  alignas(KeptList) static unsigned char room[sizeof(KeptList)];
  g_list = new (room) KeptList();
  // A child forked while another thread held the lock would find it held for ever: the fork waits
  // for the lock and both sides let it go.
  pthread_atfork([] { g_list->lock.lock(); }, [] { g_list->lock.unlock(); }, [] { g_list->lock.unlock(); });
  return g_list;
}

KeptList& kept_list() {
  // The list itself is never destroyed: stores may go after static destructors run, and then find
  // it closed. Its blocks are freed at exit, so that nothing held is left to look like a leak.
  static KeptList* list = make_kept_list();
  static struct Closer {
    ~Closer() { drop_all(*list, true); }
  } closer;
  return *list;
}

}  // namespace

namespace kept_detail {

void* take(const void* tag, std::size_t capacity) noexcept {
  KeptList& k = kept_list();
  std::lock_guard<std::mutex> hold(k.lock);
  // The newest first: it is the likeliest to be in cache.
  for (std::size_t i = k.count; i-- > 0;) {
    if (k.items[i].tag != tag || k.items[i].capacity != capacity) continue;
    void* holder = k.items[i].holder;
    k.remove_at(i);
    return holder;
  }
  return nullptr;
}

bool give(const void* tag, std::size_t capacity, std::size_t bytes, void* holder, Drop drop) noexcept {
  if (bytes > kKeptBlocksBytes) return false;
  Kept evicted[kMaxKept];
  std::size_t evicted_count = 0;
  {
    KeptList& k = kept_list();
    std::lock_guard<std::mutex> hold(k.lock);
    if (k.closed) return false;
    while (k.count != 0 && (k.count == kMaxKept || k.bytes + bytes > kKeptBlocksBytes)) {
      evicted[evicted_count++] = k.items[0];
      k.remove_at(0);
    }
    k.items[k.count++] = Kept{tag, capacity, bytes, holder, drop};
    k.bytes += bytes;
  }
  // Freed outside the lock: a large free may return pages to the system.
  for (std::size_t i = 0; i < evicted_count; ++i) evicted[i].drop(evicted[i].holder);
  return true;
}

}  // namespace kept_detail

void drop_kept_blocks() noexcept { drop_all(kept_list(), false); }

std::pair<std::size_t, std::size_t> kept_blocks_held() noexcept {
  KeptList& k = kept_list();
  std::lock_guard<std::mutex> hold(k.lock);
  return {k.bytes, k.count};
}

}  // namespace qvx_classes::detail
