/*
 * Runs the hot update between the channel SDK's ready signal and the entry script. The path is
 * goStart, a version request to the gate, beginUpdate, then an assets manager whose events arrive
 * in onUpdateEvent and whose state update reads on each frame. An error that needs an answer opens
 * a dialog whose button retries, quits or opens the shop; success sets the finished flag that
 * update turns into goNext. _assetsManager is null outside a round, so scheduled steps and dialog
 * actions that use it test it first. goNext, goExit and the destructor all pass through
 * releaseAssetsManager, which also removes the listeners that hold this layer.
 */
#include "app/install_layer_kivo.h"

#include <ctime>

#include "app/channel_api.h"
#include "app/game_application.h"
#include "app/hot_update_rules.h"
#include "app/l10n.h"
#include "app/message_dialog.h"
#include "app/remote_version.h"
#include "app/table_cache.h"
#include "platform/assets/assets_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/http_client.h"
#include "platform/engine/log.h"
#include "platform/engine/user_default.h"

namespace {

using Event = vx::AssetsManagerEvent;

// Process-wide, as long as the process lives: the update-failed events in a
// row, and the tip animation of the manifest wait.
int gUpdateFailedInARow = 0;
float gTipTimer = 0;
int gTipDots = 0;

std::string remoteResourceVersion() {
  const auto* app = dynamic_cast<const GameApplication*>(vx::Application::getInstance());
  return app ? app->getRemoteResourceVersion() : getRemoteVersionResourcePart();
}

std::string configText(const char* key) {
  const vx::Value& value = vx::Configuration::getInstance()->getValue(key);
  return value.isNull() ? std::string() : value.asString();
}

const std::string& text(const char* key) { return L10N::getInstance()->getString(key); }

}  // namespace

vx::Scene* InstallLayerKivo::createScene() {
  vx::Scene* scene = vx::Scene::create();
  if (InstallLayerKivo* layer = create()) {
    layer->setName(kLayerName);
    layer->setKeyboardEnabled(true);
    scene->addChild(layer, 1);
  }
  return scene;
}

InstallLayerKivo* InstallLayerKivo::create() {
  auto* layer = new InstallLayerKivo();
  if (!layer->init()) {
    // The destructor runs here as well and removes the channel listener, which init registers even
    // after a failed base init.
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

InstallLayerKivo::~InstallLayerKivo() { releaseAssetsManager(); }

bool InstallLayerKivo::init() {
  const bool ok = InstallLayer::init();
  // Registered here, before onEnterTransitionDidFinish asks for the state, so a ready signal
  // between the two is not lost.
  _channelInitListener = vx::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
      ChannelAPI::kInitEvent, [this](vx::EventCustom*) { onChannelReady(); });
  return ok;
}

void InstallLayerKivo::onEnterTransitionDidFinish() {
  // Calls Layer directly and passes over InstallLayer's version, which would run goStart at once
  // without waiting for the channel SDK.
  vx::Layer::onEnterTransitionDidFinish();
  scheduleUpdate();
  if (ChannelAPI::getInitState()) {
    onChannelReady();
  } else {
    vx::log("===>InstallLayerKivo: the channel SDK is not initialised yet; waiting for %s", ChannelAPI::kInitEvent);
  }
}

void InstallLayerKivo::onChannelReady() {
  // Once per layer: the SDK can report ready at the entering transition and
  // post its event as well, and a second flow would run beside the first.
  if (_channelReady) return;
  _channelReady = true;
  setStartPanelVisible(true);
  goStart();
}

// -- texts -----------------------------------------------------------------

std::string InstallLayerKivo::getTipText(int state) const { return text(hotupdate::tipKeyOfState(state)); }

std::string InstallLayerKivo::getButtonText(int index) const { return text(hotupdate::buttonKey(index)); }

std::string InstallLayerKivo::getErrorText(int code, const std::string& detail) const {
  std::string message = text(hotupdate::errorKeyOfCode(code));
  if (hotupdate::errorTakesDetail(code)) message += " " + detail;
  return message;
}

std::string InstallLayerKivo::formatSizeText(int64_t total, int64_t downloaded) {
  return hotupdate::formatSizeText(total, downloaded);
}

bool InstallLayerKivo::verifyAsset(const std::string& path, const vx::ManifestAsset& asset) {
  return hotupdate::fileMatchesMd5(path, asset.md5);
}

void InstallLayerKivo::track(const char* event, int state, const std::string& error) const {
  ChannelAPI::tivaneGameEvent(event, state, _cdnUrl, error);
}

void InstallLayerKivo::showDialog(const std::string& content, const std::string& confirm,
                                  std::function<void()> action) {
  MessageDialog* dialog = MessageDialog::create();
  if (dialog == nullptr) {
    vx::log("===>InstallLayerKivo: no message dialog; going on as if confirmed");
    action();
    return;
  }
  dialog->setContentText(content);
  dialog->setConfirmText(confirm);
  dialog->setConfirmCallback([this, action](MessageDialog* shown) {
    // Cleared before the action, so that a dialog opened by the action itself can set the flag
    // again; the removal comes last because it may destroy the dialog together with this callback.
    _dialogShown = false;
    action();
    shown->removeFromParent();
  });
  addChild(dialog);
  _dialogShown = true;
}

// -- the gate host -----------------------------------------------------------

void InstallLayerKivo::goStart() {
  vx::log("===>InstallLayerKivo::goStart()");
  ChannelAPI::setSDKLanguage(L10N::getInstance()->getLanguageIndex());
  setTipText(getTipText(0));
  const vx::Value& disable = vx::Configuration::getInstance()->getValue("DisableHotfix");
  // A missing setting counts as disabled: the update runs only when "DisableHotfix" is present and
  // false.
  if (disable.isNull() || disable.asBool()) {
    // Scheduled rather than flagged with setFinished, because update returns early while there is
    // no assets manager and would not see the flag.
    scheduleOnce([this](float) { goNext(); }, 0.0f, "goNext");
    return;
  }
  requestClientVersion();
}

void InstallLayerKivo::requestClientVersion() {
  // track sends _cdnUrl along, so it is filled before the first report; until initAssetsManager
  // picks one entry it is the whole setting, separators included.
  if (_cdnUrl.empty()) _cdnUrl = configText("CDNUpdateUrl");
  track("ResReq", 1, "-1");
  std::string region = vx::UserDefault::getInstance()->getStringForKey("LastKivoRegion");
  if (region.empty()) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // Without a remembered region the clock's offset is the key: 8 hours ahead of UTC looks up
    // "8", and an offset that finds no region falls back to "ASIA".
    const int offset = hotupdate::utcOffsetHours(local, utc);
    region = TableCache::getInstance()->findTableValue("timezone", "timezone", std::to_string(offset), "region");
    if (region.empty()) region = "ASIA";
  }
  const auto* app = dynamic_cast<const GameApplication*>(vx::Application::getInstance());
  const std::string environment = app ? app->getPhoneName() : std::string();
  std::string host;
  for (const std::string& key : hotupdate::gateHostKeys(environment, region)) {
    host = configText(key.c_str());
    if (!host.empty()) break;
  }
  if (host.empty()) {
    // Nothing would ever answer: go on without the update.
    vx::log("===>InstallLayerKivo: no gate host for region %s (environment \"%s\"); skipping the update",
            region.c_str(), environment.c_str());
    scheduleOnce([this](float) { goNext(); }, 0.0f, "goNext");
    return;
  }
  auto* request = new vx::HttpRequest();
  request->setRequestType(vx::HttpRequest::Type::GET);
  request->setUrl(hotupdate::clientVersionUrl(host));
  retain();  // until the response is handled
  // release must stay last in the callback: it can destroy the layer, since a layer that left the
  // screen meanwhile may be alive only through this reference.
  request->setResponseCallback([this](vx::HttpClient*, vx::HttpResponse* response) {
    onClientVersionResponse(response);
    release();
  });
  vx::HttpClient::getInstance()->sendImmediate(request);
  request->release();
}

void InstallLayerKivo::onClientVersionResponse(vx::HttpResponse* response) {
  if (!response->isSucceed()) {
    vx::log("===>InstallLayerKivo: version request failed: %s", response->getErrorBuffer().c_str());
    _onGetVersionInfoFailed();
    return;
  }
  std::string version;
  if (!hotupdate::parseClientVersionReply(response->getResponseDataString(), &version)) {
    vx::log("===>InstallLayerKivo: version reply refused: %s", response->getResponseDataString().c_str());
    _onGetVersionInfoFailed();
    return;
  }
  // Stored before beginUpdate, because initAssetsManager passes the stored version to the manager.
  setRemoteVersion(version);
  beginUpdate();
}

void InstallLayerKivo::_onGetVersionInfoFailed() {
  track("ResReq", 3, getErrorText(10, ""));
  showDialog(text("NetworkErrorWithRetry"), text("CommonBtnRetry"), [this] { requestClientVersion(); });
}

// -- the update --------------------------------------------------------------

std::string InstallLayerKivo::platformFolder() {
  // With no application or an unlisted platform the folder is empty, and the paths built from it
  // have no platform part.
  switch (vx::Application::getInstance() ? vx::Application::getInstance()->getTargetPlatform()
                                         : vx::Application::Platform::OS_UNKNOWN) {
    case vx::Application::Platform::OS_WINDOWS: return "windows/";
    case vx::Application::Platform::OS_MAC: return "mac/";
    case vx::Application::Platform::OS_ANDROID: return "android/";
    case vx::Application::Platform::OS_IPHONE:
    case vx::Application::Platform::OS_IPAD: return "ios/";
    default: return "";
  }
}

std::string InstallLayerKivo::languageFolder() const {
  const std::string folder = L10N::getInstance()->getUserSelectLang() + "/";
  const std::string manifest = "versions/" + platformFolder() + folder + configText("LocalManifestUrl");
  // The choice rests on a local manifest being present. beginUpdate and initAssetsManager both use
  // it, so the CDN folder and the local manifest stay in the same language.
  return vx::FileUtils::getInstance()->isFileExist(manifest) ? folder : "EN/";
}

void InstallLayerKivo::beginUpdate() {
  _cdnUrls = hotupdate::readCdnUrls(configText("CDNUpdateUrl"));
  if (!_cdnUrls.empty()) {
    track("ResReq", 2, "-1");
    const std::string folders = platformFolder() + languageFolder();
    // readCdnUrls ends each address with "/", so the folders can be appended directly; on Android
    // with no manifest for the user's language this adds "android/EN/".
    for (std::string& url : _cdnUrls) url += folders;
  }
  initAssetsManager();
  setTipText(getTipText(_assetsManager ? _assetsManager->getState() : 0));
  startUpdate();
}

void InstallLayerKivo::initAssetsManager() {
  if (!_cdnUrls.empty()) _cdnUrl = _cdnUrls[_cdnIndex % _cdnUrls.size()];
  if (_cdnUrl.empty()) _cdnUrl = configText("CDNUpdateUrl");
  if (_cdnUrl.empty()) {
    vx::log("===>InstallLayerKivo: Cdn url is empty.");
    scheduleOnce([this](float) { goNext(); }, 0.0f, "goNext");
    return;
  }
  vx::log("===>InstallLayerKivo: Cdn url is %s", _cdnUrl.c_str());
  const std::string manifest = "versions/" + platformFolder() + languageFolder() + configText("LocalManifestUrl");
  // Downloads land in the store's assets folder, which initSearchPaths places ahead of the
  // package, so they shadow the packaged files.
  _assetsManager = vx::AssetsManager::create(manifest, getStorePath() + "/assets/", _cdnUrl);
  _assetsManager->retain();
  _assetsManager->setRemoteVersion(getRemoteVersion());
  _assetsManager->setVerifyCallback(&InstallLayerKivo::verifyAsset);
}

void InstallLayerKivo::startUpdate() {
  if (_assetsManager == nullptr) return;  // no CDN: goNext is scheduled
  if (!_assetsManager->isLocalManifestLoaded()) {
    goNext();
    return;
  }
  // Listening starts before checkUpdate, so its first events are not missed.
  _updateListener = vx::createAssetsManagerListener(_assetsManager, [this](Event* e) { onUpdateEvent(e); });
  _updateListener->retain();
  vx::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_updateListener, 1);
  setTipText(getTipText(_assetsManager->getState()));
  scheduleOnce(
      [this](float) {
        // The manager may be gone by the time this runs, for instance when the screen was left.
        if (_assetsManager == nullptr) return;
        _assetsManager->checkUpdate();
        setTipText(getTipText(_assetsManager->getState()));
      },
      0.0f, "hotUpdate");
}

void InstallLayerKivo::continueUpdate() {
  // The old round ends before the index moves, and update idles on the null manager until the
  // scheduled step builds a new one. _sizeConfirmed is kept, so the next round does not ask about
  // the size again.
  releaseAssetsManager();
  ++_cdnIndex;
  // With three addresses the index runs 0, 1, 2, 0; with an empty list it returns to 0.
  if (_cdnIndex >= _cdnUrls.size()) _cdnIndex = 0;
  scheduleOnce(
      [this](float) {
        initAssetsManager();
        setTipText(getTipText(_assetsManager ? _assetsManager->getState() : 0));
        startUpdate();
      },
      0.0f, "continueUpdate");
}

void InstallLayerKivo::onUpdateEvent(Event* event) {
  const int state = _assetsManager ? _assetsManager->getState() : 0;
  switch (event->code) {
    case Event::ERROR_NO_LOCAL_MANIFEST:
    case Event::ERROR_DOWNLOAD_MANIFEST:
    case Event::ERROR_PARSE_MANIFEST:
      onError(state, event->code, nullptr);
      track("UpdateAsset", 3, getErrorText(event->code, ""));
      break;
    case Event::NEW_VERSION_FOUND: {
      if (_sizeConfirmed) {
        _assetsManager->update();
        // Set only once the download begins; a non-empty value later tells update to store the
        // version and goNext to reload.
        _pendingResourceVersion = remoteResourceVersion();
        break;
      }
      char size[64];
      // 3355443 bytes become "3.20MB".
      std::snprintf(size, sizeof size, "%.2fMB", _assetsManager->getPatchSize() / 1048576.0f);
      _sizeConfirmed = true;
      showDialog(getErrorText(4, size), getButtonText(0), [this] {
        if (_assetsManager == nullptr) return;
        _assetsManager->update();
        _pendingResourceVersion = remoteResourceVersion();
      });
      break;
    }
    case Event::ALREADY_UP_TO_DATE:
    case Event::UPDATE_FINISHED:
      // The count of failed rounds goes on (never reset by a
      // success).
      OnUpdateSuccess(event);
      track("ResDec", 2, "-1");
      break;
    case Event::UPDATE_PROGRESSION:
      OnProgress(state, event->percent, event->total, event->downloaded);
      break;
    case Event::ERROR_UPDATING:
    case Event::ERROR_DECOMPRESS:
    case Event::NEED_APP_UPDATE:
      // A needed application update is no download failure, so it leaves the remembered reason
      // alone.
      if (event->code != Event::NEED_APP_UPDATE)
        _lastFailure = hotupdate::downloadFailureReason(event->assetId, event->message);
      track("UpdateAsset", 3, getErrorText(event->code, ""));
      onError(state, event->code, event);
      break;
    case Event::UPDATE_FAILED:
      // The first four failures fetch the failed assets again; the fifth sets the count back to 0
      // and asks the player.
      if (++gUpdateFailedInARow <= 4) {
        _assetsManager->downloadFailedAssets();
        break;
      }
      gUpdateFailedInARow = 0;
      track("ResDec", 3, getErrorText(10, ""));
      onError(state, Event::UPDATE_FAILED, nullptr);
      break;
    case Event::DECOMPRESS_BEGIN:
      track("UpdateAsset", 2, "-1");
      track("ResDec", 1, "-1");
      break;
    case Event::MANIFEST_DOWNLOAD_BEGIN:
      track("UpdateAsset", 1, "-1");
      break;
    default:  // 7, 15, 0 and above 15
      break;
  }
}

void InstallLayerKivo::onError(int, int code, Event* event) {
  // A non-zero code stops update from going on until it is cleared, either below or by
  // OnUpdateSuccess.
  _lastErrorCode = code;
  std::string detail;
  std::string confirm;
  std::function<void()> action;
  const auto quit = [this] {
    // The round is closed before the director ends, while the event dispatcher is still there to
    // remove the listeners from.
    stopAndExit();
    vx::Director::getInstance()->end();
  };
  switch (code) {
    case Event::ERROR_NO_LOCAL_MANIFEST:
      confirm = getButtonText(0);
      action = quit;
      break;
    case Event::ERROR_DOWNLOAD_MANIFEST:
    case Event::ERROR_PARSE_MANIFEST:
    case Event::UPDATE_FAILED:
      confirm = getButtonText(2);
      action = [this] { continueUpdate(); };
      break;
    case Event::ERROR_UPDATING:
      // No action is set, so a single failed asset opens no dialog; its reason waits in
      // _lastFailure.
      detail = "[" + (event ? event->assetId : std::string()) + "]:(" + (event ? event->message : std::string()) + ")";
      break;
    case Event::ERROR_DECOMPRESS:
      detail = "[" + (event ? event->assetId : std::string()) + "]:(" + (event ? event->message : std::string()) + ")";
      confirm = getButtonText(0);
      action = quit;
      break;
    case Event::NEED_APP_UPDATE:
      confirm = getButtonText(3);
      action = [this] {
        stopAndExit();
        ChannelAPI::jumpToAppShop();
        vx::Director::getInstance()->end();
      };
      break;
    default:
      break;
  }
  if (!action) return;  // code 8 keeps _lastErrorCode until the round ends
  // A reason such as "HTTP status 404 (a.png)" replaces this text, while one that begins with "not
  // enough space" leaves it in place.
  std::string content = getErrorText(_lastErrorCode, detail);
  // A failed download says why: the last failed asset's reason (a refused or
  // oversized zip is not "not enough space").
  if ((code == Event::UPDATE_FAILED || code == Event::ERROR_DECOMPRESS) && !_lastFailure.empty() &&
      _lastFailure.rfind("not enough space", 0) != 0)
    content = downloadFailedText() + _lastFailure;
  _lastFailure.clear();
  // Cleared before the dialog opens: from here _dialogShown holds update back, and a code left
  // over would keep it standing still after the confirmation.
  _lastErrorCode = 0;
  showDialog(content, confirm, action);
}

std::string InstallLayerKivo::downloadFailedText() const {
  const std::string& localised = text(hotupdate::kDownloadFailedKey);
  // A text equal to its own key is taken as a missing translation and gets the English words.
  return localised == hotupdate::kDownloadFailedKey ? std::string("The download failed: ") : localised;
}

void InstallLayerKivo::resetFailedRoundCountForTest() { gUpdateFailedInARow = 0; }

void InstallLayerKivo::OnProgress(int state, float percent, int64_t total, int64_t downloaded) {
  vx::log("===>InstallLayerKivo::OnProgress curStage:%d totalSize:%lld nowSize:%lld", state,
          static_cast<long long>(total), static_cast<long long>(downloaded));
  if (state != _lastStage) _speedMeter.stop();
  std::string tip = getTipText(state);
  // A negative percent has no figure to show: the bar goes to 0 and the old progress text stays.
  if (percent < 0) {
    setProgress(0);
  } else {
    // Cut, not rounded: 99.9 shows as 99.
    const int p = static_cast<int>(percent);
    char progress[64];
    // In these states the version, the manifest or the assets are being fetched, so sizes and
    // speed have a meaning; 42 percent at 153600 bytes a second reads "42%(150.0KB/s)".
    if (state == 2 || state == 5 || state == 8) {
      tip += " " + formatSizeText(total, downloaded);
      if (state != _lastStage) {
        _lastStage = state;
        _speedMeter.start();
      }
      _speedMeter.setBytes(static_cast<uint32_t>(downloaded));
      std::snprintf(progress, sizeof progress, "%d%%(%.1fKB/s)", p, _speedMeter.bytesPerSecond() / 1024.0);
    } else {
      std::snprintf(progress, sizeof progress, "%d%%", p);
    }
    setProgressText(progress);
    setProgress(p);
  }
  setTipText(tip);
}

void InstallLayerKivo::OnUpdateSuccess(Event*) {
  vx::log("===>InstallLayerKivo::OnUpdateSuccess()");
  // An error code left by a single failed asset would keep update from reaching the finished flag.
  _lastErrorCode = 0;
  setFinished(true);
  setTipText(getTipText(10));
  setProgressText("");
}

void InstallLayerKivo::update(float dt) {
  if (_assetsManager == nullptr) return;
  _speedMeter.advance(dt);
  if (_dialogShown || _lastErrorCode != 0) return;
  if (isFinished()) {
    setFinished(false);
    // Must come before goNext, which empties the pending version.
    if (!_pendingResourceVersion.empty()) setResourceVersion(_pendingResourceVersion);
    goNext();
    return;
  }
  // The tip follows the manager through its states (the version file, the
  // manifest); progress events add the sizes in the downloading states.
  const int state = _assetsManager->getState();
  if (state != _tipState) {
    _tipState = state;
    // The manifest wait is left out because the dots below write the tip themselves.
    if (state != vx::AssetsManager::PREDOWNLOAD_MANIFEST) setTipText(getTipText(state));
  }
  if (state == vx::AssetsManager::PREDOWNLOAD_MANIFEST) {
    // Draws once, then waits until more than a second has been added up; the dots run 0, 1, 2, 3
    // and start again.
    if (gTipTimer == 0) {
      setTipText(getTipText(4) + std::string(static_cast<size_t>(gTipDots), '.'));
      gTipDots = (gTipDots + 1) % 4;
    }
    gTipTimer += dt;
    if (gTipTimer > 1.0f) gTipTimer = 0;
  }
}

// -- the end -----------------------------------------------------------------

void InstallLayerKivo::releaseAssetsManager() {
  // The destructor can run after the director is gone, and then the listeners are dropped without
  // being removed. Each pointer is set to null, so goNext, goExit and the destructor can follow
  // one another.
  vx::EventDispatcher* dispatcher =
      vx::Director::exists() ? vx::Director::getInstance()->getEventDispatcher() : nullptr;
  if (_updateListener != nullptr) {
    // Removed before the manager is released, so no late event of the old round reaches this
    // layer.
    if (dispatcher) dispatcher->removeEventListener(_updateListener);
    _updateListener->release();
    _updateListener = nullptr;
  }
  if (_assetsManager != nullptr) {
    _assetsManager->release();
    _assetsManager = nullptr;
  }
  // Not released, because init did not retain it. Once it is removed, a later ready signal no
  // longer reaches this layer.
  if (_channelInitListener != nullptr) {
    if (dispatcher) dispatcher->removeEventListener(_channelInitListener);
    _channelInitListener = nullptr;
  }
}

void InstallLayerKivo::stopAndExit() {
  _speedMeter.stop();
  goExit();
}

void InstallLayerKivo::goExit() {
  vx::log("===>InstallLayerKivo::goExit()<>");
  releaseAssetsManager();
  _sizeConfirmed = false;
}

void InstallLayerKivo::goNext() {
  vx::log("===>InstallLayerKivo::goNext()");
  releaseAssetsManager();
  _sizeConfirmed = false;
  // Filled only when a download was begun, so a start without an update skips the reload.
  if (!_pendingResourceVersion.empty()) {
    _pendingResourceVersion.clear();
    vx::FileUtils* files = vx::FileUtils::getInstance();
    // Lookups remembered from before the download could hide the new files, so they go first; the
    // configuration, search paths and string table are then read with the updated files in view,
    // and the entry script after them.
    files->purgeCachedEntries();
    if (files->isFileExist("config_user.plist"))
      vx::Configuration::getInstance()->loadConfigFile(files->fullPathForFilename("config_user.plist"));
    initSearchPaths();
    L10N::getInstance()->loadStringTable();
  }
  runMainLua();
}
