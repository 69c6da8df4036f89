// Public: the native glue through which the scripts start a battle and set
// up the configuration store. Outside the battle namespace, as the scripts
// name these classes without a prefix.
//
// `BattleCreator` turns the bytes of one of the four start messages into a
// running driver in history mode. Bytes that do not parse as the message
// create no battle: the caller gets null and the battle log says why (a
// half-read description would start a battle the server does not have).
// `BattleResConfig` installs a file loader in the configuration store and
// loads config.json through it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace zelkbattle {
class BattleCore;
class FileLoader;
}  // namespace zelkbattle

class BattleCreator {
 public:
  // battle2::S2C_Start: its description; the scripts create the units.
  static zelkbattle::BattleCore* createBattleCore(const char* data, uint32_t len);
  // A bare battle2::BattleDesc.
  static zelkbattle::BattleCore* createBattleCoreByDesc(const char* data, uint32_t len);
  // battle2::S2C_SingleBattleStart.
  static zelkbattle::BattleCore* createBattleCoreBySingleStart(const char* data, uint32_t len);
  // battle2::S2C_QuickBattle: the description's units are created at once.
  static zelkbattle::BattleCore* createBattleCoreByQuickBattle(const char* data, uint32_t len);
};

class BattleResConfig {
 public:
  // Makes `loader` (not owned; it must outlive every reload) the store's file
  // loader. Null installs the process-wide loader of plain files.
  explicit BattleResConfig(zelkbattle::FileLoader* loader = nullptr);

  // The process-wide instance, made on first use with the plain-file loader.
  // The process-wide instance, made on first use with `loader` (the plain
  // file reader when null).
  static BattleResConfig* getInstance(zelkbattle::FileLoader* loader = nullptr);

  // Loads prefix + "config.json" into the process-wide store. False when the
  // file could not be read or was refused (no "checksum" string); the store
  // then holds no records, loadError() names the file and why, and the
  // battle log has it as an error: a battle started on no configuration
  // plays out empty-handed, far from the wrong path that caused it.
  bool load(const std::string& prefix);
  // Why the last load failed ("" after one that loaded).
  const std::string& loadError() const { return loadError_; }

  static std::string getBattleVersion();

  // Ends the configuration store and this object.
  void destroy();

 private:
  zelkbattle::FileLoader* loader_;
  std::string loadError_;
};
