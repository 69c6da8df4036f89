// The script host start (GameApplication::delayInit) and the shell's Lua
// functions.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/custom/dollar_recognizer.h"
#include "app/custom/dragonbones/lua/lua_db_runtime.h"
#include "app/custom/lua/lua_custom_runtime.h"
#include "app/game_application.h"
#include "app/lua_shell_modules.h"
#include "app/resource_cipher.h"
#include "app/startup.h"
#include "app/ui_hooks.h"
#include "battle/lua/lua_battle_runtime.h"
#include "platform/assets/assets_manager.h"
#include "platform/assets/manifest.h"
#include "platform/device/engine_java.h"
#include "platform/engine/director.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/font_atlas_diagnostics.h"
#include "platform/engine/http_client.h"
#include "platform/engine/log.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/ui_rich_text.h"
#include "platform/engine/user_default.h"
#include "platform/pbc/lua_protobuf.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"
#include "rnet/lua/lua_tcp_client_wrapper.h"
#include "rnet/lua/serialize_helper.h"

namespace {

using scripthost::ScriptError;

// -- the shell's Lua functions ([-n, +results]) -----------------------------

int argCount(lua_State* L) { return lua_gettop(L); }

int pushText(lua_State* L, const std::string& text) {
  scripthost::pushString(L, text);
  return 1;
}

// RelaunchApp([withLogo]): with the logo unless an argument says otherwise.
int shell_RelaunchApp(lua_State* L, ScriptError&) {
  const bool withLogo = argCount(L) >= 1 ? lua_toboolean(L, 1) != 0 : true;
  relaunchApp(withLogo);
  return 0;
}
int shell_RestartApp(lua_State*, ScriptError&) {
  restartApp();
  return 0;
}
int shell_CloseApp(lua_State*, ScriptError&) {
  closeApp();
  return 0;
}
int shell_GetStorePath(lua_State* L, ScriptError&) { return pushText(L, getStorePath()); }
int shell_GetPackageName(lua_State* L, ScriptError&) {
  const vx::Application* app = vx::Application::getInstance();
  return pushText(L, app != nullptr ? app->getPackageName() : vx::Application::facts().packageName);
}
int shell_GetPhoneName(lua_State* L, ScriptError&) {
  const auto* app = dynamic_cast<const GameApplication*>(vx::Application::getInstance());
  return pushText(L, app != nullptr ? app->getPhoneName() : device::getExternalConfigJNI("ENV"));
}
// The HTTP client's time-outs, whole seconds toward zero (a missing number is 0).
int shell_SetTimeoutForHttpConnect(lua_State* L, ScriptError&) {
  vx::HttpClient::getInstance()->setTimeoutForConnect(scripthost::toInt32(L, 1));
  return 0;
}
int shell_SetTimeoutForHttpRead(lua_State* L, ScriptError&) {
  vx::HttpClient::getInstance()->setTimeoutForRead(scripthost::toInt32(L, 1));
  return 0;
}
int shell_nothing(lua_State*, ScriptError&) { return 0; }
int shell_GetAppVersion(lua_State* L, ScriptError&) {
  const auto* app = dynamic_cast<const GameApplication*>(vx::Application::getInstance());
  return pushText(L, transformAppVersion(app != nullptr ? app->getAppVersion() : vx::Application::facts().version));
}
int shell_GetResVersion(lua_State* L, ScriptError&) {
  const auto* app = dynamic_cast<const GameApplication*>(vx::Application::getInstance());
  return pushText(L, app != nullptr ? app->getResourceVersion() : std::string());
}
int shell_getExternalPath(lua_State* L, ScriptError&) { return pushText(L, getExternalPath()); }
// DollarRecognizer(points) -> name, score: the stroke's points ("x", "y";
// nil reads 0) in reverse order through the gesture recogniser, made and
// given its templates on the first call; nothing for a non-table or an
// empty table.
int shell_DollarRecognizer(lua_State* L, ScriptError&) {
  static DollarRecognizer::Recognizer* recognizer = [] {
    auto* made = new DollarRecognizer::Recognizer();
    made->loadTemplates();
    return made;
  }();
  if (!lua_istable(L, 1)) return 0;
  const int n = static_cast<int>(lua_objlen(L, 1));
  if (n == 0) return 0;
  DollarRecognizer::Path2D stroke;
  stroke.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);
    double x = 0;
    double y = 0;
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "x");
      x = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
      lua_getfield(L, -2, "y");
      y = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
      lua_pop(L, 2);
    }
    lua_pop(L, 1);
    stroke.emplace_back(x, y);
  }
  std::reverse(stroke.begin(), stroke.end());
  const DollarRecognizer::Result result = recognizer->recognize(std::move(stroke));
  lua_pushlstring(L, result.name.data(), result.name.size());
  lua_pushnumber(L, result.score);
  return 2;
}
int shell_SetClippingEnabled(lua_State* L, ScriptError&) {
  vx::Director::getInstance()->setClippingEnabled(lua_toboolean(L, 1) != 0);
  return 0;
}
int shell_DumpFontAtlasImages(lua_State*, ScriptError&) {
  vx::dumpFontAtlasImages();
  return 0;
}
int shell_LaunchClearScene(lua_State*, ScriptError&) {
  launchClearScene();
  return 0;
}
int shell_getAppPath(lua_State* L, ScriptError&) {
  const vx::Application* app = vx::Application::getInstance();
  return pushText(L, app != nullptr ? app->getAppPath() : vx::Application::facts().appPath);
}
int shell_startGrayUpdate(lua_State*, ScriptError&) {
  dispatchTextEvent("GRAY_UPDATE_COMPLETE", "comp");
  return 0;
}
// checkPermissions(permission) -> bool; nothing unless given exactly one argument.
int shell_checkPermissions(lua_State* L, ScriptError&) {
  std::string permission;
  if (argCount(L) != 1) return 0;
  scripthost::readString(L, 1, &permission);
  lua_pushboolean(L, device::checkPermissionsJNI(permission) ? 1 : 0);
  return 1;
}
int shell_requestPermissions(lua_State* L, ScriptError&) {
  std::string permission;
  if (argCount(L) != 1) return 0;
  scripthost::readString(L, 1, &permission);
  device::requestPermissionsJNI(permission);
  return 0;
}
int shell_goAppSetting(lua_State*, ScriptError&) {
  device::goAppSettingJNI();
  return 0;
}

using scripthost::bind;
const luaL_Reg kShellFunctions[] = {
    {"RelaunchApp", bind<shell_RelaunchApp>},
    {"RestartApp", bind<shell_RestartApp>},
    {"CloseApp", bind<shell_CloseApp>},
    {"GetStorePath", bind<shell_GetStorePath>},
    {"GetPackageName", bind<shell_GetPackageName>},
    {"GetPhoneName", bind<shell_GetPhoneName>},
    {"SetTimeoutForHttpConnect", bind<shell_SetTimeoutForHttpConnect>},
    {"SetTimeoutForHttpRead", bind<shell_SetTimeoutForHttpRead>},
    {"PrintLeaks", bind<shell_nothing>},
    {"EnableLeakMonitor", bind<shell_nothing>},
    {"GetAppVersion", bind<shell_GetAppVersion>},
    {"GetResVersion", bind<shell_GetResVersion>},
    {"getExternalPath", bind<shell_getExternalPath>},
    {"ProfileStart", bind<shell_nothing>},
    {"ProfileEnd", bind<shell_nothing>},
    {"SetClippingEnabled", bind<shell_SetClippingEnabled>},
    {"DollarRecognizer", bind<shell_DollarRecognizer>},
    {"DumpFontAtlasImages", bind<shell_DumpFontAtlasImages>},
    {"LaunchClearScene", bind<shell_LaunchClearScene>},
    {"getAppPath", bind<shell_getAppPath>},
    {"startGrayUpdate", bind<shell_startGrayUpdate>},
    {"checkPermissions", bind<shell_checkPermissions>},
    {"requestPermissions", bind<shell_requestPermissions>},
    {"goAppSetting", bind<shell_goAppSetting>},
    {nullptr, nullptr},
};

// -- the script host start ------------------------------------------------

// The engine's modules, with its additions and extra bindings (the file
// helpers whose reads decrypt): register_all_vx opens them together.
void openEngine(lua_State* L) { register_all_vx(L); }
void openL10N(lua_State* L) { luaopen_L10N_luabinding(L); }
void openTableCache(lua_State* L) { register_all_table_cache(L); }
void openBattle(lua_State* L) {
  register_all_battle(L);
  register_all_battle_manual(L);
}
void openCustom(lua_State* L) {
  register_all_custom(L);
  register_all_custom_manual(L);
}
void openDragonBones(lua_State* L) {
  register_all_dragonbones(L);
  register_all_dragonbones_manual(L);
}
void openTcpSocket(lua_State* L) { luaopen_TcpSocket_luabinding(L); }
void openSerializeHelper(lua_State* L) { luaopen_SerializeHelper_luabinding(L); }
void openRichTextTags(lua_State*) { vx::ui::registerRichTextCustomTags(); }

struct ModuleStep {
  const char* name;
  void (*open)(lua_State* L);
};

// Every native module the scripts use, in the order they enter the state.
const ModuleStep kModules[] = {
    {"engine", openEngine},
    {"L10N", openL10N},
    {"shell functions", register_shell_functions},
    // (the engine's additional extensions and extra bindings: with "engine")
    {"TableCache", openTableCache},
    {"battle", openBattle},
    {"custom", openCustom},
    {"db", openDragonBones},
    {"protobuf", pbc_preload},
    {"TcpSocket", openTcpSocket},
    {"SerializeHelper", openSerializeHelper},
    {"rich-text tags", openRichTextTags},
};

// Deletes a store folder ("dir/") with its contents; true once nothing of
// that name is left (also when there was none).
bool removeFolder(const std::string& folder) {
  vx::FileUtils::getInstance()->removeDirectory(folder);
  std::error_code ec;
  const std::filesystem::path path(folder.substr(0, folder.find_last_not_of('/') + 1));
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

// An application update makes every earlier download stale. The new version
// is stored only once both folders are gone, so a failed clean-up runs
// again at the next start instead of leaving old scripts to shadow the new
// package; the stored resource version went with the downloads. What an
// update of the assets folder left beside it goes too: the journal of a
// switch the old version did not finish would otherwise have this start's
// update manager roll the old files back into the emptied folder.
void cleanUpAfterAppUpdate(const GameApplication* app) {
  vx::UserDefault* defaults = vx::UserDefault::getInstance();
  const std::string stored = defaults->getStringForKey("ApplicationVersion");
  const std::string current = app != nullptr ? app->getAppVersion() : vx::Application::facts().version;
  vx::log("====>appVersion:%s oldAppVersion:%s", current.c_str(), stored.c_str());
  if (stored == current) return;

  const std::string assets = getStorePath() + "/" + "assets/";
  const std::string obb = getStorePath() + "/" + "obb/";
  const bool assetsGone = vx::AssetsManager::removeStorage(assets);
  vx::log("Hotfix - Cleanup base folder %s ", assets.c_str());
  const bool obbGone = removeFolder(obb);
  defaults->setIntegerForKey("isObbDecompressed", 0);
  vx::log("Cleanup obb folder %s ", obb.c_str());
  for (const auto& [path, gone] : {std::pair{assets, assetsGone}, std::pair{obb, obbGone}}) {
    if (!gone) vx::log("===>Hotfix - cannot delete %s; the clean-up runs again at the next start", path.c_str());
  }
  if (!assetsGone || !obbGone) {
    defaults->flush();
    return;
  }
  defaults->deleteValueForKey("ResourceVersion");
  setApplicationVersion(current);
}

// Scripts and zipped chunks that begin with the sign are XXTEA under the key.
scripthost::LuaStack::ChunkDecoder scriptDecoder(const std::string& key, const std::string& sign) {
  return [key, sign](const char* bytes, size_t length, std::string* out) {
    if (key.empty() || length <= sign.size() || std::memcmp(bytes, sign.data(), sign.size()) != 0) return false;
    if (!ResourceCipher::decryptPayload(bytes + sign.size(), length - sign.size(), key, out)) out->clear();
    return true;
  };
}

}  // namespace

void register_shell_functions(lua_State* L) {
  scripthost::BindingRegistry::open(L);
  scripthost::BindingRegistry::beginModule(L, nullptr);
  scripthost::BindingRegistry::registerModule(L, scripthost::kMainModule, kShellFunctions);
  scripthost::BindingRegistry::endModule(L);
}

// The asset update manager reads the installed version the same way.
std::string transformAppVersion(const std::string& version) { return vx::normaliseAppVersion(version); }

void GameApplication::delayInit() {
  std::unique_ptr<ScriptKeyHolder>& holder = scriptKeyHolder();
  if (!holder) return;

  cleanUpAfterAppUpdate(dynamic_cast<const GameApplication*>(vx::Application::getInstance()));

  scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
  stack.setChunkDecoder(scriptDecoder(std::string(holder->getKey(), static_cast<size_t>(holder->getKeyLength())),
                                      ResourceCipher::kSign));
  lua_State* L = stack.state();
  for (const ModuleStep& step : kModules) {
    step.open(L);
    vx::log("===>delayInit: registered %s", step.name);
  }
  installUIHooks();
  holder.reset();
}
