#include "platform/assets/assets_manager.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <memory>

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

using AmEvent = AssetsManagerEvent;

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string lastPart(const std::string& version) {
  const size_t dot = version.rfind('.');
  return dot == std::string::npos ? version : version.substr(dot + 1);
}

// Unpacks a zip into `folder`; false with the reason in *error. Entry names
// are checked like manifest paths, so an archive cannot write outside it.
bool unzipInto(const std::string& zipPath, const std::string& folder, std::string* error) {
  unzFile zip = unzOpen(zipPath.c_str());
  if (zip == nullptr) {
    *error = "cannot open zip " + zipPath;
    return false;
  }
  FileUtils* files = FileUtils::getInstance();
  bool ok = true;
  for (int status = unzGoToFirstFile(zip); ok && status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[1024];
    unz_file_info info;
    if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      *error = "bad zip entry in " + zipPath;
      ok = false;
      break;
    }
    const std::string entry(name, info.size_filename);
    const bool isFolder = !entry.empty() && entry.back() == '/';
    if (!isSafeRelativePath(isFolder ? entry.substr(0, entry.size() - 1) : entry)) {
      *error = "zip entry refused: " + entry;
      ok = false;
      break;
    }
    const std::string target = folder + entry;
    if (isFolder) {
      files->createDirectory(target);
      continue;
    }
    files->createDirectory(folderOf(target));
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      *error = "cannot read zip entry " + entry;
      ok = false;
      break;
    }
    Data data;
    std::vector<unsigned char>& bytes = data.bytes();
    unsigned char buffer[16384];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) {
      *error = "corrupt zip entry " + entry;
      ok = false;
      break;
    }
    if (!files->writeDataToFile(data, target)) {
      *error = "cannot write " + target;
      ok = false;
    }
  }
  unzClose(zip);
  return ok;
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
    : storage_(withSlash(storagePath)), cdn_(cdnUrl) {
  static unsigned serial = 0;
  eventName_ = "assets_manager_event_" + std::to_string(++serial);
  Application* app = Application::getInstance();
  appVersionName_ = app != nullptr ? app->getVersion() : Application::facts().version;
  FileUtils* files = FileUtils::getInstance();
  files->createDirectory(storage_);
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
  if (stored.isLoaded() && (!bundled.isLoaded() || compareVersions(bundled.version(), stored.version()) <= 0))
    local_ = std::move(stored);
  else
    local_ = std::move(bundled);
  token_ = std::make_shared<Token>(Token{this});
}

AssetsManager::~AssetsManager() {
  token_->manager = nullptr;
}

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
    if (!token || token->manager == nullptr) return;
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(name, &event);
  });
}

std::string AssetsManager::remoteManifestUrl() const {
  std::string url = cdn_ + (local_.remoteManifestUrl().empty() ? local_.remoteManifestUrlTemplate()
                                                                : local_.remoteManifestUrl());
  const size_t mark = url.find("%s");
  if (mark != std::string::npos) url.replace(mark, 2, lastPart(remoteVersion_));
  return url;
}

void AssetsManager::checkUpdate() {
  if (!local_.isLoaded()) {
    post(AmEvent::ERROR_NO_LOCAL_MANIFEST);
    return;
  }
  if (state_ != UNCHECKED && state_ != UP_TO_DATE && state_ != FAIL_TO_UPDATE) return;  // under way
  const std::string current = normaliseAppVersion(appVersionName_) + "." + local_.version();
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
  state_ = DOWNLOADING_MANIFEST;
  post(AmEvent::MANIFEST_DOWNLOAD_BEGIN);
  auto* request = new HttpRequest();
  request->setUrl(remoteManifestUrl());
  std::weak_ptr<AssetsManager::Token> weak = token_;
  request->setResponseCallback([weak](HttpClient*, HttpResponse* response) {
    std::shared_ptr<AssetsManager::Token> token = weak.lock();
    if (!token || token->manager == nullptr) return;
    token->manager->onRemoteManifest(response->isSucceed(), response->getResponseDataString(),
                                     response->getErrorBuffer());
  });
  HttpClient::getInstance()->send(request);
  request->release();
}

void AssetsManager::onRemoteManifest(bool ok, const std::string& body, const std::string& error) {
  if (!ok) {
    log("AssetsManager: remote manifest %s: %s", remoteManifestUrl().c_str(), error.c_str());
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
  if (compareVersions(local_.version(), remote_.version()) >= 0) {
    state_ = UP_TO_DATE;
    deleteTempFolder();
    post(AmEvent::ALREADY_UP_TO_DATE);
    return;
  }
  toUpdate_.clear();
  for (const auto& [id, asset] : remote_.assets()) {
    const auto old = local_.assets().find(id);
    if (old == local_.assets().end() || old->second.md5 != asset.md5) toUpdate_.push_back(id);
  }
  state_ = NEED_UPDATE;
  post(AmEvent::NEW_VERSION_FOUND);
}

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
  totalBytes_ = static_cast<int64_t>(getPatchSize());
  downloadedBytes_ = 0;
  FileUtils::getInstance()->createDirectory(tempPath());
  startRound(toUpdate_);
}

void AssetsManager::downloadFailedAssets() {
  if (state_ != FAIL_TO_UPDATE || failed_.empty()) return;
  startRound(failed_);
}

void AssetsManager::startRound(std::vector<std::string> ids) {
  state_ = UPDATING;
  ++round_;
  failed_.clear();
  pending_ = 0;
  if (ids.empty()) {
    endRound();
    return;
  }
  std::weak_ptr<AssetsManager::Token> weak = token_;
  for (const std::string& id : ids) {
    const ManifestAsset& asset = remote_.assets().at(id);
    if (asset.pathRefused) {
      failAsset(id, "asset path refused");
      continue;
    }
    ++pending_;
    auto* request = new HttpRequest();
    request->setUrl(cdn_ + remote_.packageUrl() + id);
    const uint64_t round = round_;
    request->setResponseCallback([weak, id, round](HttpClient*, HttpResponse* response) {
      std::shared_ptr<AssetsManager::Token> token = weak.lock();
      if (!token || token->manager == nullptr || token->manager->round_ != round) return;
      token->manager->onAssetResponse(id, response->isSucceed(), *response->getResponseData(),
                                      response->getErrorBuffer());
    });
    HttpClient::getInstance()->send(request);
    request->release();
  }
  if (pending_ == 0) endRound();
}

void AssetsManager::failAsset(const std::string& id, const std::string& message) {
  log("AssetsManager: asset %s failed: %s", id.c_str(), message.c_str());
  failed_.push_back(id);
  post(AmEvent::ERROR_UPDATING, id, message);
}

void AssetsManager::onAssetResponse(const std::string& id, bool ok, const std::vector<char>& body,
                                    const std::string& error) {
  --pending_;
  const ManifestAsset& asset = remote_.assets().at(id);
  const std::string path = tempPath() + asset.path;
  FileUtils* files = FileUtils::getInstance();
  if (!ok) {
    failAsset(id, error);
  } else if (!files->createDirectory(folderOf(path)) ||
             !files->writeDataToFile(Data(std::vector<unsigned char>(body.begin(), body.end())), path)) {
    failAsset(id, "cannot write " + path);
  } else if (verify_ && !verify_(path, asset)) {
    files->removeFile(path);
    failAsset(id, kVerifyFailed);
  } else {
    downloadedBytes_ += static_cast<int64_t>(body.size());
    post(AmEvent::ASSET_UPDATED, id);
    post(AmEvent::UPDATE_PROGRESSION, id);
  }
  if (pending_ != 0) return;
  // The round ends after its events are delivered, so their listeners still
  // see the downloading state.
  std::weak_ptr<AssetsManager::Token> weak = token_;
  const uint64_t round = round_;
  MainThreadQueue::post([weak, round] {
    std::shared_ptr<AssetsManager::Token> token = weak.lock();
    if (token && token->manager != nullptr && token->manager->round_ == round) token->manager->endRound();
  });
}

void AssetsManager::endRound() {
  if (!failed_.empty()) {
    state_ = FAIL_TO_UPDATE;
    post(AmEvent::UPDATE_FAILED, {}, std::to_string(failed_.size()) + " assets failed");
    return;
  }
  std::vector<ManifestAsset> zips;
  for (const std::string& id : toUpdate_) {
    const ManifestAsset& asset = remote_.assets().at(id);
    if (asset.compressed) zips.push_back(asset);
  }
  if (zips.empty()) {
    finish();
    return;
  }
  post(AmEvent::DECOMPRESS_BEGIN);
  state_ = UNZIPPING;
  std::stable_sort(zips.begin(), zips.end(), [](const ManifestAsset& a, const ManifestAsset& b) {
    return a.decompressOrder < b.decompressOrder;
  });
  auto error = std::make_shared<std::string>();
  const std::string temp = tempPath();
  const std::string storage = storage_;
  std::weak_ptr<AssetsManager::Token> weak = token_;
  AsyncTaskPool::getInstance()->enqueue(
      AsyncTaskPool::TaskType::TASK_OTHER,
      [zips, temp, storage, error] {
        for (const ManifestAsset& zip : zips) {
          if (!unzipInto(temp + zip.path, storage, error.get())) return;
          FileUtils::getInstance()->removeFile(temp + zip.path);
        }
      },
      [weak, error] {
        std::shared_ptr<AssetsManager::Token> token = weak.lock();
        if (!token || token->manager == nullptr) return;
        AssetsManager* self = token->manager;
        if (!error->empty()) {
          log("AssetsManager: %s", error->c_str());
          self->state_ = FAIL_TO_UPDATE;
          self->post(AmEvent::ERROR_DECOMPRESS, {}, *error);
          return;
        }
        self->finish();
      });
}

void AssetsManager::finish() {
  FileUtils* files = FileUtils::getInstance();
  for (const std::string& id : toUpdate_) {
    const ManifestAsset& asset = remote_.assets().at(id);
    if (asset.compressed) continue;
    const std::string from = tempPath() + asset.path;
    const std::string to = storage_ + asset.path;
    files->createDirectory(folderOf(to));
    files->removeFile(to);
    if (!files->renameFile(from, to)) {
      state_ = FAIL_TO_UPDATE;
      failAsset(id, "cannot move " + from + " to " + to);
      post(AmEvent::UPDATE_FAILED, {}, "1 assets failed");
      return;
    }
  }
  if (!files->writeStringToFile(remote_.json(), storage_ + kManifestName)) {
    log("AssetsManager: cannot write %s%s", storage_.c_str(), kManifestName);
  }
  deleteTempFolder();
  local_ = remote_;
  state_ = UP_TO_DATE;
  post(AmEvent::UPDATE_FINISHED);
}

void AssetsManager::deleteTempFolder() {
  FileUtils* files = FileUtils::getInstance();
  if (files->isDirectoryExist(tempPath())) files->removeDirectory(tempPath());
}

EventListenerCustom* createAssetsManagerListener(AssetsManager* manager,
                                                 std::function<void(AssetsManagerEvent*)> handler) {
  return EventListenerCustom::create(manager->eventName(), [handler](EventCustom* event) {
    handler(static_cast<AssetsManagerEvent*>(event->getUserData()));
  });
}

}  // namespace vx
