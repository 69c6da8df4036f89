// The asset update manager's tests against a loopback CDN: zips made in
// memory, manifests written from a list of assets, a manager recording its
// events. Internal to the tests.
#pragma once

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/assets_manager.h"
#include "platform/assets/testing/loopback_web.h"
#include "platform/engine/async_task_pool.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/http_client.h"
#include "platform/engine/ui_widgets.h"
#include "tests/platform/engine/engine_fixture.h"

namespace assets_test {

using namespace vx;

// Builds a zip through a temporary file and returns its bytes. Entry names go in exactly as given,
// so a test can also pack names that climb out of a folder.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The name differs between processes but not between calls, so two calls at once in one process
  // would write over each other.
  const std::string path = "/tmp/zelk_assets_zip_" + std::to_string(::getpid()) + ".zip";
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  for (const auto& [name, bytes] : entries) {
    zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  // Read only after zipClose, which writes the archive's directory; before that the file is no
  // complete zip.
  const std::string data = FileUtils::getInstance()->getStringFromFile(path);
  std::remove(path.c_str());
  return data;
}

// An asset as both the manifest and the web server see it. A given md5 replaces the computed one,
// and order matters only for compressed assets.
struct Asset {
  std::string id;
  std::string bytes;
  bool compressed = false;
  int order = 9999;
  std::string md5 = {};  // empty: the bytes' own
};

// Puts the JSON together by hand without escaping, so ids and versions must not hold quotes or
// backslashes. Size is taken from the bytes, so it fits what serveRemote answers.
inline std::string manifestJson(const std::string& version, const std::vector<Asset>& assets) {
  std::string json = R"({"version":")" + version +
                     R"(","packageUrl":"res/","remoteManifestUrlTemplate":"manifest/%s/project.manifest","assets":{)";
  for (size_t i = 0; i < assets.size(); ++i) {
    const Asset& a = assets[i];
    json += (i ? "," : "") + std::string("\"") + a.id + "\":{\"md5\":\"" + (a.md5.empty() ? ui::md5Hex(a.bytes) : a.md5) +
            "\",\"size\":" + std::to_string(a.bytes.size()) + (a.compressed ? ",\"compressed\":true" : "") +
            ",\"decompressOrder\":" + std::to_string(a.order) + "}";
  }
  return json + "}}";
}

class AssetsManagerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = "/tmp/zelk_assets_test_" + std::to_string(::getpid()) + "/";
    FileUtils* files = FileUtils::getInstance();
    // Clears what an earlier run with the same process id may have left, so each test starts with
    // the bundle alone and an empty store.
    files->removeDirectory(root);
    files->createDirectory(root + "bundle/");
    files->setSearchPaths({root + "bundle/"});
    files->writeStringToFile(manifestJson("1", {{"main.lua", "print('old')"}, {"keep.txt", "same"}}),
                             root + "bundle/project.manifest");
    // The loopback server speaks plain HTTP, which the client refuses unless it is allowed.
    HttpClient::getInstance()->setPlainHttpAllowed(true);
    ASSERT_TRUE(web.start());
  }
  void TearDown() override {
    web.stop();
    // Drops the client and the task pool after each test, so that settings such as the read
    // time-out do not carry over to the next one.
    HttpClient::destroyInstance();
    AsyncTaskPool::destroyInstance();
    FileUtils::getInstance()->removeDirectory(root);
    FileUtils::getInstance()->setSearchPaths({});
    EngineTest::TearDown();
  }

  // A manager for the CDN folder "/cdn/", checking MD5s, recording events.
  AssetsManager* makeManager(const std::string& remoteVersion, const std::string& appVersion = "1.0") {
    AssetsManager* manager = AssetsManager::create("project.manifest", root + "store/", web.url("/cdn/"));
    // Keeps the manager alive over the frames the test runs; drop() gives this reference back.
    manager->retain();
    manager->setAppVersionName(appVersion);
    manager->setRemoteVersion(remoteVersion);
    manager->setVerifyCallback([](const std::string& path, const ManifestAsset& asset) {
      return ui::md5Hex(FileUtils::getInstance()->getStringFromFile(path)) == asset.md5;
    });
    // The fixture keeps a single listener, so a manager has to be dropped before the next one is
    // made; otherwise drop() would remove the wrong one.
    listener = createAssetsManagerListener(manager, [this](AssetsManagerEvent* e) {
      codes.push_back(e->code);
      if (e->code == AssetsManagerEvent::ERROR_UPDATING) messages.push_back(e->assetId + ": " + e->message);
      // The hook runs after the code is recorded and may call into the manager, for example to
      // start the update. It stays set for later managers in the same test.
      if (on) on(e);
    });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    return manager;
  }
  void drop(AssetsManager* manager) {
    director->getEventDispatcher()->removeEventListener(listener);
    manager->release();
  }
  // Answers set later for the same path replace these, which is how tests spoil or delay one
  // asset.
  void serveRemote(const std::string& version, const std::vector<Asset>& assets) {
    web.answer("/cdn/manifest/" + version + "/project.manifest", 200, manifestJson(version, assets));
    for (const Asset& a : assets) web.answer("/cdn/res/" + a.id, 200, a.bytes);
  }
  bool seen(int code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
  // Codes pile up, so clear them before waiting for one that has already been seen; otherwise this
  // returns at once.
  bool runUntilSeen(int code, double seconds = 10.0) {
    return runUntil([&] { return seen(code); }, seconds);
  }
  // A file that is not there reads as an empty string, which tests use to show that nothing was
  // stored.
  std::string stored(const std::string& name) const {
    return FileUtils::getInstance()->getStringFromFile(root + "store/" + name);
  }

  std::string root;
  LoopbackWeb web;
  EventListenerCustom* listener = nullptr;
  std::vector<int> codes;
  std::vector<std::string> messages;
  std::function<void(AssetsManagerEvent*)> on;
};

}  // namespace assets_test
