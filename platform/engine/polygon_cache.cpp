/*
 * Loads triangle meshes from polygon files and keeps them by image name. In getPolygonInfo a hit
 * returns at once, while a miss lets loadPolygonFile read, check and convert the file into a new
 * PolygonInfo, which enters the map only on success. A refused file is not remembered, so the next
 * request reads it again. The cache owns the meshes, and removePolygons deletes them, so pointers
 * handed out earlier must not be used after it.
 */
#include "platform/engine/polygon_cache.h"

#include <cstdlib>

#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_frame_cache.h"

namespace vx {

namespace {

// A missing key yields the shared null value, so callers need only test the type. Otherwise the
// reference points into map, which must outlive it.
const Value& entry(const ValueMap& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? Value::Null : it->second;
}

// A value of another type counts as absent and reads as empty text.
std::string text(const ValueMap& map, const char* key) {
  const Value& v = entry(map, key);
  return v.getType() == Value::Type::STRING ? v.asString() : std::string();
}

}  // namespace

namespace {
PolygonCache* polygonCache = nullptr;
}  // namespace

PolygonCache* PolygonCache::getInstance() {
  if (polygonCache == nullptr) polygonCache = new PolygonCache();
  return polygonCache;
}

PolygonCache* PolygonCache::existingInstance() { return polygonCache; }

void PolygonCache::destroyInstance() {
  if (polygonCache != nullptr) polygonCache->release();
  polygonCache = nullptr;
}

PolygonCache::~PolygonCache() { removePolygons(); }

// Every blank separates, so "1  2" with two blanks gives 1, 0, 2 and a trailing blank adds a 0.
// Empty text gives a single 0, so the result is never empty.
std::vector<long> PolygonCache::parseIntegerList(const std::string& list) {
  std::vector<long> out;
  size_t start = 0;
  while (true) {
    const size_t blank = list.find(' ', start);
    const std::string piece = list.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    out.push_back(std::strtol(piece.c_str(), nullptr, 10));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return out;
}

bool PolygonCache::loadPolygonFile(const std::string& pgFile, PolygonInfo* out) {
  FileUtils* files = FileUtils::getInstance();
  const std::string full = files->fullPathForFilename(pgFile);
  if (full.empty()) return false;
  ValueMap dict;
  if (!parsePlistDictionary(files->getDecryptedStringFromFile(full), &dict)) {
    log("PolygonCache: %s is not a polygon file", full.c_str());
    return false;
  }
  // Both stay zero when the metadata or its size is absent, which the texture size check below
  // turns into a refusal.
  float tw = 0, th = 0;
  const Value& meta = entry(dict, "metadata");
  if (meta.getType() == Value::Type::MAP && meta.asValueMap().count("size") != 0) {
    const auto n = parseBracedNumbers(text(meta.asValueMap(), "size"), 2);
    tw = n[0];
    th = n[1];
  }
  const Value& frames = entry(dict, "frames");
  // The order matters: emptiness is ruled out before begin() is dereferenced.
  if (frames.getType() != Value::Type::MAP || frames.asValueMap().empty() ||
      frames.asValueMap().begin()->second.getType() != Value::Type::MAP) {
    log("PolygonCache: %s has no frame", full.c_str());
    return false;
  }
  const ValueMap& frame = frames.asValueMap().begin()->second.asValueMap();
  if (frame.count("vertices") == 0) {
    log("PolygonCache: %s has no vertices", full.c_str());
    return false;
  }
  const auto source = parseBracedNumbers(text(frame, "spriteSourceSize"), 2);
  const std::vector<long> vertices = parseIntegerList(text(frame, "vertices"));
  const std::vector<long> uvs = parseIntegerList(text(frame, "verticesUV"));
  const std::vector<long> triangles = parseIntegerList(text(frame, "triangles"));
  const size_t n = vertices.size() / 2;  // an odd last value is dropped
  // Refused rather than read past: a short UV list, an index beyond the
  // vertices, a texture size of zero (every coordinate would divide by it).
  if (uvs.size() / 2 < n) {
    log("PolygonCache: %s has %zu UV pairs for %zu vertices", full.c_str(), uvs.size() / 2, n);
    return false;
  }
  // The list holds at least one index even when "triangles" is absent, so a file with n = 0 is
  // refused here as well.
  for (long t : triangles) {
    if (t < 0 || static_cast<size_t>(t) >= n) {
      log("PolygonCache: %s has a triangle index %ld beyond its %zu vertices", full.c_str(), t, n);
      return false;
    }
  }
  if (tw <= 0 || th <= 0) {
    log("PolygonCache: %s has no texture size", full.c_str());
    return false;
  }
  // Vertices in points: the file's pixels over the director's content scale
  // factor, as the skeleton factory scales its data.
  const float factor = Director::exists() ? Director::getInstance()->getContentScaleFactor() : 1.0f;
  // A zero or negative factor falls back to 1, because every vertex is divided by it.
  const float s = factor > 0.0f ? factor : 1.0f;
  const float w = source[0];
  const float h = source[1];
  // The first write to *out comes after all the checks, so a refused file leaves it as it was.
  out->verts.assign(n, V3F_C4B_T2F());
  for (size_t i = 0; i < n; ++i) {
    V3F_C4B_T2F& v = out->verts[i];
    // The file measures y down from the top, hence h - y. With h = 100 and s = 2, the file's (20,
    // 30) becomes (10, 35).
    v.vertices = Vec3{static_cast<float>(vertices[2 * i]) / s, (h - static_cast<float>(vertices[2 * i + 1])) / s, 0};
    v.colors = Color4B{255, 255, 255, 255};
    // Texture coordinates are fractions of the texture's own pixel size, so s plays no part: u =
    // 64 in a width of 256 gives 0.25.
    v.texCoords = Tex2F{static_cast<float>(uvs[2 * i]) / tw, static_cast<float>(uvs[2 * i + 1]) / th};
  }
  out->indices.clear();
  for (long t : triangles) out->indices.push_back(static_cast<uint16_t>(t));
  out->rect = Rect(0, 0, w, h);
  return true;
}

const PolygonInfo* PolygonCache::getPolygonInfo(const std::string& file) {
  auto it = polygons_.find(file);
  if (it != polygons_.end()) return it->second;
  auto* info = new PolygonInfo();
  if (!loadPolygonFile(file + ".pg", info)) {
    delete info;
    return nullptr;
  }
  polygons_.emplace(file, info);
  return info;
}

void PolygonCache::removePolygons() {
  for (auto& p : polygons_) delete p.second;
  polygons_.clear();
}

}  // namespace vx
