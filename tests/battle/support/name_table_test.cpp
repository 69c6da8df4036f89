// Interned names, and the step's small records that allocate nothing once
// warm: event records, subscriptions of one tick, copy-on-write snapshots.
#include "battle/support/name_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "battle/framework/emit_param.h"
#include "battle/framework/emitter.h"
#include "battle/framework/fsm.h"
#include "battle/framework/property.h"
#include "battle/support/cow.h"

namespace {
std::atomic<long> g_news{0};
}  // namespace

// This program's heap allocations, counted. GCC cannot see that the
// replacements below are matched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t bytes) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zelkbattle {
namespace {

TEST(NameTable, OneCopyPerText) {
  const std::string a = "unit-move-space-changed";
  const std::string b = std::string("unit-move-") + "space-changed";
  EXPECT_EQ(&internName(a), &internName(b));
  EXPECT_EQ(&internName(a), &internName("unit-move-space-changed"));
  EXPECT_EQ(internName(a), a);
  EXPECT_NE(&internName("tick"), &internName("done"));
  EXPECT_EQ(&internName(""), &emptyName());
  EXPECT_EQ(&internName(static_cast<const char*>(nullptr)), &emptyName());
}

TEST(NameTable, AReusedAddressWithOtherTextIsAnotherName) {
  // The per-thread cache is keyed by address: the text decides.
  char buffer[40];
  std::strcpy(buffer, "before-attack-long-enough");
  const std::string& first = internName(buffer);
  std::strcpy(buffer, "after-attack-long-enough");
  const std::string& second = internName(buffer);
  EXPECT_EQ(first, "before-attack-long-enough");
  EXPECT_EQ(second, "after-attack-long-enough");
  std::strcpy(buffer, "before-attack-long-enough");
  EXPECT_EQ(&internName(buffer), &first);
}

TEST(NameTable, RecordsAndClientsOutliveTheTextTheyWereGiven) {
  EmitParam* record = nullptr;
  FsmClient client;
  {
    std::string name(40, 'x');
    record = new EmitParam(name);
    client.setLastParam(name, nullptr);
  }
  EXPECT_EQ(record->getName(), std::string(40, 'x'));
  EXPECT_EQ(client.lastEvent(), std::string(40, 'x'));
  FsmClient copy;
  copy.cloneBase(&client);
  EXPECT_EQ(copy.lastEvent(), client.lastEvent());
  client.clearLastEvent();
  EXPECT_EQ(client.lastEvent(), "");
  EXPECT_EQ(copy.lastEvent(), std::string(40, 'x'));
  delete record;
}

// One step's worth of the small records: a record with a long name on the
// heap and on the stack, a subscription around one emit, a snapshot shared
// by a copy and then written.
void oneRound(Emitter& e, const Property& snapshot) {
  delete new EmitParam("a-record-name-longer-than-sixteen");
  EmitParam onStack("another-record-name-longer-than-sixteen");
  int calls = 0;
  EmitOnResult listener = e.on("done", [&calls](const EmitParam&) { ++calls; });
  e.emit("done", onStack);
  listener.off();
  Cow<Property> shared(snapshot);
  Cow<Property> next = shared;
  next.write().setCurHp(calls);
}

TEST(StepRecords, AllocateNothingOnceWarm) {
  Emitter e;
  Property snapshot;
  snapshot.set_hpmax(100);
  for (int i = 0; i < 3; ++i) oneRound(e, snapshot);
  const long before = g_news.load();
  for (int i = 0; i < 100; ++i) oneRound(e, snapshot);
  EXPECT_EQ(g_news.load() - before, 0);
}

}  // namespace
}  // namespace zelkbattle
