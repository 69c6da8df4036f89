// The asset update manager against a loopback CDN: the version check's
// outcomes, a resource update end to end (files, stored manifest, the next
// start), failed assets and their retry round, refused paths, zip assets in
// their order, a slow CDN past the time-out.
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/assets_manager.h"
#include "platform/assets/testing/loopback_web.h"
#include "platform/engine/async_task_pool.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/http_client.h"
#include "platform/engine/ui_widgets.h"
#include "tests/platform/assets/assets_fixture.h"
#include "tests/platform/engine/engine_fixture.h"

namespace {

using namespace vx;
using namespace assets_test;

TEST(Versions, CompareAndNormalise) {
  struct Case {
    const char* current;
    const char* remote;
    int result;
  };
  for (const Case& c : {Case{"1.0.0.1", "1.0.0.1", 0}, Case{"1.0.0.1", "2.0.0.1", -1}, Case{"1.0.0.1", "1.1.0.0", -2},
                        Case{"1.0.0.9", "1.0.1.0", -3}, Case{"1.0.0.1", "1.0.0.2", -4}, Case{"1.0.0.2", "1.0.0.1", 4},
                        Case{"2.0.0.0", "1.9.9.9", 1}, Case{"1.0", "1.0.0.0", 0}, Case{"1.0.0.1", "abc", 1},
                        Case{"1.0.0.1", "1.0.0.99999999999999999999", -4}}) {
    EXPECT_EQ(compareVersions(c.current, c.remote), c.result) << c.current << " vs " << c.remote;
  }
  EXPECT_EQ(normaliseAppVersion("2.5"), "2.0.5");
  EXPECT_EQ(normaliseAppVersion("2.5.1"), "2.0.5");
  EXPECT_EQ(normaliseAppVersion("1.2.3"), "1.0.2");
  EXPECT_EQ(normaliseAppVersion("2.10.5.7"), "2.0.10.5");
  EXPECT_EQ(normaliseAppVersion("3"), "3.0.3");
}

TEST(Versions, SafeRelativePaths) {
  // Only a whole path part of ".." is refused, so two dots inside a name pass, and so do a leading
  // dot and a closing slash.
  for (const char* ok : {"main.lua", "src/a.lua", "a..b/c", ".hidden", "dir/"}) EXPECT_TRUE(isSafeRelativePath(ok)) << ok;
  // The explicit length of 3 keeps the zero byte inside the string; built from the literal alone
  // it would end after "a" and be accepted.
  for (const std::string& bad : {std::string(""), std::string("/etc/passwd"), std::string("../x"), std::string("a/../../x"),
                                std::string("a/.."), std::string("a\\b"), std::string("a\0b", 3), std::string("C:x")})
    EXPECT_FALSE(isSafeRelativePath(bad)) << bad;
}


TEST_F(AssetsManagerTest, TheCheckGivesUpToDateAppUpdateOrNoLocalManifest) {
  struct Case {
    const char* remote;
    int code;
    AssetsManager::State state;
  };
  // Installed: application "1.0" -> "1.0.0", then manifest version 1.
  for (const Case& c : {Case{"1.0.0.1", AssetsManagerEvent::ALREADY_UP_TO_DATE, AssetsManager::UP_TO_DATE},
                        Case{"1.0.0.0", AssetsManagerEvent::ALREADY_UP_TO_DATE, AssetsManager::UP_TO_DATE},
                        Case{"1.0.1.1", AssetsManagerEvent::NEED_APP_UPDATE, AssetsManager::NEED_APP_UPDATE},
                        Case{"2.0.0.1", AssetsManagerEvent::NEED_APP_UPDATE, AssetsManager::NEED_APP_UPDATE}}) {
    // The fixture lives through the whole loop, so the codes of the row before have to go.
    codes.clear();
    AssetsManager* manager = makeManager(c.remote);
    ASSERT_TRUE(manager->isLocalManifestLoaded());
    manager->checkUpdate();
    EXPECT_TRUE(codes.empty()) << "events come in a later frame";
    ASSERT_TRUE(runUntilSeen(c.code)) << c.remote;
    EXPECT_EQ(manager->getState(), c.state);
    EXPECT_EQ(codes, std::vector<int>{c.code});
    drop(manager);
  }
  EXPECT_TRUE(web.requests().empty()) << "no manifest is fetched for these";

  codes.clear();
  // Without the bundled manifest and with nothing stored yet, there is no local manifest to
  // compare with, and the check ends in an error event instead of a download.
  FileUtils::getInstance()->removeFile(root + "bundle/project.manifest");
  AssetsManager* manager = makeManager("1.0.0.2");
  EXPECT_FALSE(manager->isLocalManifestLoaded());
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_NO_LOCAL_MANIFEST));
  drop(manager);
}

TEST_F(AssetsManagerTest, AResourceUpdateDownloadsVerifiesAndIsFoundByTheNextStart) {
  // Against the bundled version 1, main.lua has other bytes, keep.txt the same ones, and
  // src/extra.lua is new. Two assets are left to download.
  serveRemote("2", {{"main.lua", "print('new')"}, {"keep.txt", "same"}, {"src/extra.lua", "return 1"}});
  AssetsManager* manager = makeManager("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::NEW_VERSION_FOUND));
  EXPECT_EQ(codes, (std::vector<int>{14, 15, 4}));
  EXPECT_EQ(manager->getState(), AssetsManager::NEED_UPDATE);
  // "print('new')" has 12 bytes and "return 1" has 8, which makes 20.
  EXPECT_EQ(manager->getPatchSize(), 12.0f + 8.0f) << "the changed and the added asset, not the kept one";
  EXPECT_EQ(web.count("/cdn/res/main.lua"), 0) << "nothing is downloaded before update()";

  codes.clear();
  std::vector<int> progressStates;
  // Reads the state at the moment of the event. Looking after the run would only show the final
  // state.
  on = [&](AssetsManagerEvent* e) {
    if (e->code == AssetsManagerEvent::UPDATE_PROGRESSION) progressStates.push_back(e->manager->getState());
  };
  manager->update();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  EXPECT_EQ(progressStates, (std::vector<int>{AssetsManager::UPDATING, AssetsManager::UPDATING}))
      << "progress arrives while the manager is still downloading";
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 7), 2);
  EXPECT_EQ(codes.back(), 9);
  EXPECT_EQ(web.count("/cdn/res/keep.txt"), 0);
  EXPECT_EQ(stored("main.lua"), "print('new')");
  EXPECT_EQ(stored("src/extra.lua"), "return 1");
  // The downloads are gathered in a temporary folder, which is gone once the update has finished.
  EXPECT_FALSE(FileUtils::getInstance()->isDirectoryExist(manager->tempPath()));
  drop(manager);

  codes.clear();
  AssetsManager* next = makeManager("1.0.0.2");
  EXPECT_EQ(next->localManifest().version(), "2") << "the stored manifest wins";
  next->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ALREADY_UP_TO_DATE));
  drop(next);
}

TEST_F(AssetsManagerTest, RemoteManifestFailuresAreReported) {
  AssetsManager* manager = makeManager("1.0.0.2");
  manager->checkUpdate();  // nothing served: 404
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_DOWNLOAD_MANIFEST));
  // A failed download puts the state back to unchecked, so the same manager can be asked again, as
  // the next two rounds do.
  EXPECT_EQ(manager->getState(), AssetsManager::UNCHECKED);
  codes.clear();
  web.answer("/cdn/manifest/2/project.manifest", 200, "{not json");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_PARSE_MANIFEST));
  EXPECT_EQ(codes, (std::vector<int>{14, 15, 3}));
  codes.clear();
  // Served under the path of version 2, but its content says 1. What the manifest itself says
  // decides, so there is nothing to update.
  web.answer("/cdn/manifest/2/project.manifest", 200, manifestJson("1", {}));
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ALREADY_UP_TO_DATE)) << "a remote manifest that is not newer";
  drop(manager);
}

TEST_F(AssetsManagerTest, AFailedAssetFailsTheRoundAndAnotherRoundFetchesOnlyIt) {
  serveRemote("2", {{"main.lua", "print('new')"}, {"b.lua", "b"}});
  // Must come after serveRemote, whose answer it replaces. "x" and "b" are both one byte long, so
  // a comparison of sizes would not notice and only the MD5 tells them apart.
  web.answer("/cdn/res/b.lua", 200, "x");  // the right size, another MD5
  AssetsManager* manager = makeManager("1.0.0.2");
  on = [](AssetsManagerEvent* e) {
    if (e->code == AssetsManagerEvent::NEW_VERSION_FOUND) e->manager->update();
  };
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  EXPECT_EQ(messages, std::vector<std::string>{std::string("b.lua: ") + AssetsManager::kVerifyFailed});
  EXPECT_EQ(manager->getState(), AssetsManager::FAIL_TO_UPDATE);
  EXPECT_TRUE(stored("main.lua").empty()) << "nothing moves into storage before the whole package is there";

  codes.clear();
  web.answer("/cdn/res/b.lua", 200, "b");
  // main.lua was verified in the first round and waits in the temporary folder. Only b.lua is
  // requested again, which the counts of 1 and 2 below show.
  manager->downloadFailedAssets();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  EXPECT_EQ(web.count("/cdn/res/main.lua"), 1) << "the retry round fetches only the failed asset";
  EXPECT_EQ(web.count("/cdn/res/b.lua"), 2);
  EXPECT_EQ(stored("main.lua"), "print('new')");
  EXPECT_EQ(stored("b.lua"), "b");
  drop(manager);
}

TEST_F(AssetsManagerTest, UnsafeNamesInManifestsAndZipsWriteNothingOutsideStorage) {
  // Where "../escaped.txt" would end up if it were simply joined to the store folder.
  const std::string outside = root + "escaped.txt";
  serveRemote("2", {{"../escaped.txt", "x"}, {"ok.lua", "ok"}});
  AssetsManager* manager = makeManager("1.0.0.2");
  on = [](AssetsManagerEvent* e) {
    if (e->code == AssetsManagerEvent::NEW_VERSION_FOUND) e->manager->update();
  };
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  // The name is refused before any request goes out, and this one asset fails the whole round even
  // though ok.lua is fine.
  EXPECT_EQ(messages, std::vector<std::string>{"../escaped.txt: refused name: ../escaped.txt"});
  EXPECT_EQ(web.count("/cdn/res/../escaped.txt"), 0);
  EXPECT_FALSE(FileUtils::getInstance()->isFileExist(outside));
  drop(manager);

  codes.clear();
  messages.clear();
  // Removes what the first manager left, so that the next one starts from the bundled manifest
  // again. The hook set above is still in place and starts its update too.
  FileUtils::getInstance()->removeDirectory(root + "store/");
  serveRemote("3", {{"pack.zip", zipOf({{"fine.txt", "f"}, {"../../zipped.txt", "z"}}), true}});
  AssetsManager* zipped = makeManager("1.0.0.3");
  zipped->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_DECOMPRESS));
  // Two places are checked because the result depends on where unpacking starts: from store/ the
  // name climbs to the folder above root, from a folder one level deeper it reaches root.
  EXPECT_FALSE(FileUtils::getInstance()->isFileExist(root + "zipped.txt"));
  EXPECT_FALSE(FileUtils::getInstance()->isFileExist(root + "../zipped.txt"));
  drop(zipped);
}

TEST_F(AssetsManagerTest, ZipAssetsUnpackInTheirOrderAfterTheLastArrives) {
  // Both archives hold "order.txt": the later in decompressOrder wins.
  serveRemote("2", {{"late.zip", zipOf({{"order.txt", "late"}, {"dir/a.txt", "a"}}), true, 2},
                    {"early.zip", zipOf({{"order.txt", "early"}}), true, 1},
                    {"plain.lua", "p"}});
  AssetsManager* manager = makeManager("1.0.0.2");
  on = [](AssetsManagerEvent* e) {
    if (e->code == AssetsManagerEvent::NEW_VERSION_FOUND) e->manager->update();
  };
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  const auto begin = std::find(codes.begin(), codes.end(), AssetsManagerEvent::DECOMPRESS_BEGIN);
  ASSERT_NE(begin, codes.end());
  EXPECT_EQ(std::count(begin, codes.end(), AssetsManagerEvent::ASSET_UPDATED), 0) << "13 comes after every asset";
  EXPECT_EQ(stored("order.txt"), "late");
  EXPECT_EQ(stored("dir/a.txt"), "a");
  EXPECT_EQ(stored("plain.lua"), "p");
  EXPECT_FALSE(FileUtils::getInstance()->isFileExist(root + "store/late.zip"));
  drop(manager);
}

TEST_F(AssetsManagerTest, ASlowCdnFailsItsAssetAtTheTimeOut) {
  serveRemote("2", {{"main.lua", "print('new')"}});
  web.answer("/cdn/res/main.lua", 200, "print('new')", 2500);
  HttpClient::getInstance()->setTimeoutForRead(1);
  AssetsManager* manager = makeManager("1.0.0.2");
  on = [](AssetsManagerEvent* e) {
    if (e->code == AssetsManagerEvent::NEW_VERSION_FOUND) e->manager->update();
  };
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED, 20.0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("main.lua: "), std::string::npos);
  HttpClient::getInstance()->setTimeoutForRead(60);
  drop(manager);
}

TEST_F(AssetsManagerTest, PlainHttpIsRefusedUnlessAllowed) {
  HttpClient::getInstance()->setPlainHttpAllowed(false);
  serveRemote("2", {{"main.lua", "print('new')"}});
  AssetsManager* manager = makeManager("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_DOWNLOAD_MANIFEST));
  EXPECT_TRUE(web.requests().empty());
  drop(manager);
}

}  // namespace
