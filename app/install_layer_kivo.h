// Public: `InstallLayerKivo`, the hot-fix scene's layer ("HotFixScene"),
// over the start-up layer base.
//
// It waits for the channel SDK (its initialisation state, else the event
// "CHANNEL_INIT_EVENT"), shows the start panel, tells the SDK the language
// and decides whether to update: with the configuration value
// "DisableHotfix" absent or true the update is skipped and the entry script
// runs on the next frame. Otherwise it asks the gate host of the player's
// region and environment for the client version ("<host>/getclientversion",
// a reply {"ret":0,"data":{"version":"a.b.c.d"}}), then brings the store's
// assets up to that version from the CDN entries of "CDNUpdateUrl" (tried in
// a ring) through the asset update manager, shows the manager's states and
// progress on the labels and bars, answers failures with message dialogs,
// reports tracking events to the channel SDK, and ends in goNext: after an
// update it records the resource version and reloads "config_user.plist",
// the search paths and the string table, then runs the entry script.
//
// The tip follows the manager's state frame by frame (the remote version
// file's states 1 to 3, state 4 with its animated dots, the manifest's 5);
// the dialogs of a fifth failed round (code 10) and of a failed zip (code
// 11) say why: "The download failed: " and the reason of the last failed
// asset ("MD5 mismatch (main.lua)", "HTTP status 404 (a.png)", a time-out,
// a refused name, "too large"); only a zip that does not fit the free space
// keeps the "not enough space" text. The count of failed rounds is
// process-wide and never reset by a success.
//
// The gate host and the CDN are spoken to over https with the peer verified;
// plain http only where the HTTP client allows it (loopback tests). With no
// gate host configured for the region the update is skipped (logged).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/download_speed_meter.h"
#include "app/install_layer.h"

namespace vx {
class AssetsManager;
struct AssetsManagerEvent;
class EventListenerCustom;
class HttpResponse;
struct ManifestAsset;
class Scene;
}  // namespace vx

class InstallLayerKivo : public InstallLayer {
 public:
  static constexpr const char* kLayerName = "HotFixScene";

  // A new scene holding the layer (z-order 1, keyboard on); not started.
  static vx::Scene* createScene();
  static InstallLayerKivo* create();

  void onChannelReady();
  void goStart() override;
  void goExit() override;
  void goNext() override;
  void onEnterTransitionDidFinish() override;
  void update(float dt) override;

  void requestClientVersion();
  void onClientVersionResponse(vx::HttpResponse* response);
  void beginUpdate();
  void initAssetsManager();
  void startUpdate();
  void onUpdateEvent(vx::AssetsManagerEvent* event);
  void onError(int state, int code, vx::AssetsManagerEvent* event);
  void continueUpdate();
  void OnProgress(int state, float percent, int64_t total, int64_t downloaded);
  void OnUpdateSuccess(vx::AssetsManagerEvent* event);
  void releaseAssetsManager();
  void stopAndExit();

  std::string getTipText(int state) const;
  std::string getButtonText(int index) const;
  std::string getErrorText(int code, const std::string& detail) const;
  static std::string formatSizeText(int64_t total, int64_t downloaded);
  static bool verifyAsset(const std::string& path, const vx::ManifestAsset& asset);
  // "The download failed: " (localised by "hotfix_error_downloadfailed"),
  // which the dialogs of codes 10 and 11 put before the reason.
  std::string downloadFailedText() const;
  // Tests: the process-wide count of failed rounds back to 0.
  static void resetFailedRoundCountForTest();

  // For hosts and tests.
  const std::vector<std::string>& cdnUrls() const { return _cdnUrls; }
  const std::string& cdnUrl() const { return _cdnUrl; }
  vx::AssetsManager* assetsManager() const { return _assetsManager; }
  bool isDialogShown() const { return _dialogShown; }
  // The platform and language folders of this run ("android/", "EN/"...).
  static std::string platformFolder();
  std::string languageFolder() const;

 protected:
  InstallLayerKivo() = default;
  ~InstallLayerKivo() override;
  bool init() override;

 private:
  void _onGetVersionInfoFailed();
  void track(const char* event, int state, const std::string& error) const;
  // A one-button dialog on the layer with the confirm action given; the
  // action runs with _dialogShown cleared and removes the dialog after.
  void showDialog(const std::string& content, const std::string& confirm, std::function<void()> action);

  std::vector<std::string> _cdnUrls;
  std::string _cdnUrl;
  uint32_t _cdnIndex = 0;
  bool _channelReady = false;
  bool _dialogShown = false;
  bool _sizeConfirmed = false;
  int32_t _lastErrorCode = 0;
  int32_t _lastStage = 0;
  DownloadSpeedMeter _speedMeter;
  std::string _pendingResourceVersion;
  std::string _lastFailure;  // "<reason> (<asset>)" of the last failed asset
  int _tipState = -1;        // the manager state whose tip shows
  vx::AssetsManager* _assetsManager = nullptr;
  vx::EventListenerCustom* _updateListener = nullptr;
  vx::EventListenerCustom* _channelInitListener = nullptr;
};
