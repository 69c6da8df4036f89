// Public: the update manifest - what a package holds and where its files come
// from, read from JSON.
//
//   {
//     "version": "12",                       resource version of the package
//     "packageUrl": "res/",                  assets' folder, relative to the CDN
//     "remoteManifestUrl": "...",            optional: the remote manifest's
//                                            address, relative to the CDN
//     "remoteManifestUrlTemplate": "manifest/%s/project.manifest",
//                                            used without remoteManifestUrl;
//                                            %s becomes the resource version
//     "remoteVersionUrl": "version/%s/version.manifest",
//                                            optional: the remote version
//                                            file, relative to the CDN (%s as
//                                            above); a manifest whose
//                                            "version" alone is read
//     "assets": {
//       "<id>": {"md5": "<32 hex>", "size": 123, "path": "<file>",
//                "compressed": false, "decompressOrder": 9999,
//                "downloadState": 3}
//     }
//   }
//
// An asset's id is its address below packageUrl; it is stored under its
// "path" when it has one, else under its id. Ids, paths (and, for zip
// assets, entry names) name files under the storage folder: a name that is
// empty or absolute, holds a "..", a backslash, a colon or a control
// character (NUL, a line break...) is refused. JSON nested deeper than the
// shared bound (platform/engine/outside_json.h) is refused unread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vx {

// The largest "size" an entry is read with (2^62 bytes): a size is a claim
// of the manifest, and a larger one (1e300 is valid JSON) would leave every
// byte count, sum and conversion made of it undefined. No file is that
// large, so the claim still fails its asset.
constexpr double kMaxAssetSize = 4611686018427387904.0;

struct ManifestAsset {
  std::string id;
  std::string md5;
  std::string path;  // where it is stored, below the storage folder
  double size = 0;   // 0 to kMaxAssetSize
  bool compressed = false;
  int decompressOrder = 9999;
  int downloadState = 3;
  bool pathRefused = false;  // the id or path is not a safe relative name
};

class Manifest {
 public:
  // Parses JSON text; false (and the reason in error()) when it is not a
  // manifest. An asset with an unsafe name is kept with pathRefused set, so
  // a download round can fail it like any other asset.
  bool parse(const std::string& json);
  bool isLoaded() const { return loaded_; }
  const std::string& error() const { return error_; }

  const std::string& version() const { return version_; }
  const std::string& packageUrl() const { return packageUrl_; }
  const std::string& remoteManifestUrl() const { return remoteManifestUrl_; }
  const std::string& remoteManifestUrlTemplate() const { return remoteManifestUrlTemplate_; }
  const std::string& remoteVersionUrl() const { return remoteVersionUrl_; }
  const std::map<std::string, ManifestAsset>& assets() const { return assets_; }
  const std::string& json() const { return json_; }

 private:
  bool loaded_ = false;
  std::string error_;
  std::string version_;
  std::string packageUrl_;
  std::string remoteManifestUrl_;
  std::string remoteManifestUrlTemplate_;
  std::string remoteVersionUrl_;
  std::map<std::string, ManifestAsset> assets_;
  std::string json_;
};

// True for a relative file name that stays below the folder it is joined to.
bool isSafeRelativePath(const std::string& name);

// Both texts read as four integers "%d.%d.%d.%d" (missing parts 0), compared
// part by part: -(i+1) when `remote` is greater in part i and the earlier
// parts are equal, i+1 when it is smaller there, 0 when all four are equal.
int compareVersions(const std::string& current, const std::string& remote);

// The application's version name in three parts: the text before its first
// dot, ".0.", then the rest (the whole name again when it has no dot); then,
// counting dots with each search going on two past the last find, cut
// before the last find when there are three or more ("1.2.3" -> "1.0.2",
// "2.10.5.7" -> "2.0.10.5", "3" -> "3.0.3").
std::string normaliseAppVersion(const std::string& versionName);

}  // namespace vx
