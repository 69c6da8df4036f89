// The hot-fix layer against a loopback gate host and CDN on the fake device:
// up to date, a resource update confirmed in its dialog (the version
// recorded, the strings reloaded, the new entry script run), an application
// update sent to the shop, a bad gate reply retried, a failing CDN entry
// left for the next in the ring, five failed rounds, a manifest with "../"
// paths, a slow CDN past the time-out - each with its tracking events.
#include <minizip/zip.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app/game_application.h"
#include "app/install_layer_kivo.h"
#include "app/l10n.h"
#include "app/message_dialog.h"
#include "app/remote_version.h"
#include "platform/assets/assets_manager.h"
#include "platform/assets/testing/loopback_web.h"
#include "platform/device/fake_activity.h"
#include "platform/device/fake_channel_sdk.h"
#include "platform/device/java_vm.h"
#include "platform/engine/async_task_pool.h"
#include "platform/engine/configuration.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/http_client.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui_widgets.h"
#include "platform/scripthost/script_engine.h"
#include "tests/app/device_fixture.h"

namespace {

namespace fs = std::filesystem;

const char kStrings[] =
    R"({"hotfix_tips_default":"Starting","hotfix_error_newversion":"Update of","tips_ok":"OK",)"
    R"("hotfix_msgbox_retry":"Retry","hotfix_msgbox_gotostore":"Store","hotfix_error_appupdate":"New app",)"
    R"("hotfix_error_timeout":"Failed","hotfix_error_updating":"Asset failed","hotfix_error_downloadmanifest":"No manifest",)"
    R"("NetworkErrorWithRetry":"No network","CommonBtnRetry":"Again"})";

struct Tracked {
  std::string event;
  int state;
  std::string url;
  std::string error;
  bool operator==(const Tracked& o) const {
    return event == o.event && state == o.state && url == o.url && error == o.error;
  }
};

std::ostream& operator<<(std::ostream& out, const Tracked& t) {
  return out << "{" << t.event << " " << t.state << " " << t.url << " \"" << t.error << "\"}";
}

class HotUpdateFlowTest : public DeviceShellTest {
 protected:
  void SetUp() override {
    DeviceShellTest::SetUp();
    activity_ = std::make_unique<device::FakeActivity>();
    sdk_ = std::make_unique<device::FakeChannelSdk>(activity_.get());
    copySample({"ui2"});
    write("res/data/string.json", kStrings);
    write("main.lua", "entry = 'bundled'\n");
    fs::create_directories(root_ + "versions/EN");
    write("versions/EN/project.manifest", manifest("1", {{"main.lua", "entry = 'bundled'\n"}}));
    L10N::getInstance()->loadStringTable();
    vx::HttpClient::getInstance()->setPlainHttpAllowed(true);
    ASSERT_TRUE(web_.start());
    setConfig("DisableHotfix", vx::Value(false));
    setConfig("LocalManifestUrl", vx::Value("project.manifest"));
    setConfig("GateHosts_ASIA", vx::Value(web_.url("/gate")));
    setConfig("CDNUpdateUrl", vx::Value(web_.url("/cdnA") + ";" + web_.url("/cdnB/")));
    vx::UserDefault::getInstance()->setStringForKey("LastKivoRegion", "ASIA");
    gate("1.0.0.1");
    InstallLayerKivo::resetFailedRoundCountForTest();
  }
  void TearDown() override {
    printLogOnFailure();
    web_.stop();
    vx::Director::destroyInstance();
    vx::HttpClient::destroyInstance();
    vx::AsyncTaskPool::destroyInstance();
    scripthost::ScriptEngine::destroy();
    vx::GLProgramState::purgeSharedStates();
    vx::CSLoader::destroyInstance();
    sdk_.reset();
    activity_.reset();
    vx::Configuration::destroyInstance();
    resetEnvironmentCaches();
    device::JavaVM::reset();
    setRemoteVersion("1.0.0.1");
    ShellFilesTest::TearDown();
  }

  static void setConfig(const char* key, const vx::Value& value) { vx::Configuration::getInstance()->setValue(key, value); }
  void gate(const std::string& version) {
    web_.answer("/gate/getclientversion", 200, R"({"ret":0,"data":{"version":")" + version + R"("}})");
  }
  static std::string manifest(const std::string& version, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string json = R"({"version":")" + version +
                       R"(","packageUrl":"res/","remoteManifestUrlTemplate":"manifest/%s/project.manifest","assets":{)";
    for (size_t i = 0; i < files.size(); ++i)
      json += (i ? "," : "") + std::string("\"") + files[i].first + "\":{\"md5\":\"" + vx::ui::md5Hex(files[i].second) +
              "\",\"size\":" + std::to_string(files[i].second.size()) + "}";
    return json + "}}";
  }
  // The package of resource version `version` on the CDN folder `cdn`.
  void serve(const std::string& cdn, const std::string& version,
             const std::vector<std::pair<std::string, std::string>>& files) {
    web_.answer(cdn + "manifest/" + version + "/project.manifest", 200, manifest(version, files));
    for (const auto& [id, bytes] : files) web_.answer(cdn + "res/" + id, 200, bytes);
  }

  // Starts the hot-fix scene and tells it the SDK is ready.
  void start() {
    vx::Director* director = vx::Director::getInstance();
    if (director->getRunningScene() == nullptr) {
      director->runWithScene(InstallLayerKivo::createScene());
    } else {
      director->replaceScene(InstallLayerKivo::createScene());  // a relaunch without the logo
    }
    director->mainLoop(1.0f / 60.0f);
    layer_ = layer();
    ASSERT_NE(layer_, nullptr);
    director->getEventDispatcher()->dispatchCustomEvent(device::FakeChannelSdk::kInitEvent);
  }
  InstallLayerKivo* layer() const {
    vx::Scene* scene = vx::Director::getInstance()->getRunningScene();
    if (scene == nullptr) return nullptr;
    for (vx::Node* child : scene->getChildren())
      if (auto* kivo = dynamic_cast<InstallLayerKivo*>(child)) return kivo;
    return nullptr;
  }
  MessageDialog* dialog() const {
    if (layer_ == nullptr) return nullptr;
    for (vx::Node* child : layer_->getChildren())
      if (auto* d = dynamic_cast<MessageDialog*>(child)) return d;
    return nullptr;
  }
  template <class Pred>
  bool runUntil(Pred pred, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      vx::Director::getInstance()->mainLoop(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool entryRan() const { return logIndex("===>InstallLayer::runMainLua = ") >= 0; }
  std::string entryValue() {
    lua_State* L = scripthost::ScriptEngine::instance().state();
    lua_getglobal(L, "entry");
    const std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    return value;
  }
  std::string dialogText() const {
    MessageDialog* d = dialog();
    return d && d->getContentLabel() ? d->getContentLabel()->getString() : std::string("(no dialog)");
  }
  void confirm() {
    MessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->getOneButton(), nullptr);
    tap(d->getOneButton());
  }
  std::vector<Tracked> tracked() const {
    std::vector<Tracked> events;
    for (const auto& call : sdk_->calls()) {
      if (call.method != "tivaneGameEvent" || call.args.empty()) continue;
      rapidjson::Document doc;
      doc.Parse(call.args[0].c_str());
      events.push_back({doc["eventName"].GetString(), doc["stateIndex"].GetInt(), doc["url"].GetString(),
                        doc["errorMsg"].GetString()});
    }
    return events;
  }
  int sdkCalls(const std::string& method) const {
    int n = 0;
    for (const auto& c : sdk_->calls()) n += c.method == method;
    return n;
  }
  std::string cdn(const char* folder) const { return web_.url(folder); }

  std::unique_ptr<device::FakeActivity> activity_;
  std::unique_ptr<device::FakeChannelSdk> sdk_;
  vx::LoopbackWeb web_;
  InstallLayerKivo* layer_ = nullptr;
};

TEST_F(HotUpdateFlowTest, WithoutTheSettingNoRequestIsSentAndTheEntryScriptRuns) {
  vx::Configuration::getInstance()->clear();
  start();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_TRUE(web_.requests().empty());
  EXPECT_TRUE(tracked().empty());
  EXPECT_EQ(entryValue(), "bundled");
}

TEST_F(HotUpdateFlowTest, UpToDate) {
  start();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(getRemoteVersion(), "1.0.0.1");
  const std::string a = cdn("/cdnA/");
  EXPECT_EQ(tracked(), (std::vector<Tracked>{{"ResReq", 1, web_.url("/cdnA") + ";" + cdn("/cdnB/"), "-1"},
                                             {"ResReq", 2, web_.url("/cdnA") + ";" + cdn("/cdnB/"), "-1"},
                                             {"ResDec", 2, a + "EN/", "-1"}}));
  EXPECT_EQ(layer_->cdnUrls(), (std::vector<std::string>{a + "EN/", cdn("/cdnB/") + "EN/"}));
  EXPECT_EQ(entryValue(), "bundled");
  EXPECT_EQ(vx::UserDefault::getInstance()->getStringForKey("ResourceVersion"), "") << "nothing was updated";
}

TEST_F(HotUpdateFlowTest, AResourceUpdateIsConfirmedRecordedAndRunsTheNewEntryScript) {
  gate("1.0.0.2");
  const std::string strings = std::string(kStrings).replace(std::string(kStrings).find("Starting"), 8, "Started2");
  serve("/cdnA/EN/", "2", {{"main.lua", "entry = 'updated'\n"}, {"res/data/string.json", strings}});
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialogText(), "Update of 0.00MB");
  EXPECT_FALSE(entryRan());
  EXPECT_EQ(web_.count("/cdnA/EN/res/main.lua"), 0) << "nothing downloads before the confirmation";
  confirm();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(vx::UserDefault::getInstance()->getStringForKey("ResourceVersion"), "2");
  EXPECT_EQ(entryValue(), "updated") << "the store's entry script shadows the package's";
  EXPECT_EQ(L10N::getInstance()->getString("hotfix_tips_default"), "Started2") << "the string table is reloaded";
  const std::string a = cdn("/cdnA/EN/");
  const std::string configured = web_.url("/cdnA") + ";" + cdn("/cdnB/");
  EXPECT_EQ(tracked(), (std::vector<Tracked>{{"ResReq", 1, configured, "-1"},
                                             {"ResReq", 2, configured, "-1"},
                                             {"UpdateAsset", 1, a, "-1"},
                                             {"ResDec", 2, a, "-1"}}));
}

// The count of failed rounds is process-wide and never reset by
// a success: three failures, a success, then the second failure of the next
// update is the fifth and shows the retry dialog, which says why.
TEST_F(HotUpdateFlowTest, TheFailedRoundCountGoesOnAfterASuccess) {
  gate("1.0.0.2");
  serve("/cdnA/EN/", "2", {{"main.lua", "entry = 'v2'\n"}});
  web_.answer("/cdnA/EN/res/main.lua", 200, "entry = 'x2'\n");
  start();
  ASSERT_TRUE(runUntil([&] {
    if (web_.count("/cdnA/EN/res/main.lua") >= 3) web_.answer("/cdnA/EN/res/main.lua", 200, "entry = 'v2'\n");
    if (dialog() != nullptr && dialogText().rfind("Update of", 0) == 0) confirm();
    return entryRan() || (dialog() != nullptr && dialogText().rfind("Update of", 0) != 0);
  }));
  ASSERT_TRUE(entryRan()) << "no retry dialog: " << dialogText();
  const int firstRounds = web_.count("/cdnA/EN/res/main.lua");
  EXPECT_GE(firstRounds, 3);
  EXPECT_EQ(entryValue(), "v2");
  log_.clear();

  gate("1.0.0.3");
  serve("/cdnA/EN/", "3", {{"main.lua", "entry = 'v3'\n"}});
  web_.answer("/cdnA/EN/res/main.lua", 200, "entry = 'x3'\n");  // the right size, another MD5
  start();
  ASSERT_TRUE(runUntil([&] {
    if (dialog() != nullptr && dialogText().rfind("Update of", 0) == 0) confirm();
    return dialog() != nullptr && dialogText().rfind("Update of", 0) != 0;
  }));
  EXPECT_EQ(web_.count("/cdnA/EN/res/main.lua") - firstRounds, 5 - (firstRounds - 1))
      << "the dialog comes at the fifth failed round of the process";
  EXPECT_EQ(dialogText(), "The download failed: MD5 mismatch (main.lua)");
}

// The remote version file of the local manifest is read first; the tip
// follows the manager through its states (version file, manifest).
TEST_F(HotUpdateFlowTest, TheTipFollowsTheManagerThroughTheVersionFileAndTheManifest) {
  std::string local = manifest("1", {{"main.lua", "entry = 'bundled'\n"}});
  local.insert(1, R"("remoteVersionUrl":"version/%s/version.manifest",)");
  write("versions/EN/project.manifest", local);
  gate("1.0.0.2");
  serve("/cdnA/EN/", "2", {{"main.lua", "entry = 'updated'\n"}});
  web_.answer("/cdnA/EN/version/2/version.manifest", 200, R"({"version":"2"})", 100);
  web_.answer("/cdnA/EN/manifest/2/project.manifest", 200, manifest("2", {{"main.lua", "entry = 'updated'\n"}}), 100);
  start();
  std::vector<std::string> tips;
  ASSERT_TRUE(runUntil([&] {
    vx::ui::Text* label = layer_ ? layer_->getTipLabel() : nullptr;
    const std::string tip = label ? label->getString() : std::string();
    if (!tip.empty() && (tips.empty() || tips.back() != tip)) tips.push_back(tip);
    return dialog() != nullptr;
  }));
  const std::vector<std::string> wanted{"hotfix_tips_gettingversion", "hotfix_tips_gettingversionsuccess",
                                        "hotfix_tips_gettingversion", "hotfix_tips_downloadmanifest",
                                        "hotfix_tips_prepareupdate"};
  size_t at = 0;
  for (const std::string& tip : tips)
    if (at < wanted.size() && tip == wanted[at]) ++at;
  EXPECT_EQ(at, wanted.size()) << ::testing::PrintToString(tips);
  EXPECT_EQ(web_.count("/cdnA/EN/version/2/version.manifest"), 1);
  confirm();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(entryValue(), "updated");
}

TEST_F(HotUpdateFlowTest, AnApplicationUpdateGoesToTheShopAndEnds) {
  gate("1.1.0.1");
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialogText(), "New app");
  confirm();
  EXPECT_EQ(sdkCalls("jumpToAppShop"), 1);
  EXPECT_FALSE(entryRan());
  EXPECT_EQ(tracked().back(), (Tracked{"UpdateAsset", 3, cdn("/cdnA/EN/"), "New app"}));
}

TEST_F(HotUpdateFlowTest, BadGateRepliesAreRetriedFromTheDialog) {
  for (const char* reply : {R"({"ret":1,"data":{"version":"1.0.0.2"}})", R"({"ret":0,"data":{"version":"../1"}})",
                            "not json"}) {
    web_.answer("/gate/getclientversion", 200, reply);
    if (layer_ == nullptr) {
      start();
    } else {
      confirm();  // the retry
    }
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; })) << reply;
    EXPECT_EQ(dialogText(), "No network") << reply;
  }
  gate("1.0.0.1");
  confirm();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(web_.count("/gate/getclientversion"), 4);
  const std::vector<Tracked> events = tracked();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Tracked& t) { return t.event == "ResReq" && t.state == 3; }),
            3);
}

TEST_F(HotUpdateFlowTest, AFailingCdnEntryGivesWayToTheNextInTheRing) {
  gate("1.0.0.2");
  serve("/cdnB/EN/", "2", {{"main.lua", "entry = 'from b'\n"}});  // A has no manifest: 404
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialogText(), "No manifest");
  confirm();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));  // the size dialog, from B
  EXPECT_EQ(layer_->cdnUrl(), cdn("/cdnB/EN/"));
  confirm();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(entryValue(), "from b");
}

// Assets come from the local manifest's "packageUrl" below the
// CDN entry in use, whatever the remote manifest names.
TEST_F(HotUpdateFlowTest, TheNextCdnEntryServesEveryAssetWhateverTheRemotePackageUrl) {
  gate("1.0.0.2");
  std::string remote = manifest("2", {{"main.lua", "entry = 'from b'\n"}});
  remote.replace(remote.find("\"packageUrl\":\"res/\""), 19, "\"packageUrl\":\"../cdnA/EN/res/\"");
  web_.answer("/cdnB/EN/manifest/2/project.manifest", 200, remote);
  web_.answer("/cdnB/EN/res/main.lua", 200, "entry = 'from b'\n");
  web_.answer("/cdnA/EN/res/main.lua", 200, "entry = 'from a'\n");
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));  // A: no manifest
  confirm();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));  // B: the size
  confirm();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(entryValue(), "from b");
  EXPECT_EQ(web_.count("/cdnB/EN/res/main.lua"), 1);
  EXPECT_EQ(web_.count("/cdnA/EN/res/main.lua"), 0);
}

TEST_F(HotUpdateFlowTest, FiveFailedRoundsShowTheRetryDialogAndSwitchEntries) {
  gate("1.0.0.2");
  serve("/cdnA/EN/", "2", {{"main.lua", "entry = 'updated'\n"}});
  web_.answer("/cdnA/EN/res/main.lua", 200, "entry = 'tampere'\n");  // the right size, another MD5
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  confirm();  // the size
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(web_.count("/cdnA/EN/res/main.lua"), 5) << "four silent extra rounds, then the dialog";
  EXPECT_EQ(dialogText(), "The download failed: MD5 mismatch (main.lua)");
  const std::vector<Tracked> events = tracked();
  EXPECT_EQ(events.back(), (Tracked{"ResDec", 3, cdn("/cdnA/EN/"), "Failed "}));
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const Tracked& t) { return t.event == "UpdateAsset" && t.state == 3; }),
            5);
  serve("/cdnB/EN/", "2", {{"main.lua", "entry = 'updated'\n"}});
  confirm();  // retry: the next entry, with the size already confirmed
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_EQ(entryValue(), "updated");
  EXPECT_EQ(web_.count("/cdnB/EN/res/main.lua"), 1);
}

TEST_F(HotUpdateFlowTest, AManifestWithParentPathsIsRefusedAsset) {
  gate("1.0.0.2");
  serve("/cdnA/EN/", "2", {{"../../escape.lua", "x"}});
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  confirm();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialogText(), "The download failed: refused name: ../../escape.lua");
  EXPECT_EQ(web_.count("/cdnA/EN/res/../../escape.lua"), 0);
  EXPECT_FALSE(fs::exists(fs::path(getStorePath()).parent_path() / "escape.lua"));
  const std::vector<Tracked> events = tracked();
  EXPECT_NE(std::find(events.begin(), events.end(), Tracked{"UpdateAsset", 3, cdn("/cdnA/EN/"), "Asset failed "}),
            events.end())
      << "each refused asset is a failed asset (code 8)";
}

TEST_F(HotUpdateFlowTest, ASlowCdnFailsAtTheTimeOut) {
  gate("1.0.0.2");
  serve("/cdnA/EN/", "2", {{"main.lua", "entry = 'updated'\n"}});
  web_.answer("/cdnA/EN/manifest/2/project.manifest", 200, manifest("2", {{"main.lua", "x"}}), 2500);
  vx::HttpClient::getInstance()->setTimeoutForRead(1);
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }, 20.0));
  EXPECT_EQ(dialogText(), "No manifest");
  vx::HttpClient::getInstance()->setTimeoutForRead(60);
}

// A zip refused for a name that climbs out of storage is said as such, not
// as "not enough space", and nothing of it is live.
TEST_F(HotUpdateFlowTest, ARefusedZipSaysWhyAndInstallsNothing) {
  const std::string path = "/tmp/zelk_flow_zip_" + std::to_string(::getpid()) + ".zip";
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  for (const char* name : {"main.lua", "../../outside.lua"}) {
    zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zip, "entry = 'zipped'\n", 17);
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  const std::string bytes = vx::FileUtils::getInstance()->getStringFromFile(path);
  std::remove(path.c_str());
  gate("1.0.0.2");
  std::string remote = manifest("2", {{"pack.zip", bytes}});
  remote.replace(remote.find("}}"), 2, R"(,"compressed":true}})");
  web_.answer("/cdnA/EN/manifest/2/project.manifest", 200, remote);
  web_.answer("/cdnA/EN/res/pack.zip", 200, bytes);
  start();
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  confirm();  // the size
  ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
  EXPECT_EQ(dialogText(), "The download failed: refused name in zip: ../../outside.lua (pack.zip)");
  EXPECT_FALSE(fs::exists(getStorePath() + "/assets/main.lua")) << "no entry of the refused zip is live";
}

TEST_F(HotUpdateFlowTest, NoGateHostSkipsTheUpdate) {
  vx::Configuration::getInstance()->setValue("GateHosts_ASIA", vx::Value(""));
  start();
  ASSERT_TRUE(runUntil([&] { return entryRan(); }));
  EXPECT_TRUE(web_.requests().empty());
  EXPECT_GE(logIndex("no gate host for region ASIA"), 0);
}

}  // namespace
