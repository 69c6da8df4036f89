/*
 * Connects the Java shell's native calls to the engine and decides which scene comes next. The
 * load hook builds the application and registers the callbacks; the first surface then gives the
 * director its view, and the application's launch handler comes back here to run the start-up. A
 * later surface either swaps in the clearing scene, whose delayed step relaunches on the same
 * director, or ends the director and asks the device layer for a restart. The application and the
 * key holder sit in function-local statics that callers reach, and may replace, by reference.
 */
#include "app/startup.h"

#include <cstring>

#include "app/channel_api.h"
#include "app/custom/dragonbones/vx_factory.h"
#include "app/game_application.h"
#include "app/install_layer.h"
#include "app/install_layer_kivo.h"
#include "app/logo_scene.h"
#include "app/permission_layer.h"
#include "app/resource_cipher.h"
#include "app/ui_hooks.h"
#include "platform/device/engine_java.h"
#include "platform/device/java_vm.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/scripthost/script_engine.h"

namespace {

using device::JValue;

// The first scene of a start with the logo.
vx::Scene* logoOrPermissionScene() {
  return ChannelAPI::checkPermissions() ? LogoScene::createScene() : KivoPermissionLayer::createScene();
}

void registerShellNatives() {
  device::JavaVM& vm = device::JavaVM::instance();
  // The signature fixes what the handler may read: (II)V means two ints in args[0] and args[1] and
  // no result, so an empty JValue goes back.
  vm.registerNative(device::kRendererClass, "nativeInit", "(II)V", [](const std::vector<JValue>& args) {
    onSurfaceCreated(args[0].asInt(), args[1].asInt());
    return JValue();
  });
  vm.registerNative(device::kActivityClass, "nativeOnMemoryWarning", "()V", [](const std::vector<JValue>&) {
    vx::Director* director = vx::Director::getInstance();
    // The owner is tested as well as the view, because the pointer is empty until the load hook
    // has filled it.
    if (director->hasGLView() && applicationOwner()) applicationOwner()->applicationDidReceiveMemoryWarning();
    return JValue();
  });
  vm.registerNative(device::kHelperClass, "nativeDispathEventString", "(Ljava/lang/String;Ljava/lang/String;)V",
                    [](const std::vector<JValue>& args) {
                      vx::Director* director = vx::Director::getInstance();
                      // Without a view the event is dropped, not queued for later.
                      if (!director->hasGLView()) return JValue();
                      dispatchTextEvent(device::fromJavaString(args[0].asString()),
                                        device::fromJavaString(args[1].asString()));
                      return JValue();
                    });
  registerLuaStackNative();
}

}  // namespace

void dispatchTextEvent(const std::string& name, const std::string& text) {
  // The reference from new keeps the event alive while the listeners run; release gives it up once
  // the dispatch has returned.
  auto* event = new vx::EventCustom(name);
  event->userStr = text;
  vx::Director::getInstance()->getEventDispatcher()->dispatchEvent(event);
  event->release();
}

DesignResolution designResolutionFor(int width, int height) {
  using vx::ResolutionPolicy;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Frames within these inclusive bounds become their own design size: 1024 x 768 stays 1024 x 768
  // and never reaches the ratio table.
  if (height >= 640 && height <= 768 && width >= 960 && width <= 1136) return {w, h, ResolutionPolicy::FIXED_HEIGHT};
  // Single precision, as the screen reports it; the bounds compare in double.
  const double ratio = w / h;
  struct Row {
    double low, high;
    float width, height;
  };
  // The windows exclude their ends and do not overlap, so row order does not affect the result. A
  // 1920 x 1080 frame has the ratio 1.778 and gets 1136 x 640; 1280 x 800 has 1.6 and gets 1228 x
  // 768.
  static const Row kRows[] = {
      {1.49, 1.51, 960, 640}, {1.32, 1.34, 1024, 768}, {1.76, 1.78, 1136, 640}, {1.59, 1.61, 1228, 768}};
  for (const Row& row : kRows) {
    if (ratio > row.low && ratio < row.high) return {row.width, row.height, ResolutionPolicy::NO_BORDER};
  }
  // Ratios outside the four windows end here, such as 2400 x 1080 with 2.22. So does a zero
  // height, whose infinite or NaN ratio passes no comparison.
  return {1136, 640, ResolutionPolicy::FIXED_HEIGHT};
}

std::unique_ptr<GameApplication>& applicationOwner() {
  // Built on the first call, so it is ready whenever the load hook runs, whatever the order of
  // other static initialisers.
  static std::unique_ptr<GameApplication> app;
  return app;
}

std::unique_ptr<ScriptKeyHolder>& scriptKeyHolder() {
  static std::unique_ptr<ScriptKeyHolder> holder;
  return holder;
}

void installShellLibrary() { device::setOnLoad(&shellOnLoad); }

int32_t shellOnLoad() {
  // The previous application (a library loaded again in one process) goes
  // first: one application lives at a time.
  applicationOwner().reset();
  // Assignment alone would build the new application before deleting the old one, and the two
  // would overlap; the reset above prevents that.
  applicationOwner() = std::make_unique<GameApplication>();
  registerShellNatives();
  return device::kJniVersion1_4;
}

void onSurfaceCreated(int width, int height) {
  vx::Director* director = vx::Director::getInstance();
  if (director->getOpenGLView() == nullptr) {
    auto* view = new vx::GLView("Android app");
    // The frame size must be set before the application launches, because launchShell derives the
    // design resolution from it.
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    director->setOpenGLView(view);
    // The launch handler's result is ignored. The view is already with the director by now, so the
    // next surface counts as a lost context even if no application was there to launch.
    if (vx::Application* app = vx::Application::getInstance()) app->applicationDidFinishLaunching();
    return;
  }
  // The GL context was lost and made again: no texture is reloaded.
  if (isGameLogin()) {
    launchClearScene();
  } else {
    restartApp();
  }
}

bool launchShell() {
  device::setKeepScreenOnJNI(true);

  // The holder takes ownership of the pointer fromSetting returns, and the reference below stays
  // good only until the holder is next reset.
  scriptKeyHolder().reset(ScriptKeyHolder::fromSetting());
  const ScriptKeyHolder& keys = *scriptKeyHolder();
  // The hook and the key go in before prepareEnvironment, so that resources read from there on can
  // be decrypted. The sign's length comes from strlen, so it has to be zero-terminated text
  // without inner zeros.
  ResourceCipher::installFileHook();
  ResourceCipher::setKeyAndSign(keys.getKey(), keys.getKeyLength(), ResourceCipher::kSign,
                                static_cast<int>(std::strlen(ResourceCipher::kSign)));

  prepareEnvironment();

  vx::Director* director = vx::Director::getInstance();
  // With no view the resolution step is skipped and the launch still goes on to its first scene.
  if (vx::GLView* view = director->getOpenGLView()) {
    const vx::Size& frame = view->getFrameSize();
    const DesignResolution design =
        designResolutionFor(static_cast<int>(frame.width), static_cast<int>(frame.height));
    view->setDesignResolutionSize(design.width, design.height, design.policy);
    // Read back after the design resolution is set, since the visible size follows from it.
    director->setVisibleSize(view->getVisibleSize());
  }
  director->setProjection(vx::Director::Projection::_2D);
  vx::FileUtils::getInstance()->setPopupNotify(false);

  director->runWithScene(logoOrPermissionScene());
  return true;
}

// Repeats only the environment and scene steps of launchShell. The view, design resolution,
// projection and cipher key stay from the first launch, so that launch must have happened; hence
// replaceScene here and runWithScene there.
void relaunchApp(bool withLogo) {
  vx::SpriteFrameCache::getInstance()->releaseSpriteFramesFromFile(InstallLayer::kCommonSheet);
  vx::Director* director = vx::Director::getInstance();
  director->purgeAllCachedData();
  prepareEnvironment();
  if (withLogo) {
    director->replaceScene(logoOrPermissionScene());
  } else {
    director->replaceScene(vx::TransitionFade::create(1.0f, InstallLayerKivo::createScene()));
  }
}

void restartApp() {
  // The director is ended before the device layer is asked to start the application again.
  vx::Director::getInstance()->end();
  device::restartAppJNI();
}

void closeApp() { vx::Director::getInstance()->end(); }

void launchClearScene() { vx::Director::getInstance()->replaceScene(ClearScene::createScene()); }

bool isGameLogin() {
  if (!scripthost::ScriptEngine::exists()) return false;
  scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
  lua_State* L = stack.state();
  // Each exit below sets the stack back to this height, so the caller's Lua stack is unchanged
  // whatever the lookup or the call left on it.
  const int top = lua_gettop(L);
  // A raw read: a metatable on the globals must not raise outside protection.
  lua_pushliteral(L, "globalIsGameLogin");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // A missing global arrives as nil and fails this test, and so does a table that is merely
  // callable.
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, top);
    return false;
  }
  if (!stack.callFunction(0, 1)) {
    // A failed question is no answer: the safe way on is a full restart.
    vx::log("===>globalIsGameLogin failed: %s", stack.lastError().c_str());
    lua_settop(L, top);
    return false;
  }
  // Lua truth applies: only nil and false mean not logged in, so a script returning 0 answers yes.
  const bool loggedIn = lua_toboolean(L, -1) != 0;
  lua_settop(L, top);
  return loggedIn;
}

vx::Scene* ClearScene::createScene() {
  vx::Scene* scene = vx::Scene::create();
  if (ClearScene* layer = create()) scene->addChild(layer);
  return scene;
}

ClearScene* ClearScene::create() {
  auto* layer = new ClearScene();
  if (!layer->init()) {
    // Nothing else holds the layer yet, so a failed init can delete it directly. After autorelease
    // the pool owns that first reference, and the scene keeps the layer by adding it as a child.
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

void ClearScene::onEnterTransitionDidFinish() {
  vx::Layer::onEnterTransitionDidFinish();
  // Once, 0.1 s from now (the scheduler's delay is the wait before the one run).
  scheduleOnce(
      [](float) {
        // The factory is emptied before the relaunch, so the next scene does not start with its
        // old contents. The callback captures nothing, so it does not depend on this layer once
        // the scene is replaced.
        dragonBones::VxFactory::getInstance()->clear(true);
        relaunchApp(false);
      },
      0.1f, "restart");
}

// The delegate's launch handler lives with the start-up it runs.
bool GameApplication::applicationDidFinishLaunching() { return launchShell(); }
