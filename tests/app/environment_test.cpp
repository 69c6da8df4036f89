// The application delegate and the environment on the fake device: the 36
// search paths in order (and the shadowing they give), the configuration
// files in their order, the store directory, the default font, the version
// getters and setters, and the lifecycle events reaching Lua handlers.
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_application.h"
#include "app/remote_version.h"
#include "app/ui_hooks.h"
#include "platform/device/fake_activity.h"
#include "platform/device/java_vm.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/scripthost/script_engine.h"
#include "tests/app/device_fixture.h"

namespace {

// Wraps key and value elements in a minimal property list. The entries are pasted in unescaped, so
// they must already be well-formed XML.
std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

class EnvironmentTest : public DeviceShellTest {
 protected:
  // The fake activity's answers are filled in before loadLibrary() and before the application
  // exists, so both start with the test's package name and paths. The store directory is named
  // after the package, and store_ carries a trailing slash that getStorePath() leaves off.
  void SetUp() override {
    DeviceShellTest::SetUp();
    UIHooks::reset();
    setRemoteVersion("1.0.0.1");
    activity_ = std::make_unique<device::FakeActivity>();
    activity_->answers().packageName = "com.zelk.test";
    activity_->answers().externalPath = "/ext/com.zelk.test";
    activity_->answers().externalConfig["ENV"] = "qa2";
    activity_->loadLibrary();
    app_ = std::make_unique<GameApplication>();
    store_ = root_ + "writable/com.zelk.test/";
  }
  // The application and the activity go first, then the engine singletons, and the Java side is
  // reset after them. The facts, the hooks and the cached paths are shared state, so they are put
  // back to keep one test from affecting the next.
  void TearDown() override {
    app_.reset();
    activity_.reset();
    scripthost::ScriptEngine::destroy();
    vx::Director::destroyInstance();
    vx::Configuration::destroyInstance();
    vx::AudioEngine::end();
    resetEnvironmentCaches();
    UIHooks::reset();
    device::JavaVM::reset();
    vx::Application::facts() = vx::Application::Facts();
    ShellFilesTest::TearDown();
  }
  // Writes a file at an absolute path or one under the package root.
  void put(const std::string& path, const std::string& bytes) {
    // A leading slash marks an absolute path; anything else lands under the package root.
    const std::string full = path[0] == '/' ? path : root_ + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
    // File lookups are cached, so without this a file written after a lookup could stay unseen.
    // The stream above is a temporary and has closed by now, so the bytes are already written.
    vx::FileUtils::getInstance()->purgeCachedEntries();
  }

  std::unique_ptr<device::FakeActivity> activity_;
  std::unique_ptr<GameApplication> app_;
  std::string store_;
};

// The order is the rule under test, because an earlier entry shadows a later one. Each root brings
// five entries: itself, res/, res/ui2/, res/map/ and src/. Three language roots give 15, assets,
// obb and store another 15, the writable path 1 and the package 5, which makes 36.
TEST_F(EnvironmentTest, SearchPathsAreTheThirtySixEntriesInOrder) {
  prepareEnvironment();
  // Short names for the roots: the store, its assets and obb directories, and the writable path
  // that contains the store.
  const std::string S = store_, A = S + "assets/", O = S + "obb/", W = root_ + "writable/";
  const std::string ml = "assets.multilanguage/EN/";  // no language setting: "EN"
  const std::vector<std::string> expected = {
      A + ml, A + ml + "res/", A + ml + "res/ui2/", A + ml + "res/map/", A + ml + "src/",
      O + ml, O + ml + "res/", O + ml + "res/ui2/", O + ml + "res/map/", O + ml + "src/",
      ml, ml + "res/", ml + "res/ui2/", ml + "res/map/", ml + "src/",
      A, A + "res/", A + "res/ui2/", A + "res/map/", A + "src/",
      O, O + "res/", O + "res/ui2/", O + "res/map/", O + "src/",
      S, S + "res/", S + "res/ui2/", S + "res/map/", S + "src/",
      W,
      "", "res/", "res/ui2/", "res/map/", "src/",
  };
  ASSERT_EQ(expected.size(), 36u);
  EXPECT_EQ(vx::FileUtils::getInstance()->getSearchPaths(), expected);
  EXPECT_EQ(getStorePath(), root_ + "writable/com.zelk.test");
  EXPECT_TRUE(std::filesystem::is_directory(store_));
  // Without a language the multilanguage entries are left out.
  EXPECT_EQ(buildSearchPaths("").size(), 21u);
  // Dropping the language takes away exactly the first 15 entries, 36 - 15 = 21, and leaves the
  // rest in the same order.
  EXPECT_EQ(buildSearchPaths(""), std::vector<std::string>(expected.begin() + 15, expected.end()));
}

TEST_F(EnvironmentTest, AFileInAnEarlierPathShadowsTheLaterOnes) {
  // From the last search path to the first: each copy shadows those before it here.
  const std::vector<std::string> copies = {
      "res/map/probe.txt",                                      // the package's res/map/
      "probe.txt",                                              // the package itself
      root_ + "writable/probe.txt",                             // the writable path
      store_ + "probe.txt",                                     // the store
      store_ + "obb/res/probe.txt",                             // the expansion files
      store_ + "assets/src/probe.txt",                          // the downloaded assets
      "assets.multilanguage/EN/res/probe.txt",                  // the package's language files
      store_ + "assets/assets.multilanguage/EN/probe.txt",      // downloaded language files
  };
  prepareEnvironment();
  vx::FileUtils* files = vx::FileUtils::getInstance();
  // Looked up once while no copy exists, which also gives the lookup cache the chance to remember
  // a miss.
  EXPECT_EQ(files->fullPathForFilename("probe.txt"), "");
  // Earlier copies stay on disk. At i = 3, for example, the package's two files and the writable
  // one are still there, and the store's "copy 3" must win over all of them.
  for (size_t i = 0; i < copies.size(); ++i) {
    put(copies[i], "copy " + std::to_string(i));
    EXPECT_EQ(files->getStringFromFile("probe.txt"), "copy " + std::to_string(i)) << copies[i];
  }
}

TEST_F(EnvironmentTest, ConfigurationFilesLoadInTheirOrderAndSetTheFont) {
  put("config.plist", plist("<key>EntryScript</key><string>pkg.lua</string>"
                            "<key>ResourceVersion</key><string>7</string>"
                            "<key>DefaultFont</key><string>fonts/a.ttf</string>"));
  // Only EntryScript is repeated in the user's file, so the test can tell overriding a key from
  // replacing the whole configuration.
  put(store_ + "config_user.plist", plist("<key>EntryScript</key><string>user.lua</string>"));
  // These bytes are no real font: it is enough that the file can be found.
  put("fonts/a.ttf", "font");
  prepareEnvironment();
  vx::Configuration* config = vx::Configuration::getInstance();
  EXPECT_EQ(config->getValue("EntryScript").asString(), "user.lua");  // the later file wins
  EXPECT_EQ(config->getValue("ResourceVersion").asString(), "7");      // the earlier file's stays
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "fonts/a.ttf");
  EXPECT_EQ(app_->getResourceVersion(), "7");
  EXPECT_TRUE(logged("===>store path: " + root_ + "writable/com.zelk.test"));
  EXPECT_TRUE(logged("===>external path: /ext/com.zelk.test"));
}

// Runs the preparation three times in one process: with no font at all, with the default font in
// place, and with a configured font that does not exist. The last run must not wipe out what the
// second one set.
TEST_F(EnvironmentTest, MissingFilesAreSkippedAndAMissingFontKeepsThePreviousOne) {
  prepareEnvironment();  // neither plist, nor the default font file
  EXPECT_FALSE(vx::Configuration::getInstance()->hasKey("EntryScript"));
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "");
  put("ui2/fonts/ArialUnicodeMS.ttf", "font");
  prepareEnvironment();
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "ui2/fonts/ArialUnicodeMS.ttf");
  // The default font file is still present here, and the configured name points at nothing.
  put("config.plist", plist("<key>DefaultFont</key><string>fonts/gone.ttf</string>"));
  prepareEnvironment();
  EXPECT_EQ(UIHooks::getDefaultTTFFile(), "ui2/fonts/ArialUnicodeMS.ttf");
}

TEST_F(EnvironmentTest, VersionsComeFromThePackageTheStoreAndTheRemoteText) {
  activity_->answers().versionName = "1.2.3";
  // The package's version is taken in when the library loads, so the changed answer needs a second
  // load.
  activity_->loadLibrary();
  EXPECT_EQ(app_->getAppVersion(), "1.2.3");
  EXPECT_EQ(app_->getRemoteAppVersion(), "1.0.0");
  EXPECT_EQ(app_->getRemoteResourceVersion(), "1");
  setRemoteVersion("2.3.4.567");
  EXPECT_EQ(app_->getRemoteAppVersion(), "2.3.4");
  EXPECT_EQ(app_->getRemoteResourceVersion(), "567");

  EXPECT_EQ(app_->getResourceVersion(), "");
  // Stored as a number to show that the getter turns it into text.
  vx::Configuration::getInstance()->setValue("ResourceVersion", vx::Value(12));
  EXPECT_EQ(app_->getResourceVersion(), "12");  // the configuration's, as text
  // The setter replaces the 12 in the configuration and also writes to the user defaults, which
  // are read back below.
  setResourceVersion("40");
  EXPECT_EQ(app_->getResourceVersion(), "40");
  EXPECT_EQ(vx::Configuration::getInstance()->getValue("ResourceVersion").asString(), "40");
  setApplicationVersion("1.2.3");
  // Both flushed: a fresh store reads them back from the file.
  vx::UserDefault::destroyInstance();
  EXPECT_EQ(vx::UserDefault::getInstance()->getStringForKey("ApplicationVersion"), "1.2.3");
  EXPECT_EQ(vx::UserDefault::getInstance()->getStringForKey("ResourceVersion"), "40");

  // The value is the ENV entry that SetUp placed in the external configuration.
  EXPECT_EQ(app_->getPhoneName(), "qa2");
  const GameApplication::GLContextAttrs attrs = app_->initGLContextAttrs();
  // Only the sum of the colour channels is fixed here, not how the 32 bits are shared out.
  EXPECT_EQ(attrs.redBits + attrs.greenBits + attrs.blueBits + attrs.alphaBits, 32);
  EXPECT_EQ(attrs.depthBits, 24);
  EXPECT_EQ(attrs.stencilBits, 8);
}

TEST_F(EnvironmentTest, PathsAreFixedOnFirstUseAndTheExternalOneRetriedWhileEmpty) {
  EXPECT_EQ(getStorePath(), root_ + "writable/com.zelk.test");
  // The store path was settled by the call above, so moving the writable path no longer changes
  // it. The fixture resets these caches, which lets each test start with its own path.
  vx::FileUtils::getInstance()->setWritablePath(root_ + "elsewhere/");
  EXPECT_EQ(getStorePath(), root_ + "writable/com.zelk.test");

  // An empty answer is not remembered, so the next call asks again. The first non-empty one,
  // /mnt/ext, then stays even though the device later answers /mnt/other.
  activity_->answers().externalPath = "";
  EXPECT_EQ(getExternalPath(), "");
  activity_->answers().externalPath = "/mnt/ext";
  EXPECT_EQ(getExternalPath(), "/mnt/ext");
  activity_->answers().externalPath = "/mnt/other";
  EXPECT_EQ(getExternalPath(), "/mnt/ext");
  // Every query to the Java side must release its local references, the repeated ones included.
  EXPECT_EQ(device::JavaVM::instance().liveLocalRefs(), 0u);
}

TEST_F(EnvironmentTest, LifecycleEventsReachLuaHandlers) {
  auto& engine = scripthost::ScriptEngine::instance();
  std::string error;
  engine.stack().setErrorReporter([&](const char* m) { error = m; });
  // The vx bindings have to be registered before the script below can name vx.Director.
  register_all_vx(engine.state());
  // The handlers append to a global table, so a later chunk can read what arrived and in which
  // order.
  ASSERT_TRUE(engine.stack().executeString(R"(
    seen = {}
    local dispatcher = vx.Director:getInstance():getEventDispatcher()
    for _, name in ipairs({"APP_ENTER_BACKGROUND_EVENT", "APP_ENTER_FOREGROUND_EVENT", "APP_MEMORY_WARNING_EVENT"}) do
      local listener = vx.EventListenerCustom:create(name, function(event) seen[#seen + 1] = event:getEventName() end)
      dispatcher:addEventListenerWithFixedPriority(listener, 1)
    end
  )", "=handlers")) << error;
  // Looped, so the sound cannot end by itself before its state is checked.
  const int sound = vx::AudioEngine::play2d("music.mp3", true);
  vx::Director* director = vx::Director::getInstance();

  activity_->pause();  // through the engine's native entry
  EXPECT_FALSE(director->isAnimating());
  EXPECT_EQ(vx::AudioEngine::getState(sound), vx::AudioEngine::AudioState::PAUSED);
  activity_->resume();
  EXPECT_TRUE(director->isAnimating());
  EXPECT_EQ(vx::AudioEngine::getState(sound), vx::AudioEngine::AudioState::PLAYING);
  // Called on the application directly, unlike pause and resume, which come in through the
  // activity.
  app_->applicationDidReceiveMemoryWarning();

  ASSERT_TRUE(engine.stack().executeString("result = table.concat(seen, ',')", "=check")) << error;
  lua_getglobal(engine.state(), "result");
  // One entry per event, in the order they were raised, shows that no handler ran twice.
  EXPECT_STREQ(lua_tostring(engine.state(), -1),
               "APP_ENTER_BACKGROUND_EVENT,APP_ENTER_FOREGROUND_EVENT,APP_MEMORY_WARNING_EVENT");
  lua_pop(engine.state(), 1);
  EXPECT_TRUE(device::JavaVM::instance().jniErrors().empty());
}

TEST_F(EnvironmentTest, TheLaunchHandlerPreparesTheEnvironment) {
  put("config.plist", plist("<key>EntryScript</key><string>pkg.lua</string>"));
  // The test never calls prepareEnvironment(), so the entry script and the 36 search paths found
  // afterwards come from the launch handler itself.
  EXPECT_TRUE(app_->applicationDidFinishLaunching());
  EXPECT_EQ(vx::Configuration::getInstance()->getValue("EntryScript").asString(), "pkg.lua");
  EXPECT_EQ(vx::FileUtils::getInstance()->getSearchPaths().size(), 36u);
  EXPECT_FALSE(vx::FileUtils::getInstance()->isPopupNotify());
}

}  // namespace
