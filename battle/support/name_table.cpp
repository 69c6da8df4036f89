/*
 * Maps equal texts to one std::string address. An intern call probes the calling thread's cache
 * slot first; on a miss it searches the locked table, inserts the text if new, and overwrites that
 * slot. Entries are never erased, which keeps cached pointers valid.
 */
#include "battle/support/name_table.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>

namespace zelkbattle {

namespace {

// The shared table: reached through a pointer that is never freed, so
// names stay valid for statics destroyed after this file's.
struct Table {
  std::mutex lock;
  // Set nodes do not move on insertion, so references handed out survive later growth.
  std::set<std::string, std::less<>> names;
};

Table& table() {
  static Table* t = new Table();
  return *t;
}

const std::string& lookUp(std::string_view text) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.names.find(text);
  if (it == t.names.end()) it = t.names.emplace(text).first;
  return *it;
}

// Direct-mapped by the text's address.
struct CacheEntry {
  const char* key = nullptr;
  const std::string* name = nullptr;
};
constexpr size_t kCacheSlots = 256;

CacheEntry& slotFor(const char* key) {
  static thread_local CacheEntry cache[kCacheSlots];
  const auto at = reinterpret_cast<uintptr_t>(key);
  // Address 0x1000 gives 0x200 ^ 0x2 = 0x202, hence slot 2.
  return cache[((at >> 3) ^ (at >> 11)) % kCacheSlots];
}

const std::string& intern(const char* key, std::string_view text) {
  CacheEntry& e = slotFor(key);
  // Callers pass non-null keys, so an unfilled slot fails the first test before its null name is
  // read.
  if (e.key == key && e.name->size() == text.size() && std::memcmp(e.name->data(), text.data(), text.size()) == 0) {
    return *e.name;
  }
  const std::string& name = lookUp(text);
  e.key = key;
  e.name = &name;
  return name;
}

}  // namespace

const std::string& internName(const char* text) {
  if (text == nullptr) return emptyName();
  return intern(text, std::string_view(text));
}

const std::string& internName(const std::string& text) { return intern(text.data(), text); }

const std::string& emptyName() {
  static const std::string& empty = lookUp(std::string_view());
  return empty;
}

}  // namespace zelkbattle
