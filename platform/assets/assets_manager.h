// Public: the asset update manager - brings the package in the storage
// folder up to the version the gate host announced, from one CDN address.
//
// The check compares the installed version (the application's version name
// in three parts, then the local manifest's "version") with the remote
// version the caller hands over (the gate's answer):
//   a newer application part   -> state NEED_APP_UPDATE, event NEED_APP_UPDATE
//   only a newer resource part -> the remote manifest is fetched (events
//                                 MANIFEST_DOWNLOAD_BEGIN, MANIFEST_DOWNLOADED);
//                                 newer than the local one -> NEED_UPDATE and
//                                 NEW_VERSION_FOUND, nothing is downloaded
//                                 until update(); else ALREADY_UP_TO_DATE
//   anything else              -> UP_TO_DATE, event ALREADY_UP_TO_DATE.
// update() downloads the assets that the remote manifest adds or changes
// into a temporary folder, one after another through the engine's HTTP
// client: each is written (checked), passed to the verify callback and
// reported (ASSET_UPDATED or ERROR_UPDATING); a round that ends with failed
// assets reports UPDATE_FAILED and downloadFailedAssets() runs another round
// for just those. When every asset of the package has arrived, the zip
// assets are unpacked on a worker in their "decompressOrder"
// (DECOMPRESS_BEGIN, ERROR_DECOMPRESS on failure), the other files move from
// the temporary folder into storage, the remote manifest is written as
// "project.manifest" in storage, where the next manager finds it, and
// UPDATE_FINISHED follows.
//
// A manifest from storage wins over the bundled one when its version is not
// older. A remote version file is not supported: the gate's answer takes its
// place, and the version states 1 to 3 are never entered.
//
// Events reach listeners made by createAssetsManagerListener on the main
// thread, each in a later frame than the call that caused it (a handler may
// call the manager again). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/manifest.h"
#include "platform/engine/ref.h"

namespace vx {

class AssetsManager;
class EventListenerCustom;

struct AssetsManagerEvent {
  enum Code {
    ERROR_NO_LOCAL_MANIFEST = 1,
    ERROR_DOWNLOAD_MANIFEST = 2,
    ERROR_PARSE_MANIFEST = 3,
    NEW_VERSION_FOUND = 4,
    ALREADY_UP_TO_DATE = 5,
    UPDATE_PROGRESSION = 6,
    ASSET_UPDATED = 7,
    ERROR_UPDATING = 8,
    UPDATE_FINISHED = 9,
    UPDATE_FAILED = 10,
    ERROR_DECOMPRESS = 11,
    NEED_APP_UPDATE = 12,
    DECOMPRESS_BEGIN = 13,
    MANIFEST_DOWNLOAD_BEGIN = 14,
    MANIFEST_DOWNLOADED = 15,
  };
  AssetsManager* manager = nullptr;
  int code = 0;
  std::string assetId;
  std::string message;
  float percent = 0;  // 0 to 100
  int64_t downloaded = 0;
  int64_t total = 0;
};

class AssetsManager : public Ref {
 public:
  enum State {
    UNCHECKED = 0,
    PREDOWNLOAD_VERSION = 1,
    DOWNLOADING_VERSION = 2,
    VERSION_LOADED = 3,
    PREDOWNLOAD_MANIFEST = 4,
    DOWNLOADING_MANIFEST = 5,
    MANIFEST_LOADED = 6,
    NEED_UPDATE = 7,
    UPDATING = 8,
    UNZIPPING = 9,
    UP_TO_DATE = 10,
    FAIL_TO_UPDATE = 11,
    NEED_APP_UPDATE = 12,
  };
  static constexpr const char* kVerifyFailed = "Asset file verification failed after downloaded";
  static constexpr const char* kManifestName = "project.manifest";

  using VerifyCallback = std::function<bool(const std::string& path, const ManifestAsset& asset)>;

  // localManifestPath is looked up through the search paths; storagePath is
  // a folder (a "/" is added when missing); cdnUrl is the base of every
  // remote address. Autoreleased.
  static AssetsManager* create(const std::string& localManifestPath, const std::string& storagePath,
                               const std::string& cdnUrl);
  ~AssetsManager() override;

  void setVerifyCallback(VerifyCallback callback) { verify_ = std::move(callback); }
  // The gate host's answer, e.g. "2.0.5.13"; its last part is the resource
  // version.
  void setRemoteVersion(const std::string& version) { remoteVersion_ = version; }
  // Defaults to the engine application's version name.
  void setAppVersionName(const std::string& name) { appVersionName_ = name; }

  bool isLocalManifestLoaded() const { return local_.isLoaded(); }
  State getState() const { return state_; }
  void checkUpdate();
  void update();
  void downloadFailedAssets();
  void deleteTempFolder();
  // Bytes the new version adds or changes (manifest sizes); 0 unless
  // NEED_UPDATE.
  float getPatchSize() const;

  const Manifest& localManifest() const { return local_; }
  const Manifest& remoteManifest() const { return remote_; }
  const std::string& storagePath() const { return storage_; }
  std::string tempPath() const { return storage_ + "_tmp/"; }
  // The custom event name this manager's events travel under.
  const std::string& eventName() const { return eventName_; }
  // The remote manifest's address for the remote version in force.
  std::string remoteManifestUrl() const;

 private:
  // Callbacks from other threads and later frames hold the token weakly and
  // do nothing once the manager is gone.
  struct Token {
    AssetsManager* manager;
  };
  AssetsManager(const std::string& localManifestPath, const std::string& storagePath, const std::string& cdnUrl);
  void post(int code, const std::string& assetId = {}, const std::string& message = {});
  void onRemoteManifest(bool ok, const std::string& body, const std::string& error);
  void startRound(std::vector<std::string> ids);
  void onAssetResponse(const std::string& id, bool ok, const std::vector<char>& body, const std::string& error);
  void failAsset(const std::string& id, const std::string& message);
  void endRound();
  void finish();

  Manifest local_;
  Manifest remote_;
  std::string storage_;
  std::string cdn_;
  std::string remoteVersion_;
  std::string appVersionName_;
  std::string eventName_;
  VerifyCallback verify_;
  State state_ = UNCHECKED;
  std::vector<std::string> toUpdate_;  // ids the remote manifest adds or changes
  std::vector<std::string> failed_;
  size_t pending_ = 0;
  int64_t totalBytes_ = 0;
  int64_t downloadedBytes_ = 0;
  uint64_t round_ = 0;  // responses of an earlier round are ignored
  std::shared_ptr<Token> token_;
};

// A listener for one manager's events (register it with the event
// dispatcher). Autoreleased.
EventListenerCustom* createAssetsManagerListener(AssetsManager* manager,
                                                 std::function<void(AssetsManagerEvent*)> handler);

}  // namespace vx
