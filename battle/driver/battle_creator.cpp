/*
 * Turns start messages into running battles and manages the configuration store's file loader.
 * Each create function parses its own message type and hands the description to one shared helper
 * that builds the driver; only the quick battle also gets its units there. A configuration load
 * swaps a watching loader into the store for one read, then puts the lasting loader back. The
 * store and the instance pointer are process-wide, so construction, load and destroy all change
 * shared state.
 */
#include "battle/driver/battle_creator.h"

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/support/file_loader.h"
#include "battle/support/logger.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "proto/battle2.pb.h"

namespace {

using zelkbattle::BattleCore;

template <typename Message>
bool parseMessage(Message& m, const char* data, uint32_t len, const char* what) {
  // Null with length 0 goes on to the parser as an empty message; only null with a length is
  // refused here.
  if (data == nullptr && len != 0) {
    glog.error("BattleCreator: no bytes for %s", what);
    return false;
  }
  if (!m.ParseFromArray(data, static_cast<int>(len))) {
    glog.error("BattleCreator: %u bytes do not parse as %s", len, what);
    return false;
  }
  return true;
}

BattleCore* start(const battle2::BattleDesc& desc, bool createUnits) {
  BattleCore* core = BattleCore::create(desc, true);
  if (createUnits) zelkbattle::BattleSpawner(*core).createUnitsByDesc(core->lastState());
  return core;
}

// Keeps the loader's verdict on the last read, so a load can say whether the
// file was there at all.
class ReadWatcher final : public zelkbattle::FileLoader {
 public:
  explicit ReadWatcher(zelkbattle::FileLoader* inner) : inner_(inner) {}
  std::string readFile(const std::string& path) override {
    std::string text = inner_ != nullptr ? inner_->readFile(path) : std::string();
    // Judged by the text alone, so an empty file counts as not read, just like a missing loader.
    read_ = !text.empty();
    return text;
  }
  bool read() const { return read_; }

 private:
  zelkbattle::FileLoader* inner_;
  bool read_ = false;
};

zelkbattle::PlainFileLoader& plainLoader() {
  // Built on first use and kept until the program ends, so the raw pointer held by the store stays
  // valid.
  static zelkbattle::PlainFileLoader loader;
  return loader;
}

BattleResConfig* g_resConfig = nullptr;

}  // namespace

BattleCore* BattleCreator::createBattleCore(const char* data, uint32_t len) {
  battle2::S2C_Start m;
  if (!parseMessage(m, data, len, "battle2.S2C_Start")) return nullptr;
  return start(m.desc(), false);
}

BattleCore* BattleCreator::createBattleCoreByDesc(const char* data, uint32_t len) {
  battle2::BattleDesc m;
  if (!parseMessage(m, data, len, "battle2.BattleDesc")) return nullptr;
  return start(m, false);
}

BattleCore* BattleCreator::createBattleCoreBySingleStart(const char* data, uint32_t len) {
  battle2::S2C_SingleBattleStart m;
  if (!parseMessage(m, data, len, "battle2.S2C_SingleBattleStart")) return nullptr;
  return start(m.desc(), false);
}

BattleCore* BattleCreator::createBattleCoreByQuickBattle(const char* data, uint32_t len) {
  battle2::S2C_QuickBattle m;
  if (!parseMessage(m, data, len, "battle2.S2C_QuickBattle")) return nullptr;
  return start(m.desc(), true);
}

BattleResConfig::BattleResConfig(zelkbattle::FileLoader* loader)
    : loader_(loader != nullptr ? loader : &plainLoader()) {
  zelkbattle::BattleConfig::getInstance()->setFileLoader(loader_);
}

BattleResConfig* BattleResConfig::getInstance(zelkbattle::FileLoader* loader) {
  // `loader` matters only to the call that creates the instance; later calls ignore it.
  if (g_resConfig == nullptr) g_resConfig = new BattleResConfig(loader);
  return g_resConfig;
}

bool BattleResConfig::load(const std::string& prefix) {
  zelkbattle::BattleConfig* store = zelkbattle::BattleConfig::getInstance();
  ReadWatcher watcher(loader_);
  store->setFileLoader(&watcher);
  store->load(prefix.c_str());
  // The watcher lives in this stack frame, so the store must get the lasting loader back before
  // the return or keep a dangling pointer.
  store->setFileLoader(loader_);
  // The store keeps a checksum only from a file it accepted, but a refused
  // file leaves the checksum of the one before: its report tells.
  if (watcher.read() && store->lastLoadReport().errors.empty() && !store->getChecksum().empty()) {
    loadError_.clear();
    return true;
  }
  loadError_.clear();
  for (const std::string& line : store->lastLoadReport().errors) {
    loadError_ += (loadError_.empty() ? "" : "; ") + line;
  }
  // Covers a failure without a reported error, so loadError() is not left empty.
  if (loadError_.empty()) loadError_ = prefix + "config.json: the configuration does not load";
  glog.error("BattleResConfig::load: %s", loadError_.c_str());
  return false;
}

std::string BattleResConfig::getBattleVersion() { return zelkbattle::getBattleVer(); }

void BattleResConfig::destroy() {
  zelkbattle::BattleConfig::destory();
  // Lets the next getInstance build a new object. As this one deletes itself, it must come from
  // `new` and not be used afterwards.
  if (g_resConfig == this) g_resConfig = nullptr;
  delete this;
}
