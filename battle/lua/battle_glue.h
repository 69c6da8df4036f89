// Public: the glue classes of the Lua module `battle` that live outside the
// battle namespace: the client file loader (the configuration store's and
// the battle script's reader, with resource decryption) and the battle
// logger handle. `BattleCreator` and `BattleResConfig` are the battle's own
// (battle/driver/battle_creator.h).
//
// Process-wide instances are created on first use; main thread only.
#pragma once

#include <string>

#include "battle/support/file_loader.h"

class ClientFileLoader : public zelkbattle::FileLoader {
 public:
  ClientFileLoader() = default;
  virtual ~ClientFileLoader();

  static ClientFileLoader* getInstance();
  // The process-wide instance, or null when there is none (no creation).
  static ClientFileLoader* current();
  // Deletes the process-wide instance, whichever loader it is called on;
  // the configuration store forgets it when it was the store's loader.
  void destory();

  // The whole file (binary safe), decrypted when it carries the resource
  // sign; "" for a file that cannot be read. A relative name that names no
  // file from the working directory is looked up in the engine's search
  // paths.
  virtual std::string load(const std::string& name);
  std::string readFile(const std::string& path) override { return load(path); }
};

// A handle: every operation acts on the battle's one logger.
class BattleLogger {
 public:
  static BattleLogger* getInstance();
  void setWriteablePath(const std::string& path);
  void setLevel(int mask);
  void setOutputConsole(bool on);
  void start();
  void stop();
  // Deletes this handle and forgets the process-wide one when it is this;
  // the logger keeps running with its settings.
  void destroy();
};
