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
// When the local manifest names a "remoteVersionUrl", the remote version
// file is fetched first (states 1, 2, 3): a version there that is not newer
// than the local manifest's ends the check (ALREADY_UP_TO_DATE) without the
// manifest; one that cannot be fetched or read is logged and the manifest
// is fetched all the same. The manager then passes through state 4 (one
// frame) before it fetches the remote manifest (state 5).
//
// update() runs in two phases, so that an attempt never loses a file of the
// installed version:
//   staging: every asset the remote manifest adds or changes is streamed
//     into "<storage>.staging/" - a folder beside the storage folder, never
//     inside it - from the CDN address plus the *local* manifest's
//     "packageUrl" (so a switch of CDN entry moves every download with it).
//     Each download fails after an idle time-out (no byte for N seconds),
//     is bounded by the manifest's size (a setting for assets without one),
//     is continued with a range request where the server allows it, and is
//     checked there (size, then the verify callback) before it counts as
//     staged. Each asset is reported (ASSET_UPDATED or ERROR_UPDATING with
//     the reason); a round that ends with failed assets reports
//     UPDATE_FAILED, and downloadFailedAssets() runs another round for just
//     those. Staged files outlive a failed round and a failed run (the
//     folder is kept while the remote manifest stays the same).
//   commit: once every asset of the version is staged, the new tree is
//     assembled on a worker - the zip assets unpacked in "decompressOrder"
//     (DECOMPRESS_BEGIN first; streamed and bounded, see zip_unpacker.h;
//     ERROR_DECOMPRESS on failure), the plain files linked beside them,
//     the remote manifest as "project.manifest" - and then switched into
//     storage with a journal (staged_commit.h), the manifest last, and
//     UPDATE_FINISHED follows. A process stopped during the switch is
//     finished or rolled back when the next manager is created.
// Every failure on the worker, exceptions included, is a reported failure.
//
// A manifest from storage wins over the bundled one when its version is not
// older.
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
class HttpResponse;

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

  // Bounds and time-outs (see the README's hot update section).
  // Seconds without a byte before a download fails; 0 (the default) takes
  // the HTTP client's read time-out (60 s unless the scripts changed it).
  void setIdleTimeout(int seconds) { idleTimeout_ = seconds; }
  int idleTimeout() const;
  // The largest asset whose manifest entry has no "size" (256 MiB).
  void setMaxUnsizedAssetBytes(int64_t bytes) { maxUnsizedAsset_ = bytes; }
  // The largest remote manifest or version file (16 MiB).
  void setMaxManifestBytes(int64_t bytes) { maxManifest_ = bytes; }
  // All zip assets of one update together: unpacked bytes (1 GiB) and
  // entries (100,000).
  void setMaxUnpackedBytes(int64_t bytes) { maxUnpacked_ = bytes; }
  void setMaxZipEntries(int64_t entries) { maxZipEntries_ = entries; }
  // Tests: the commit stops after this many of its steps, as a process
  // killed there would (see staged_commit.h); -1 (the default) never.
  void setCommitStopForTest(int steps) { commitStop_ = steps; }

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
  // Beside the storage folder: "<storage>.staging/", its backup folder and
  // its journal.
  std::string tempPath() const { return base_ + ".staging/"; }
  std::string backupPath() const { return base_ + ".backup/"; }
  std::string journalPath() const { return base_ + ".journal"; }
  // Deletes a storage folder and what an update leaves beside it: the
  // journal first (an interrupted switch must not be rolled back into the
  // emptied folder later, bringing back the files it had set aside), then
  // the backup and staging folders, then storage. True once none is left;
  // a false one can be run again. For an application update, whose package
  // every earlier download would shadow.
  static bool removeStorage(const std::string& storagePath);
  // The custom event name this manager's events travel under.
  const std::string& eventName() const { return eventName_; }
  // The remote manifest's address for the remote version in force.
  std::string remoteManifestUrl() const;
  // The remote version file's address; empty when the local manifest names
  // none.
  std::string remoteVersionUrl() const;
  // Downloads that continued earlier bytes with a range (206 answers).
  int resumedDownloads() const { return resumed_; }
  // What the last recovery of an interrupted commit did ("" for none).
  const std::string& recovery() const { return recovery_; }

 private:
  // Callbacks from other threads and later frames hold the token weakly and
  // do nothing once the manager is gone.
  struct Token {
    AssetsManager* manager;
  };
  AssetsManager(const std::string& localManifestPath, const std::string& storagePath, const std::string& cdnUrl);
  void post(int code, const std::string& assetId = {}, const std::string& message = {});
  using TextCallback = std::function<void(AssetsManager*, bool ok, const std::string& body, const std::string& error)>;
  void fetchText(const std::string& url, TextCallback callback);
  // Runs fn on this manager in the next frame, unless it is gone by then.
  void nextFrame(std::function<void(AssetsManager*)> fn);
  void onRemoteVersion(bool ok, const std::string& body, const std::string& error);
  void fetchManifest();
  void onRemoteManifest(bool ok, const std::string& body, const std::string& error);
  void startRound(std::vector<std::string> ids);
  void onAssetResponse(const std::string& id, HttpResponse* response);
  // The staged copy of an asset, whole and checked; its failure reason else.
  bool checkStaged(const ManifestAsset& asset, const std::string& path, std::string* reason);
  void assetStaged(const std::string& id, int64_t bytes);
  void failAsset(const std::string& id, const std::string& message);
  void endRoundLater();
  void endRound();
  void onAssembled(const std::string& error, const std::string& zipId);
  void commit();

  Manifest local_;
  Manifest remote_;
  std::string storage_;
  std::string base_;  // storage_ without its "/"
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
  int idleTimeout_ = 0;
  int64_t maxUnsizedAsset_ = int64_t{256} << 20;
  int64_t maxManifest_ = int64_t{16} << 20;
  int64_t maxUnpacked_ = int64_t{1} << 30;
  int64_t maxZipEntries_ = 100000;
  int commitStop_ = -1;
  std::string recovery_;
  int resumed_ = 0;
  std::shared_ptr<Token> token_;
};

// A listener for one manager's events (register it with the event
// dispatcher). Autoreleased.
EventListenerCustom* createAssetsManagerListener(AssetsManager* manager,
                                                 std::function<void(AssetsManagerEvent*)> handler);

}  // namespace vx
