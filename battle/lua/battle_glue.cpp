#include "battle/lua/battle_glue.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/support/logger.h"
#include "platform/engine/file_utils.h"

namespace {
ClientFileLoader* g_loader = nullptr;
BattleLogger* g_logger = nullptr;
}  // namespace

ClientFileLoader::~ClientFileLoader() {
  if (g_loader == this) g_loader = nullptr;
  zelkbattle::BattleConfig* store = zelkbattle::BattleConfig::getInstance();
  if (store->getFileLoader() == this) store->setFileLoader(nullptr);
}

ClientFileLoader* ClientFileLoader::getInstance() {
  if (g_loader == nullptr) g_loader = new ClientFileLoader();
  return g_loader;
}

ClientFileLoader* ClientFileLoader::current() { return g_loader; }

void ClientFileLoader::destory() {
  // The destructor forgets the instance and takes it off the store, so the
  // store never reads through a deleted loader.
  delete g_loader;
}

// An absolute name, or one that names a file from the working directory
// (the tools and samples pass those), is read as it stands; any other name
// is found through the engine's search paths, as every other resource is. A
// protected file is opened by the engine's decryption hook, which the
// application installs with the resource key.
std::string ClientFileLoader::load(const std::string& name) {
  vx::FileUtils* files = vx::FileUtils::getInstance();
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    if (name.empty() || files->isAbsolutePath(name)) return std::string();
    return files->getDecryptedDataFromFile(name).toString();
  }
  vx::Data data(std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  files->decrypt(&data);
  return data.toString();
}

BattleLogger* BattleLogger::getInstance() {
  if (g_logger == nullptr) g_logger = new BattleLogger();
  return g_logger;
}

void BattleLogger::setWriteablePath(const std::string& path) { glog.setWriteablePath(path); }
void BattleLogger::setLevel(int mask) { glog.setLevel(mask); }
void BattleLogger::setOutputConsole(bool on) { glog.setOutputConsole(on); }
void BattleLogger::start() { glog.start(); }
void BattleLogger::stop() { glog.stop(); }

void BattleLogger::destroy() {
  if (g_logger == this) g_logger = nullptr;
  delete this;
}
