/*
 * Brings the asset tree in storage up to the version of a remote manifest. checkUpdate() compares
 * versions and stops at NEED_UPDATE; update() then downloads the changed files in a round, a
 * worker assembles them into a new tree, and commit() swaps that tree in. state_ gates each entry
 * point, so a call made out of turn does nothing or only logs or reports it. Steps are chained
 * through main-thread callbacks that hold a weak Token instead of the manager, so the manager may
 * be destroyed while work is under way. Staged and partial files outlive a failed round and are
 * used again by the next one.
 */
#include "platform/assets/assets_manager.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/assets/staged_commit.h"
#include "platform/assets/zip_unpacker.h"
#include "platform/engine/application.h"
#include "platform/engine/async_task_pool.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/http_client.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread_queue.h"

namespace vx {

namespace {

namespace fs = std::filesystem;
using AmEvent = AssetsManagerEvent;

// Paths here are built by plain concatenation, so folders need the slash. An empty folder stays
// empty, since adding one would turn it into the root.
std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// "1.2.37" gives "37"; a version without a dot comes back whole.
std::string lastPart(const std::string& version) {
  const size_t dot = version.rfind('.');
  return dot == std::string::npos ? version : version.substr(dot + 1);
}

// The result is the stem to which suffixes such as ".journal" are added, giving siblings of the
// storage folder, not files inside it. A lone "/" is kept.
std::string withoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Replaces the first "%s" only, as text and not as a printf format; a URL without the mark is
// returned unchanged.
std::string replaceVersion(std::string url, const std::string& version) {
  const size_t mark = url.find("%s");
  if (mark != std::string::npos) url.replace(mark, 2, version);
  return url;
}

// Returns -1 when the size cannot be read, which keeps 0 for a file that exists and is empty.
int64_t fileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// Clears whatever stands at the target, even a folder, before renaming. Each call overwrites ec,
// so the result is that of the rename alone; an earlier failure shows up there if it matters.
bool moveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  fs::remove_all(to, ec);
  fs::rename(from, to, ec);
  return !ec;
}

// What a worker hands back: the reason of a failure and the zip it concerns.
struct Assembly {
  std::string error;
  std::string zipId;
};

// The new tree: zips unpacked in order, then the plain files linked in (a
// hard link where the file system allows it, a copy else), then the
// manifest. Any thread.
void assemble(const std::vector<ManifestAsset>& zips, const std::vector<ManifestAsset>& plain,
              const std::string& staged, const std::string& tree, const std::string& manifestJson,
              UnpackBudget budget, Assembly* out) {
  std::error_code ec;
  // Leftovers of an earlier assembly would otherwise end up in the new version. The check below
  // sees only the error of create_directories, which replaces this one.
  fs::remove_all(tree, ec);
  fs::create_directories(tree, ec);
  if (ec) {
    out->error = "cannot create " + tree + ": " + ec.message();
    return;
  }
  for (const ManifestAsset& zip : zips) {
    // The same budget object is handed to each zip in turn, not a fresh one per archive. The id
    // recorded on failure tells onAssembled() which archive to delete.
    if (!unpackZip(staged + zip.path, tree, &budget, &out->error)) {
      out->zipId = zip.id;
      return;
    }
  }
  for (const ManifestAsset& asset : plain) {
    const fs::path to = fs::path(tree) / asset.path;
    fs::create_directories(to.parent_path(), ec);
    // An unpacked zip may already have put a file at this path; the link would then fail, so the
    // plain asset replaces it.
    fs::remove_all(to, ec);
    fs::create_hard_link(staged + asset.path, to, ec);
    // The copy overwrites the link's error, so the next test is true only when both ways failed.
    if (ec) fs::copy_file(staged + asset.path, to, ec);
    if (ec) {
      out->error = "cannot stage " + asset.path + ": " + ec.message();
      return;
    }
  }
  std::ofstream manifest(tree + AssetsManager::kManifestName, std::ios::binary | std::ios::trunc);
  manifest << manifestJson;
  // Buffered bytes may reach the disk only on closing, so the stream is tested afterwards, when a
  // failed write has become visible.
  manifest.close();
  if (!manifest) out->error = "cannot write the new manifest (disk full?)";
}

}  // namespace

AssetsManager* AssetsManager::create(const std::string& localManifestPath, const std::string& storagePath,
                                     const std::string& cdnUrl) {
  auto* manager = new AssetsManager(localManifestPath, storagePath, cdnUrl);
  manager->autorelease();
  return manager;
}

AssetsManager::AssetsManager(const std::string& localManifestPath, const std::string& storagePath,
                             const std::string& cdnUrl)
    : storage_(withSlash(storagePath)), base_(withoutSlash(storagePath)), cdn_(cdnUrl) {
  static unsigned serial = 0;
  // A name of its own for each manager keeps one manager's events from another's listeners.
  eventName_ = "assets_manager_event_" + std::to_string(++serial);
  Application* app = Application::getInstance();
  appVersionName_ = app != nullptr ? app->getVersion() : Application::facts().version;
  FileUtils* files = FileUtils::getInstance();
  files->createDirectory(storage_);
  // An update stopped while it switched versions is finished or undone
  // before anything reads storage.
  std::string recoveryError;
  // These four paths must stay the same as those commit() passes, or an interrupted switch would
  // not be found again.
  recovery_ = recoverCommit({storage_, tempPath() + "new/", backupPath(), journalPath()}, &recoveryError);
  if (!recovery_.empty() || !recoveryError.empty())
    log("AssetsManager: an interrupted update was %s %s", recovery_.empty() ? "not recovered:" : recovery_.c_str(),
        recoveryError.c_str());
  Manifest bundled;
  const std::string bundledPath = files->fullPathForFilename(localManifestPath);
  if (!bundledPath.empty() && files->isFileExist(bundledPath)) {
    if (!bundled.parse(files->getStringFromFile(bundledPath)))
      log("AssetsManager: local manifest %s: %s", localManifestPath.c_str(), bundled.error().c_str());
  } else {
    log("AssetsManager: no local manifest %s", localManifestPath.c_str());
  }
  Manifest stored;
  const std::string storedPath = storage_ + kManifestName;
  if (files->isFileExist(storedPath) && !stored.parse(files->getStringFromFile(storedPath)))
    log("AssetsManager: stored manifest %s: %s", storedPath.c_str(), stored.error().c_str());
  // On equal versions the stored manifest wins; a newer bundled one replaces it. If neither could
  // be loaded, local_ stays unloaded and checkUpdate() reports ERROR_NO_LOCAL_MANIFEST.
  if (stored.isLoaded() && (!bundled.isLoaded() || compareVersions(bundled.version(), stored.version()) <= 0))
    local_ = std::move(stored);
  else
    local_ = std::move(bundled);
  token_ = std::make_shared<Token>(Token{this});
}

AssetsManager::~AssetsManager() {
  // A callback that has already locked the token keeps it alive beyond this object, so the pointer
  // must be cleared as well as the token released.
  token_->manager = nullptr;
}

// Queues an event rather than dispatching it. The byte counts are taken now, so callers update
// them before posting. With 50 of 200 bytes the percentage is 25; it is capped at 100 because
// assets without a size in the manifest add to the downloaded bytes but not to the total. With a
// total of 0, a progress event says 100 and other events say 0.
void AssetsManager::post(int code, const std::string& assetId, const std::string& message) {
  AssetsManagerEvent event;
  event.manager = this;
  event.code = code;
  event.assetId = assetId;
  event.message = message;
  event.total = totalBytes_;
  event.downloaded = downloadedBytes_;
  event.percent = totalBytes_ > 0 ? std::min(100.0f, static_cast<float>(downloadedBytes_ * 100.0 / totalBytes_))
                                  : (code == AmEvent::UPDATE_PROGRESSION ? 100.0f : 0.0f);
  std::weak_ptr<AssetsManager::Token> weak = token_;
  const std::string name = eventName_;
  MainThreadQueue::post([weak, name, event]() mutable {
    std::shared_ptr<AssetsManager::Token> token = weak.lock();
    // The event carries a raw manager pointer, so it is dropped once the manager is gone.
    if (!token || token->manager == nullptr) return;
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(name, &event);
  });
}

std::string AssetsManager::remoteManifestUrl() const {
  return replaceVersion(cdn_ + (local_.remoteManifestUrl().empty() ? local_.remoteManifestUrlTemplate()
                                                                    : local_.remoteManifestUrl()),
                        lastPart(remoteVersion_));
}

// An empty result means there is no version file, and checkUpdate() then goes straight to the
// manifest.
std::string AssetsManager::remoteVersionUrl() const {
  if (local_.remoteVersionUrl().empty()) return {};
  return replaceVersion(cdn_ + local_.remoteVersionUrl(), lastPart(remoteVersion_));
}

int AssetsManager::idleTimeout() const {
  return idleTimeout_ > 0 ? idleTimeout_ : std::max(1, HttpClient::getInstance()->getTimeoutForRead());
}

// Runs fn from the main-thread queue with the live manager as its argument. Callers should use
// that argument and not capture this, which may be destroyed before the queue runs.
void AssetsManager::nextFrame(std::function<void(AssetsManager*)> fn) {
  std::weak_ptr<AssetsManager::Token> weak = token_;
  MainThreadQueue::post([weak, fn] {
    std::shared_ptr<AssetsManager::Token> token = weak.lock();
    if (token && token->manager != nullptr) fn(token->manager);
  });
}

void AssetsManager::fetchText(const std::string& url, TextCallback callback) {
  auto* request = new HttpRequest();
  request->setUrl(url);
  request->setIdleTimeout(idleTimeout());
  // Bounds the text held in memory, whatever the server sends.
  request->setMaxBodySize(maxManifest_);
  std::weak_ptr<AssetsManager::Token> weak = token_;
  request->setResponseCallback([weak, callback](HttpClient*, HttpResponse* response) {
    std::shared_ptr<AssetsManager::Token> token = weak.lock();
    if (!token || token->manager == nullptr) return;
    callback(token->manager, response->isSucceed(), response->getResponseDataString(), response->getErrorBuffer());
  });
  HttpClient::getInstance()->send(request);
  // Gives up the reference obtained from new; the client has to hold its own while the request
  // runs.
  request->release();
}

void AssetsManager::checkUpdate() {
  if (!local_.isLoaded()) {
    post(AmEvent::ERROR_NO_LOCAL_MANIFEST);
    return;
  }
  // NEED_UPDATE and NEED_APP_UPDATE return here too, so checking again after either result does
  // nothing and posts no event.
  if (state_ != UNCHECKED && state_ != UP_TO_DATE && state_ != FAIL_TO_UPDATE) return;  // under way
  const std::string current = normaliseAppVersion(appVersionName_) + "." + local_.version();
  // The branches below read -1, -2 and -3 as a version that needs a newer app, and -4 as one that
  // new assets alone can reach. Other results, among them equal and newer, end as up to date.
  const int result = compareVersions(current, remoteVersion_);
  if (result == -1 || result == -2 || result == -3) {
    state_ = NEED_APP_UPDATE;
    deleteTempFolder();
    post(AmEvent::NEED_APP_UPDATE);
    return;
  }
  if (result != -4) {
    state_ = UP_TO_DATE;
    deleteTempFolder();
    post(AmEvent::ALREADY_UP_TO_DATE);
    return;
  }
  if (remoteVersionUrl().empty()) {
    // One frame in "about to fetch the manifest", as the layer's tip shows.
    state_ = PREDOWNLOAD_MANIFEST;
    nextFrame([](AssetsManager* self) { self->fetchManifest(); });
    return;
  }
  state_ = PREDOWNLOAD_VERSION;
  nextFrame([](AssetsManager* self) {
    self->state_ = DOWNLOADING_VERSION;
    self->fetchText(self->remoteVersionUrl(), [](AssetsManager* me, bool ok, const std::string& body,
                                                 const std::string& error) { me->onRemoteVersion(ok, body, error); });
  });
}

// Only a readable version file that is no newer than local_ ends the check here. Any other outcome
// goes on to the manifest.
void AssetsManager::onRemoteVersion(bool ok, const std::string& body, const std::string& error) {
  Manifest version;
  if (!ok || !version.parse(body) || version.version().empty()) {
    // As without a version file: the manifest decides.
    log("AssetsManager: remote version file %s: %s; fetching the manifest", remoteVersionUrl().c_str(),
        ok ? (version.error().empty() ? "no \"version\"" : version.error().c_str()) : error.c_str());
  } else {
    state_ = VERSION_LOADED;
    if (compareVersions(local_.version(), version.version()) >= 0) {
      // Waiting in the queue leaves VERSION_LOADED visible to code that polls the state.
      nextFrame([](AssetsManager* self) {
        self->state_ = UP_TO_DATE;
        self->deleteTempFolder();
        self->post(AmEvent::ALREADY_UP_TO_DATE);
      });
      return;
    }
  }
  // Two queue passes: the first shows PREDOWNLOAD_MANIFEST, the second starts the fetch.
  nextFrame([](AssetsManager* self) {
    self->state_ = PREDOWNLOAD_MANIFEST;
    self->nextFrame([](AssetsManager* me) { me->fetchManifest(); });
  });
}

void AssetsManager::fetchManifest() {
  state_ = DOWNLOADING_MANIFEST;
  post(AmEvent::MANIFEST_DOWNLOAD_BEGIN);
  fetchText(remoteManifestUrl(), [](AssetsManager* self, bool ok, const std::string& body, const std::string& error) {
    self->onRemoteManifest(ok, body, error);
  });
}

void AssetsManager::onRemoteManifest(bool ok, const std::string& body, const std::string& error) {
  if (!ok) {
    log("AssetsManager: remote manifest %s: %s", remoteManifestUrl().c_str(), error.c_str());
    // UNCHECKED lets checkUpdate() be called again after a failure.
    state_ = UNCHECKED;
    post(AmEvent::ERROR_DOWNLOAD_MANIFEST, {}, error);
    return;
  }
  post(AmEvent::MANIFEST_DOWNLOADED);
  if (!remote_.parse(body)) {
    log("AssetsManager: remote manifest %s: %s", remoteManifestUrl().c_str(), remote_.error().c_str());
    state_ = UNCHECKED;
    post(AmEvent::ERROR_PARSE_MANIFEST, {}, remote_.error());
    return;
  }
  // Compared again because the version file may be absent, unreadable or out of step with the
  // manifest itself.
  if (compareVersions(local_.version(), remote_.version()) >= 0) {
    state_ = UP_TO_DATE;
    deleteTempFolder();
    post(AmEvent::ALREADY_UP_TO_DATE);
    return;
  }
  toUpdate_.clear();
  // An asset is fetched when its id is new or its md5 differs. For local a=1, b=2 and remote a=1,
  // b=3, c=4, toUpdate_ becomes b and c. Ids found only in the local manifest are not looked at.
  for (const auto& [id, asset] : remote_.assets()) {
    const auto old = local_.assets().find(id);
    if (old == local_.assets().end() || old->second.md5 != asset.md5) toUpdate_.push_back(id);
  }
  state_ = NEED_UPDATE;
  post(AmEvent::NEW_VERSION_FOUND);
}

// Gives 0 in any state but NEED_UPDATE, so update() must read it before startRound() changes the
// state. The ids come from remote_, so at() finds each one. The float keeps about seven digits, so
// large sums are rounded.
float AssetsManager::getPatchSize() const {
  if (state_ != NEED_UPDATE) return 0;
  double bytes = 0;
  for (const std::string& id : toUpdate_) bytes += remote_.assets().at(id).size;
  return static_cast<float>(bytes);
}

void AssetsManager::update() {
  if (state_ != NEED_UPDATE) {
    log("AssetsManager: update() without a new version (state %d)", static_cast<int>(state_));
    return;
  }
  // Each size is at most kMaxAssetSize; their sum is not, and saturates.
  const double patch = getPatchSize();
  // 2^63 is the first double that no longer fits int64_t, and casting it or anything larger would
  // be undefined.
  totalBytes_ = patch < 0x1p63 ? static_cast<int64_t>(patch) : std::numeric_limits<int64_t>::max();
  downloadedBytes_ = 0;
  // Staged files of another version are no use; those of this one are kept
  // (an earlier run that failed, or stopped).
  const std::string stamp = tempPath() + "remote.manifest";
  FileUtils* files = FileUtils::getInstance();
  // The whole manifest text is compared, not just its version, so a republished manifest with the
  // same number also discards the staged files.
  if (!files->isFileExist(stamp) || files->getStringFromFile(stamp) != remote_.json()) {
    deleteTempFolder();
    files->createDirectory(tempPath());
    files->writeStringToFile(remote_.json(), stamp);
  }
  startRound(toUpdate_);
}

// Retries just the assets in failed_. The byte counters are not reset, so progress goes on from
// what earlier rounds staged.
void AssetsManager::downloadFailedAssets() {
  if (state_ != FAIL_TO_UPDATE || failed_.empty()) return;
  startRound(failed_);
}

// Runs the cheap checks first and the caller's verify_ last. A size of 0 in the manifest means
// unknown, so such a file needs only to exist and pass verify_. If 1000 bytes are expected and 900
// found, the reason is a size mismatch and verify_ is not called.
bool AssetsManager::checkStaged(const ManifestAsset& asset, const std::string& path, std::string* reason) {
  const int64_t size = fileSize(path);
  const auto expected = static_cast<int64_t>(asset.size);
  if (size < 0) {
    *reason = "not staged";
    return false;
  }
  if (asset.size > 0 && size != expected) {
    *reason = "size mismatch: " + std::to_string(size) + " bytes, the manifest says " + std::to_string(expected);
    return false;
  }
  if (verify_ && !verify_(path, asset)) {
    *reason = kVerifyFailed;
    return false;
  }
  return true;
}

// Takes ids by value on purpose: downloadFailedAssets() passes failed_, which is cleared below
// before the loop reads the ids.
void AssetsManager::startRound(std::vector<std::string> ids) {
  state_ = UPDATING;
  // Responses and queued round ends that carry an older number are ignored from here on.
  ++round_;
  failed_.clear();
  pending_ = 0;
  std::weak_ptr<AssetsManager::Token> weak = token_;
  for (const std::string& id : ids) {
    const ManifestAsset& asset = remote_.assets().at(id);
    // Tested before asset.path is joined to any folder, so a refused path never reaches the disk.
    // The asset fails again in each round.
    if (asset.pathRefused) {
      failAsset(id, "refused name: " + id + (asset.path != id ? " (path " + asset.path + ")" : ""));
      continue;
    }
    std::string reason;
    const std::string staged = tempPath() + "dl/" + asset.path;
    if (checkStaged(asset, staged, &reason)) {  // staged by an earlier round or run
      assetStaged(id, fileSize(staged));
      continue;
    }
    // Whatever is here did not pass the check and must not be taken for a finished file.
    FileUtils::getInstance()->removeFile(staged);
    const std::string part = tempPath() + "part/" + asset.path;
    std::error_code ec;
    fs::create_directories(fs::path(part).parent_path(), ec);
    // A sized asset may not grow beyond its declared size; one without a size gets the general
    // limit.
    const int64_t bound = asset.size > 0 ? static_cast<int64_t>(asset.size) : maxUnsizedAsset_;
    // With a size of 1000, a part of 400 goes on to the request to be continued, and a part of
    // 1000 is checked at once. One of 1200 fails the size check, is deleted and is fetched from
    // the start. A part of unknown full size cannot be called whole, so it always goes to the
    // request.
    if (asset.size > 0 && fileSize(part) >= bound) {
      // A whole earlier transfer: checked as it is, with no request.
      if (checkStaged(asset, part, &reason) && moveFile(part, staged)) {
        assetStaged(id, fileSize(staged));
        continue;
      }
      FileUtils::getInstance()->removeFile(part);
    }
    ++pending_;
    auto* request = new HttpRequest();
    // The local manifest's folder below this manager's CDN address (Part
    // 7.121), so that the next CDN entry serves every file.
    request->setUrl(cdn_ + local_.packageUrl() + id);
    request->setDownloadFile(part, true);
    request->setMaxBodySize(bound);
    request->setIdleTimeout(idleTimeout());
    const uint64_t round = round_;
    request->setResponseCallback([weak, id, round](HttpClient*, HttpResponse* response) {
      std::shared_ptr<AssetsManager::Token> token = weak.lock();
      // A response from an earlier round must not lower this round's pending_.
      if (!token || token->manager == nullptr || token->manager->round_ != round) return;
      token->manager->onAssetResponse(id, response);
    });
    HttpClient::getInstance()->send(request);
    request->release();
  }
  // With everything staged or refused, no response will arrive to end the round.
  if (pending_ == 0) endRoundLater();
}

void AssetsManager::assetStaged(const std::string& id, int64_t bytes) {
  // Added before posting, since post() copies the counter into the event.
  downloadedBytes_ += bytes;
  post(AmEvent::ASSET_UPDATED, id);
  post(AmEvent::UPDATE_PROGRESSION, id);
}

// Only records the failure. state_ is untouched and the other downloads continue; endRound()
// decides from failed_.
void AssetsManager::failAsset(const std::string& id, const std::string& message) {
  log("AssetsManager: asset %s failed: %s", id.c_str(), message.c_str());
  failed_.push_back(id);
  post(AmEvent::ERROR_UPDATING, id, message);
}

// Handles one response of the current round. pending_ drops on success and failure alike, and the
// response that brings it to 0 ends the round.
void AssetsManager::onAssetResponse(const std::string& id, HttpResponse* response) {
  --pending_;
  const ManifestAsset& asset = remote_.assets().at(id);
  const std::string part = tempPath() + "part/" + asset.path;
  const std::string staged = tempPath() + "dl/" + asset.path;
  std::string reason;
  if (response->isResumed()) ++resumed_;
  if (!response->isSucceed()) {
    // Bytes that arrived before a time-out or a cut are continued next
    // round; anything else starts again.
    using Failure = HttpResponse::Failure;
    const Failure f = response->getFailure();
    if (f != Failure::TIMEOUT && f != Failure::TRUNCATED && f != Failure::CONNECT) FileUtils::getInstance()->removeFile(part);
    failAsset(id, response->getErrorBuffer());
  } else if (!checkStaged(asset, part, &reason)) {
    FileUtils::getInstance()->removeFile(part);
    failAsset(id, reason);
  } else if (!moveFile(part, staged)) {
    // The part is left in place, so if its size is known the next round can check and move it
    // without a request.
    failAsset(id, "cannot stage " + asset.path);
  } else {
    assetStaged(id, fileSize(staged));
  }
  if (pending_ == 0) endRoundLater();
}

// The round ends after its events are delivered, so their listeners still
// see the downloading state.
void AssetsManager::endRoundLater() {
  const uint64_t round = round_;
  nextFrame([round](AssetsManager* self) {
    // The number is compared again because a new round may have started while this call was
    // queued.
    if (self->round_ == round) self->endRound();
  });
}

// With no failures left, assembles everything in toUpdate_, not just the last round's files, as a
// retry round covers only those that had failed.
void AssetsManager::endRound() {
  if (!failed_.empty()) {
    state_ = FAIL_TO_UPDATE;
    post(AmEvent::UPDATE_FAILED, {}, std::to_string(failed_.size()) + " assets failed");
    return;
  }
  std::vector<ManifestAsset> zips;
  std::vector<ManifestAsset> plain;
  for (const std::string& id : toUpdate_) {
    const ManifestAsset& asset = remote_.assets().at(id);
    (asset.compressed ? zips : plain).push_back(asset);
  }
  // A lower decompressOrder is unpacked first, and equal ones keep their order in toUpdate_: A=2,
  // B=1, C=1 gives B, C, A.
  std::stable_sort(zips.begin(), zips.end(), [](const ManifestAsset& a, const ManifestAsset& b) {
    return a.decompressOrder < b.decompressOrder;
  });
  if (!zips.empty()) {
    post(AmEvent::DECOMPRESS_BEGIN);
    // Without zips the state stays UPDATING, which onAssembled() uses to tell the two kinds of
    // failure apart.
    state_ = UNZIPPING;
  }
  // The worker writes this and the completion callback reads it. Shared ownership keeps it valid
  // even if the manager is destroyed meanwhile. The worker gets copies of all its other inputs and
  // never touches the manager.
  auto result = std::make_shared<Assembly>();
  const std::string staged = tempPath() + "dl/";
  const std::string tree = tempPath() + "new/";
  const std::string json = remote_.json();
  UnpackBudget budget;
  budget.maxBytes = maxUnpacked_;
  budget.maxEntries = maxZipEntries_;
  std::weak_ptr<AssetsManager::Token> weak = token_;
  AsyncTaskPool::getInstance()->enqueue(
      AsyncTaskPool::TaskType::TASK_OTHER,
      [zips, plain, staged, tree, json, budget, result] {
        // Whatever goes wrong here is a failure the manager reports, never
        // a silent success: the pool would swallow an exception.
        try {
          assemble(zips, plain, staged, tree, json, budget, result.get());
        } catch (const std::exception& e) {
          result->error = std::string("unpacking failed: ") + e.what();
        } catch (...) {
          result->error = "unpacking failed";
        }
      },
      [weak, result] {
        std::shared_ptr<AssetsManager::Token> token = weak.lock();
        if (!token || token->manager == nullptr) return;
        token->manager->onAssembled(result->error, result->zipId);
      });
}

void AssetsManager::onAssembled(const std::string& error, const std::string& zipId) {
  if (error.empty()) {
    commit();
    return;
  }
  log("AssetsManager: %s%s", zipId.empty() ? "" : (zipId + ": ").c_str(), error.c_str());
  std::error_code ec;
  // A half-built tree is of no use; the staged downloads it came from are kept.
  fs::remove_all(tempPath() + "new/", ec);
  // Read before the next line overwrites the state.
  const bool unzipping = state_ == UNZIPPING;
  state_ = FAIL_TO_UPDATE;
  // zipId can be empty while unzipping, for instance when the tree could not be created; then no
  // archive is deleted.
  if (!zipId.empty() || unzipping) {
    // The archive is fetched anew next time: the CDN may have mended it.
    if (!zipId.empty()) FileUtils::getInstance()->removeFile(tempPath() + "dl/" + remote_.assets().at(zipId).path);
    // failed_ is empty on this path, so downloadFailedAssets() does nothing. The way on is
    // checkUpdate() and update() again, which reuse the staged files if the manifest has not
    // changed.
    post(AmEvent::ERROR_DECOMPRESS, zipId, error);
    return;
  }
  // Not the archives' fault: every asset is checked again in the next round.
  failed_ = toUpdate_;
  post(AmEvent::UPDATE_FAILED, {}, "cannot assemble the new version: " + error);
}

void AssetsManager::commit() {
  const CommitResult result =
      commitStaged({storage_, tempPath() + "new/", backupPath(), journalPath()}, kManifestName, commitStop_);
  // No event is posted, and the staging files are left as they were at the stop.
  if (result.stopped) {
    log("AssetsManager: the commit stopped after %d steps (test)", commitStop_);
    state_ = FAIL_TO_UPDATE;
    return;
  }
  if (!result.ok) {
    log("AssetsManager: the new version was not installed: %s", result.error.c_str());
    state_ = FAIL_TO_UPDATE;
    // Lets downloadFailedAssets() try again. The staged files are checked first, so those still in
    // order need no new download.
    failed_ = toUpdate_;
    post(AmEvent::UPDATE_FAILED, {}, "cannot install the new version: " + result.error);
    return;
  }
  // Only after a successful commit: until then, these files are what a retry works from.
  deleteTempFolder();
  // The next checkUpdate() compares against the installed version without reading the manifest
  // from disk.
  local_ = remote_;
  state_ = UP_TO_DATE;
  post(AmEvent::UPDATE_FINISHED);
}

// Deletes the storage folder and its siblings. The journals go first and the folder last, so a
// removal cut short leaves no journal beside a half-deleted tree.
bool AssetsManager::removeStorage(const std::string& storagePath) {
  const std::string base = withoutSlash(storagePath);
  bool gone = true;
  for (const std::string& path :
       {base + ".journal", base + ".journal.tmp", base + ".backup", base + ".staging", base}) {
    std::error_code ec;
    fs::remove_all(path, ec);
    // Judged by what is left, so a path that never existed counts as gone. symlink_status does not
    // follow links, so a dangling link still counts as present.
    gone = gone && fs::symlink_status(path, ec).type() == fs::file_type::not_found;
  }
  FileUtils::getInstance()->purgeCachedEntries();
  return gone;
}

// Removes finished files, partial ones, any assembled tree and the manifest stamp together. Errors
// are ignored.
void AssetsManager::deleteTempFolder() {
  std::error_code ec;
  fs::remove_all(tempPath(), ec);
}

// The event points into the queued call that post() made, so it is valid only while the handler
// runs; a handler must copy what it wants to keep.
EventListenerCustom* createAssetsManagerListener(AssetsManager* manager,
                                                 std::function<void(AssetsManagerEvent*)> handler) {
  return EventListenerCustom::create(manager->eventName(), [handler](EventCustom* event) {
    handler(static_cast<AssetsManagerEvent*>(event->getUserData()));
  });
}

}  // namespace vx
