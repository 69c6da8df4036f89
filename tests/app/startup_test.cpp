// The start-up on the fake device, headless: the launch from the library
// load to the entry script (logo, script host start in its module order,
// the one-second fade, the hot-fix scene skipped), the permission layer
// with a granting and a refusing SDK, context loss with and without a
// logged-in game, relaunch and the restart scene, the version clean-up
// after an application update, a logo file without its timeline, the
// design resolution table and the key from the setting.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/game_application.h"
#include "app/install_layer_kivo.h"
#include "app/logo_scene.h"
#include "app/message_dialog.h"
#include "app/permission_layer.h"
#include "app/resource_cipher.h"
#include "app/game_application.h"
#include "app/startup.h"
#include "app/ui_hooks.h"
#include "platform/assets/assets_manager.h"
#include "platform/assets/staged_commit.h"
#include "platform/device/engine_java.h"
#include "platform/device/fake_activity.h"
#include "platform/device/fake_channel_sdk.h"
#include "platform/device/java_vm.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/configuration.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui_widgets.h"
#include "platform/scripthost/script_engine.h"
#include "tests/app/device_fixture.h"

namespace {

namespace fs = std::filesystem;

// Counts its runs in a global the tests read.
const char kEntryScript[] = "entryRuns = (entryRuns or 0) + 1\n";

// Runs the real start-up against a fake activity and channel SDK. A test sets the device's state,
// calls launch(), then drives frames by hand with runUntil() and checks the log, the running scene
// and the entry script's counter. Time is simulated: it advances only by the frames run here.
class StartupTest : public DeviceShellTest {
 protected:
  void SetUp() override {
    DeviceShellTest::SetUp();
    UIHooks::reset();
    copySample({"ui2", "res", "config.plist"});
    // Placed in the package root as the script that the start-up ends in; each run of it raises
    // entryRuns by one.
    write("main.lua", kEntryScript);
    ::setenv(ResourceCipher::kKeyVariable, kKey, 1);
    // The activity comes first because the SDK is given a bare pointer to it.
    activity_ = std::make_unique<device::FakeActivity>();
    sdk_ = std::make_unique<device::FakeChannelSdk>(activity_.get());
    installShellLibrary();
    // The folder for downloaded content below the writable path; tests put an older version's
    // files here before they launch.
    store_ = root_ + "writable/com.zelk.game/";
  }
  // The order matters: the director goes before the script engine and the application, the SDK
  // before the activity it points to, and the Java side after both. Most of this state is shared
  // by the process and would otherwise leak into the next test.
  void TearDown() override {
    printLogOnFailure();
    vx::Director::destroyInstance();
    scripthost::ScriptEngine::destroy();
    applicationOwner().reset();
    vx::GLProgramState::purgeSharedStates();  // the sprites' shared program states
    scriptKeyHolder().reset();
    sdk_.reset();
    activity_.reset();
    device::setOnLoad(nullptr);
    vx::CSLoader::destroyInstance();
    vx::Configuration::destroyInstance();
    vx::AudioEngine::end();
    resetEnvironmentCaches();
    UIHooks::reset();
    device::JavaVM::reset();
    ::unsetenv(ResourceCipher::kKeyVariable);
    vx::Application::facts() = vx::Application::Facts();
    ShellFilesTest::TearDown();
  }

  // Loading the library and then creating the surface is the device's start order. Calling
  // surfaceCreated again later, without a new load, plays a lost graphics context. A failed ASSERT
  // here leaves only launch(), not the test that called it.
  void launch() {
    ASSERT_EQ(activity_->loadLibrary(), device::kJniVersion1_4);
    activity_->surfaceCreated(1280, 800);
  }
  // Frames of 1/60 s until pred holds; false after `limit` frames.
  template <class Pred>
  bool runUntil(Pred pred, int limit = 600) {
    // The condition is tested before each frame, so one that already holds costs no time. The
    // default limit of 600 frames is ten simulated seconds. A condition that is never true runs
    // exactly `limit` frames, which is how tests let time pass.
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      vx::Director::getInstance()->mainLoop(1.0f / 60.0f);
      // Simulated seconds, summed over all calls in a test; differences between two readings
      // measure delays.
      seconds_ += 1.0 / 60.0;
    }
    // Tested once more, for a condition that the last frame made true.
    return pred();
  }
  int entryRuns() {
    // instance() would create an engine, so a question asked before the script host has started
    // must stop here.
    if (!scripthost::ScriptEngine::exists()) return 0;
    lua_State* L = scripthost::ScriptEngine::instance().state();
    lua_getglobal(L, "entryRuns");
    // A global that is not set yet reads as nil, which converts to 0.
    const int n = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return n;
  }
  // False when the chunk fails to compile, raises an error or fails an assert of its own.
  bool lua(const std::string& code) { return scripthost::ScriptEngine::instance().stack().executeString(code.c_str()); }
  // The layer of the running scene, of type T.
  template <class T>
  T* running() {
    // Looks only at the scene's direct children and returns the first of the type; null without a
    // scene or a match.
    vx::Scene* scene = vx::Director::getInstance()->getRunningScene();
    if (scene == nullptr) return nullptr;
    for (vx::Node* child : scene->getChildren())
      if (auto* t = dynamic_cast<T*>(child)) return t;
    return nullptr;
  }
  int logCount(const std::string& part) const {
    int n = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::string& line : log_) n += line.find(part) != std::string::npos;
    return n;
  }
  int sdkCalls(const std::string& method) const {
    int n = 0;
    for (const auto& c : sdk_->calls()) n += c.method == method;
    return n;
  }

  // Declared before sdk_, so that the SDK is also destroyed first when the members go by
  // themselves.
  std::unique_ptr<device::FakeActivity> activity_;
  std::unique_ptr<device::FakeChannelSdk> sdk_;
  std::string store_;
  double seconds_ = 0;
};

// The frame's size and ratio choose both the design size and the policy. 1920 x 1080 (1.78) and
// 2340 x 1080 (2.17) share 1136 x 640, but the wider one is fixed by height.
TEST(DesignResolution, TheTableOfFrames) {
  using vx::ResolutionPolicy;
  struct Case {
    int w, h;
    float dw, dh;
    ResolutionPolicy policy;
  };
  const Case cases[] = {
      {1024, 768, 1024, 768, ResolutionPolicy::FIXED_HEIGHT},  // both bounds of the first row inclusive
      {960, 640, 960, 640, ResolutionPolicy::FIXED_HEIGHT},
      {2048, 1536, 1024, 768, ResolutionPolicy::NO_BORDER},
      {960, 769, 1136, 640, ResolutionPolicy::FIXED_HEIGHT},  // one pixel off the first row, ratio 1.248
      {1920, 1080, 1136, 640, ResolutionPolicy::NO_BORDER},
      {2340, 1080, 1136, 640, ResolutionPolicy::FIXED_HEIGHT},
      {1280, 800, 1228, 768, ResolutionPolicy::NO_BORDER},  // exactly 1.6
      {1500, 1000, 960, 640, ResolutionPolicy::NO_BORDER},
  };
  // The frame size is printed with each check to tell which row failed.
  for (const Case& c : cases) {
    const DesignResolution d = designResolutionFor(c.w, c.h);
    EXPECT_EQ(d.width, c.dw) << c.w << "x" << c.h;
    EXPECT_EQ(d.height, c.dh) << c.w << "x" << c.h;
    EXPECT_EQ(d.policy, c.policy) << c.w << "x" << c.h;
  }
}

TEST(GetAppVersion, TheTransformedVersionName) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.3", "1.0.2"}, {"1.2", "1.0.2"}, {"3", "3.0.3"}, {"2.10.5.7", "2.0.10.5"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(transformAppVersion(in), out) << in;
}

TEST_F(StartupTest, FromTheLoadToTheEntryScript) {
  launch();
  vx::Director* director = vx::Director::getInstance();
  // The checks below read through the view, so the test stops here without one.
  ASSERT_NE(director->getOpenGLView(), nullptr);
  EXPECT_EQ(director->getOpenGLView()->getViewName(), "Android app");
  // The 1280 x 800 frame of launch() has a ratio of exactly 1.6, the case that DesignResolution
  // expects to give 1228 x 768.
  EXPECT_EQ(director->getOpenGLView()->getDesignResolutionSize(), vx::Size(1228, 768));
  EXPECT_EQ(director->getOpenGLView()->getResolutionPolicy(), vx::ResolutionPolicy::NO_BORDER);
  EXPECT_EQ(director->getProjection(), vx::Director::Projection::_2D);
  EXPECT_TRUE(activity_->keepScreenOn());
  EXPECT_TRUE(ResourceCipher::enabled()) << "the key comes from the setting";

  ASSERT_TRUE(runUntil([&] { return logIndex("logo end") >= 0; }));
  // Read at the first frame that shows the line, so the fade is measured from the logo's end and
  // not from the launch.
  const double logoEnd = seconds_;
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  EXPECT_GE(seconds_ - logoEnd, 1.0) << "a one-second fade to the hot-fix scene";
  EXPECT_NE(running<InstallLayerKivo>(), nullptr);
  EXPECT_EQ(scriptKeyHolder(), nullptr) << "the script host start consumed the key holder";

  // The order: the logo entered, the modules in theirs, the logo ended,
  // the hot-fix scene skipped the update and ran the entry script.
  std::vector<int> order;
  for (const char* line : {"AppStartTime: LogoScene Enter", "====>appVersion:1.0.0 oldAppVersion:",
                           "registered engine", "registered L10N", "registered shell functions",
                           "registered TableCache", "registered battle", "registered custom", "registered db",
                           "registered protobuf",
                           "registered TcpSocket", "registered SerializeHelper", "registered rich-text tags",
                           "logo end", "===>InstallLayerKivo::goStart()", "===>InstallLayerKivo::goNext()",
                           "===>InstallLayer::runMainLua = "}) {
    // A missing line gives -1. It is reported by name here, since the sort check alone could not
    // say which line was absent.
    order.push_back(logIndex(line));
    EXPECT_GE(order.back(), 0) << line;
  }
  // Compares positions in the log, so a module registered out of its turn fails even when all the
  // lines are present.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(logCount("the hot update is not built yet"), 0);
  EXPECT_EQ(vx::AudioEngine::getFile(LogoScene::loginMusicId()), LogoScene::kLoginMusic);

  // The shell's functions are in the main module; the hooks are installed.
  ASSERT_TRUE(lua("assert(vx.RelaunchApp and vx.CloseApp and vx.GetAppVersion() == '1.0.0' and "
                  "vx.GetStorePath():sub(-1) ~= '/' and vx.checkPermissions() == nil and "
                  "battle and vx.TcpSocket and SerializeHelper and L10N)"));
}

// The shell's gesture function: a drawn circle (in either direction, as
// the stroke is reversed) matches the one template; nothing for no points.
TEST_F(StartupTest, TheGestureFunctionRecognisesACircle) {
  // The gesture function is reached through the running script host, so the whole start-up has to
  // finish first.
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  // 64 points on a circle of radius 50 around (100, 100), stopping one step short of the starting
  // point. For an empty list the number of results is taken, which tells no result from a nil.
  ASSERT_TRUE(lua("local pts = {}\n"
                  "for i = 0, 63 do local a = i / 64 * 2 * math.pi\n"
                  "  pts[#pts + 1] = {x = 100 + 50 * math.cos(a), y = 100 + 50 * math.sin(a)} end\n"
                  "gestureName, gestureScore = vx.DollarRecognizer(pts)\n"
                  "gestureNothing = select('#', vx.DollarRecognizer({}))\n"));
  lua_State* L = scripthost::ScriptEngine::instance().state();
  lua_getglobal(L, "gestureName");
  lua_getglobal(L, "gestureScore");
  lua_getglobal(L, "gestureNothing");
  // Three globals were pushed in turn: the name lies at -3, the score at -2 and the count at -1.
  EXPECT_STREQ(lua_tostring(L, -3), "Circle");
  EXPECT_GT(lua_tonumber(L, -2), 0.8);
  EXPECT_EQ(lua_tointeger(L, -1), 0);
  lua_pop(L, 3);
}

TEST_F(StartupTest, MissingPermissionsAreAskedForAndGranted) {
  // Both settings must be made before launch(), because the permissions are checked before the
  // logo is shown.
  sdk_->setPermissionsGranted(false);
  sdk_->setPermissionAnswer("success");
  launch();
  ASSERT_TRUE(runUntil([&] { return running<KivoPermissionLayer>() != nullptr; }));
  EXPECT_EQ(logIndex("AppStartTime: LogoScene Enter"), -1) << "no logo before the permissions";
  vx::Node* button = vx::ui::Helper::seekNodeByName(running<KivoPermissionLayer>(), "Button");
  ASSERT_NE(button, nullptr);
  tap(button);
  // One tap sends exactly one request.
  EXPECT_EQ(sdkCalls("requestPermissions"), 1);
  // The granted answer leads on to the logo, and from there the start runs as usual.
  ASSERT_TRUE(runUntil([&] { return running<LogoScene>() != nullptr; }));
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
}

TEST_F(StartupTest, ARefusalShowsTheDialogAndTheLayerStays) {
  sdk_->setPermissionsGranted(false);
  // Any answer other than success would have to name what was refused; this one supplies the word
  // storage in the dialog's text.
  sdk_->setPermissionAnswer("permission_storage");
  launch();
  ASSERT_TRUE(runUntil([&] { return running<KivoPermissionLayer>() != nullptr; }));
  auto* layer = running<KivoPermissionLayer>();
  tap(vx::ui::Helper::seekNodeByName(layer, "Button"));
  // Runs three frames, enough for the answer to arrive and the dialog to be added.
  runUntil([] { return false; }, 3);
  MessageDialog* dialog = nullptr;
  for (vx::Node* child : layer->getChildren())
    if (auto* d = dynamic_cast<MessageDialog*>(child)) dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isTwoButtons());
  EXPECT_EQ(dialog->getContentLabel()->getString(), "Granted Premission storage Fail!");
  EXPECT_FALSE(dialog->getOneButton()->isVisible());
  // Confirming removes the dialog from its parent, which could free it; the extra reference keeps
  // the getParent() check valid.
  dialog->retain();
  tap(dialog->getConfirmButton());
  EXPECT_EQ(sdkCalls("goAppSetting"), 1);
  EXPECT_EQ(dialog->getParent(), nullptr) << "the confirm action removed the dialog";
  dialog->release();
  // 90 frames are 1.5 seconds, longer than the one-second fade, so a wrongly started scene change
  // would have shown by now.
  runUntil([] { return false; }, 90);
  EXPECT_EQ(running<KivoPermissionLayer>(), layer);
  EXPECT_EQ(entryRuns(), 0);
}

TEST_F(StartupTest, ContextLossWithoutALoggedInGameRestarts) {
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  // The second surface stands for the lost context. The script has not defined the login function,
  // which counts as not logged in.
  activity_->surfaceCreated(1280, 800);  // no globalIsGameLogin
  EXPECT_EQ(activity_->restartRequests(), 1);
  // The director ends within its next frames rather than inside the call.
  runUntil([] { return false; }, 2);
  EXPECT_TRUE(vx::Director::getInstance()->isEnded());
}

TEST_F(StartupTest, AFailingLoginQuestionRestartsAndLeavesTheStack) {
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  ASSERT_TRUE(lua("function globalIsGameLogin() error('no session table') end"));
  lua_State* L = scripthost::ScriptEngine::instance().state();
  // A marker value, so that the stack is not empty and a leftover error message or one pop too
  // many changes the height.
  lua_pushinteger(L, 7);
  const int top = lua_gettop(L);
  EXPECT_FALSE(isGameLogin());
  EXPECT_EQ(lua_gettop(L), top);
  lua_pop(L, 1);
  // The real path asks the same question again; an error counts as not logged in, so the game
  // restarts.
  activity_->surfaceCreated(1280, 800);
  EXPECT_EQ(activity_->restartRequests(), 1);
  EXPECT_GE(logIndex("===>globalIsGameLogin failed: "), 0);
}

TEST_F(StartupTest, ContextLossInALoggedInGameRelaunchesThroughTheClearScene) {
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  // Taken before the context loss and compared at the end: an unchanged count shows that no module
  // was registered again.
  const int registrations = logCount("registered battle");
  ASSERT_TRUE(lua("function globalIsGameLogin() return true end"));
  activity_->surfaceCreated(1280, 800);
  EXPECT_EQ(activity_->restartRequests(), 0);
  ASSERT_TRUE(runUntil([&] { return running<ClearScene>() != nullptr; }));
  const double entered = seconds_;
  ASSERT_TRUE(runUntil([&] { return running<ClearScene>() == nullptr; }));
  // The small tolerance absorbs the rounding from adding up steps of 1/60.
  EXPECT_GE(seconds_ - entered, 0.1 - 1e-6);
  // The count reaches 2 only because the Lua state, and the global in it, survived the relaunch.
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 2; }));
  EXPECT_GE(seconds_ - entered, 1.1 - 1e-6) << "0.1 s, then the one-second fade to the hot-fix scene";
  EXPECT_EQ(logCount("registered battle"), registrations) << "the same Lua state, registered once";
  EXPECT_EQ(logCount("AppStartTime: LogoScene Enter"), 1) << "no logo on the way back";
}

TEST_F(StartupTest, RelaunchWithoutTheLogoAlsoWithoutPermissions) {
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  // Withdrawn only after the first start, so that it affects the relaunches alone.
  sdk_->setPermissionsGranted(false);
  // Passing false leaves out the logo and the permission check with it, so the missing permissions
  // do not stop this relaunch.
  ASSERT_TRUE(lua("vx.RelaunchApp(false)"));
  const double asked = seconds_;
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 2; }));
  // The fade to the hot-fix scene still takes its second.
  EXPECT_GE(seconds_ - asked, 1.0);
  EXPECT_EQ(running<KivoPermissionLayer>(), nullptr);
  // With the logo (the default), missing permissions come first.
  ASSERT_TRUE(lua("vx.RelaunchApp()"));
  ASSERT_TRUE(runUntil([&] { return running<KivoPermissionLayer>() != nullptr; }));
}

TEST_F(StartupTest, AnApplicationUpdateCleansTheStoreBeforeStoringItsVersion) {
  vx::UserDefault* defaults = vx::UserDefault::getInstance();
  // Older than the 1.0.0 the fake device reports, which makes this start the first one after an
  // update.
  defaults->setStringForKey("ApplicationVersion", "0.9.0");
  defaults->setStringForKey("ResourceVersion", "17");
  defaults->setIntegerForKey("isObbDecompressed", 1);
  // write() does not create folders, so they have to exist before it is called.
  fs::create_directories(store_ + "assets/src");
  write("writable/com.zelk.game/assets/src/main.lua", "-- an old hot fix");
  write("writable/com.zelk.game/obb", "a file where the obb folder should be: it cannot be deleted as one");
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  EXPECT_FALSE(fs::exists(store_ + "assets"));
  // The new version is stored only when everything could be deleted. Storing it earlier would make
  // the next start skip the rest of the clean-up.
  EXPECT_EQ(defaults->getStringForKey("ApplicationVersion"), "0.9.0") << "kept: the clean-up runs again";
  EXPECT_EQ(defaults->getIntegerForKey("isObbDecompressed"), 0);
  EXPECT_GE(logIndex("===>Hotfix - cannot delete " + store_ + "obb/"), 0);

  // The next start, with the folder deletable, finishes the clean-up.
  fs::remove(store_ + "obb");
  fs::create_directories(store_ + "obb/x");
  // Plays the end of the process for these two, in the same order as TearDown; the settings and
  // the files stay for the second start.
  vx::Director::destroyInstance();
  scripthost::ScriptEngine::destroy();
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  EXPECT_FALSE(fs::exists(store_ + "obb"));
  EXPECT_EQ(defaults->getStringForKey("ApplicationVersion"), "1.0.0");
  // Left over, the old resource version would claim downloads that no longer exist.
  EXPECT_EQ(defaults->getStringForKey("ResourceVersion"), "") << "the downloads it counted are gone";
}

TEST_F(StartupTest, AnApplicationUpdateAlsoDropsAHotUpdateTheOldVersionLeftHalfInstalled) {
  vx::UserDefault::getInstance()->setStringForKey("ApplicationVersion", "0.9.0");
  // The old version's hot fix 1 installed, and its switch to hot fix 2
  // stopped once the old entry script was set aside.
  const std::string base = store_ + "assets";
  for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
           {base + "/main.lua", "hotFix = 1\n"},
           {base + "/project.manifest", R"({"version":"1"})"},
           {base + ".staging/new/main.lua", "hotFix = 2\n"},
           {base + ".staging/new/project.manifest", R"({"version":"2"})"}}) {
    fs::create_directories(fs::path(path).parent_path());
    // write() takes a path relative to root_, so that prefix is cut off the full path.
    write(path.substr(root_.size()), bytes);
  }
  const vx::CommitPaths paths{base + "/", base + ".staging/new/", base + ".backup/", base + ".journal"};
  // The limit of 2 stops the switch partway, and the next two checks make sure that it really did:
  // the old entry script now lies in the backup folder, from where a recovery could bring it back.
  const vx::CommitResult stopped = vx::commitStaged(paths, "project.manifest", 2);
  ASSERT_TRUE(stopped.stopped);
  ASSERT_TRUE(fs::exists(base + ".backup/main.lua"));
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  EXPECT_EQ(vx::UserDefault::getInstance()->getStringForKey("ApplicationVersion"), "1.0.0");
  // The hot-fix layer's manager of this start: nothing of the old version's
  // downloads may come back to shadow the new package.
  vx::AssetsManager* manager = vx::AssetsManager::create("project.manifest", base + "/", "https://127.0.0.1/");
  // If the clean-up had left the backup or the journal, the recovery could have put the old
  // scripts back into the folder that takes precedence over the package.
  EXPECT_FALSE(fs::exists(base + "/main.lua")) << "recovery: " << manager->recovery();
  EXPECT_FALSE(fs::exists(base + "/project.manifest"));
  // These lie beside the assets folder and not inside it, so deleting that folder alone would
  // leave them.
  for (const char* beside : {".staging", ".backup", ".journal"}) EXPECT_FALSE(fs::exists(base + beside)) << beside;
}

TEST_F(StartupTest, ALogoFileWithoutItsTimelineStillMovesOnOnce) {
  // The file has a timeline of tag 5 only, while the logo asks for tag 0, so no animation end can
  // move the start on.
  write("ui2/Loading.csb", R"({"root": {"type": "Layer", "name": "Loading"},
                               "timeline": {"tag": 5, "duration": 10}})");
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
  EXPECT_GE(logIndex("has no timeline of tag 0"), 0);
  // Two more seconds, in which a second move to the next scene would show.
  runUntil([] { return false; }, 120);
  int plays = 0;
  // Only history lines that begin with the play call count. The login music starts as the logo
  // hands over, so each extra hand-over would add a line.
  for (const std::string& line : vx::AudioEngine::history()) plays += line.find("play2d music/login.mp3") == 0;
  EXPECT_EQ(plays, 1) << "goNext ran once";
  EXPECT_EQ(entryRuns(), 1);
}

TEST_F(StartupTest, AProtectedEntryScriptRunsWithTheKeyFromTheSetting) {
  // Replaces the plain script from SetUp with a protected one, made with the same key that the
  // environment setting holds.
  write("main.lua", ResourceCipher::encrypt(kEntryScript, kKey));
  launch();
  ASSERT_TRUE(runUntil([&] { return entryRuns() == 1; }));
}

TEST_F(StartupTest, TheDialogsTextsFollowItsMode) {
  // No launch runs in this test, so the path to the layout files has to be set here.
  vx::FileUtils::getInstance()->setSearchPaths({root_});
  MessageDialog* dialog = MessageDialog::create();
  ASSERT_NE(dialog, nullptr);
  // Nothing else owns the dialog, as it is never added to a scene; the reference is given back at
  // the end.
  dialog->retain();
  ASSERT_NE(dialog->getCancelButton(), nullptr);
  // Expects each button to have a text child called name; without one this would read through a
  // null pointer.
  auto label = [](vx::Node* button) { return dynamic_cast<vx::ui::Text*>(button->getChildByName("name"))->getString(); };
  dialog->setCancelText("never shown");  // one-button mode: no effect
  dialog->setConfirmText("Fine");        // the one button's label
  EXPECT_EQ(label(dialog->getOneButton()), "Fine");
  dialog->setTwoButtons(true);
  // Neither text set in one-button mode reached the pair of buttons: Fine went to the single
  // button only.
  EXPECT_EQ(label(dialog->getConfirmButton()), "Confirm") << "the layout's own text";
  EXPECT_EQ(label(dialog->getCancelButton()), "Cancel");
  EXPECT_FALSE(dialog->getOneButton()->isVisible());
  EXPECT_TRUE(dialog->getConfirmButton()->isVisible() && dialog->getCancelButton()->isVisible());
  dialog->release();
}

TEST_F(StartupTest, TheStartLayersLabelsAndLight) {
  vx::FileUtils::getInstance()->setSearchPaths({root_});
  InstallLayerKivo* layer = InstallLayerKivo::create();
  ASSERT_NE(layer, nullptr);
  // Held by the test because the layer has no parent.
  layer->retain();
  ASSERT_NE(layer->getLoadingBarLight(), nullptr);
  ASSERT_NE(layer->getTipLabel(), nullptr);
  EXPECT_FALSE(layer->getLoadingBarLight()->isVisible()) << "setProgress(0) at initialisation";
  EXPECT_FALSE(layer->getStartPanel()->isVisible());
  // The light belongs to a bar that has begun to fill: it shows at 1 and hides again at 0.
  layer->setProgress(1);
  EXPECT_TRUE(layer->getLoadingBarLight()->isVisible());
  layer->setProgress(0);
  EXPECT_FALSE(layer->getLoadingBarLight()->isVisible());
  // An empty tip hides the label, and the next text brings it back.
  layer->setTipText("");
  EXPECT_FALSE(layer->getTipLabel()->isVisible());
  layer->setTipText("tip");
  EXPECT_TRUE(layer->getTipLabel()->isVisible());
  layer->release();
}

}  // namespace
