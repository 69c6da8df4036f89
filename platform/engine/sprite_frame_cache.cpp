/*
 * Reads sprite sheets into named frames and finds them again by name or alias. The file loaders
 * resolve and parse a sheet, obtain its texture and hand both to addSpriteFramesWithDictionary,
 * which fills frames_, aliases_ and sheetIndex_. loadedFiles_ holds the full paths of sheets
 * already read, so that a repeated load returns early. The cache owns one reference per entry in
 * frames_, and the removers of unused frames take a count of one to mean that no one else holds
 * the frame.
 */
#include "platform/engine/sprite_frame_cache.h"

#include <cstdlib>

#include "platform/engine/configuration.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_frame.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace vx {

namespace {

SpriteFrameCache* frameCache = nullptr;

Vec2 point(const Value& v) {
  const auto n = parseBracedNumbers(v.asString(), 2);
  return Vec2(n[0], n[1]);
}

Size size(const Value& v) {
  const auto n = parseBracedNumbers(v.asString(), 2);
  return Size(n[0], n[1]);
}

Rect rect(const Value& v) {
  const auto n = parseBracedNumbers(v.asString(), 4);
  return Rect(n[0], n[1], n[2], n[3]);
}

// Returns a reference into the map, or to the shared null value for a missing key, so the map must
// outlive the result.
const Value& field(const ValueMap& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? Value::Null : it->second;
}

// Keeps the final slash so that a file name can be appended directly: "ui/a.plist" gives "ui/",
// and a bare name gives an empty string.
std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string withExtension(const std::string& path, const std::string& ext) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "v1.2/sheet" becomes "v1.2/sheet.png",
  // while "ui/a.plist" becomes "ui/a.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace

// Picks the numbers out of the text and ignores braces, commas and other characters, so nesting
// does not matter: "{{2,4},{30,40}}" with count 4 gives 2, 4, 30, 40. The scan stops once count
// numbers are found.
std::vector<float> parseBracedNumbers(const std::string& text, size_t count) {
  std::vector<float> out;
  const char* p = text.c_str();
  while (*p != '\0' && out.size() < count) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      const float v = std::strtof(p, &end);
      // A lone sign or dot is no number and strtof does not advance; without the step forward the
      // loop would never end.
      if (end == p) {
        ++p;
        continue;
      }
      out.push_back(v);
      p = end;
    } else {
      ++p;
    }
  }
  // Callers index the result without checking, so it always has count entries: "{7}" with count 2
  // gives 7 and 0.
  out.resize(count, 0.0f);
  return out;
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
  if (frameCache == nullptr) frameCache = new SpriteFrameCache();
  return frameCache;
}

void SpriteFrameCache::destroyInstance() {
  delete frameCache;
  frameCache = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() {
  for (auto& f : frames_) f.second->release();
}

// Fills fullPath with the resolved path, which the callers use as the key in loadedFiles_. False
// means that the sheet was not found or did not parse, and either case is logged.
bool SpriteFrameCache::readSheet(const std::string& plist, ValueMap* dict, std::string* fullPath) const {
  FileUtils* files = FileUtils::getInstance();
  *fullPath = files->fullPathForFilename(plist);
  if (fullPath->empty()) {
    log("SpriteFrameCache: sheet not found: %s", plist.c_str());
    return false;
  }
  if (!parsePlistDictionary(files->getDecryptedStringFromFile(*fullPath), dict)) {
    log("SpriteFrameCache: %s is not a sheet", fullPath->c_str());
    return false;
  }
  return true;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
  const std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
  // An unresolved path passes this test on purpose of the check on full, and readSheet then logs
  // it.
  if (!full.empty() && loadedFiles_.count(full) != 0) return;
  ValueMap dict;
  std::string path;
  if (!readSheet(plist, &dict, &path)) return;
  std::string textureFile;
  const ValueMap& meta = field(dict, "metadata").asValueMap();
  textureFile = field(meta, "textureFileName").asString();
  // When both names are present, realTextureFileName wins over textureFileName.
  if (!field(meta, "realTextureFileName").asString().empty()) textureFile = field(meta, "realTextureFileName").asString();
  // Texture names are relative to the sheet: "ui/a.plist" naming "b.png" loads "ui/b.png", and
  // without a name it loads "ui/a.png".
  textureFile = textureFile.empty() ? withExtension(path, ".png") : directoryOf(path) + textureFile;
  Texture2D* texture = TextureCache::getInstance()->addImage(textureFile);
  if (texture == nullptr) {
    log("SpriteFrameCache: no texture %s for sheet %s", textureFile.c_str(), path.c_str());
    return;
  }
  // Marked as loaded only on success, so a sheet that failed can be tried again.
  if (addSpriteFramesWithDictionary(dict, texture)) loadedFiles_.insert(path);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
  Texture2D* texture = TextureCache::getInstance()->addImage(textureFile);
  if (texture == nullptr) {
    log("SpriteFrameCache: no texture %s for sheet %s", textureFile.c_str(), plist.c_str());
    return;
  }
  addSpriteFramesWithFile(plist, texture);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
  const std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
  if (texture == nullptr || (!full.empty() && loadedFiles_.count(full) != 0)) return;
  ValueMap dict;
  std::string path;
  if (!readSheet(plist, &dict, &path)) return;
  if (addSpriteFramesWithDictionary(dict, texture)) loadedFiles_.insert(path);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
  const std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
  return !full.empty() && loadedFiles_.count(full) != 0;
}

// The format number selects the field layout: 0 has separate numbers, 1 and 2 have braced strings,
// and 3 has its own field names plus aliases. Other values are refused before anything is stored.
bool SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture) {
  const ValueMap& frames = field(dictionary, "frames").asValueMap();
  if (texture == nullptr || frames.empty()) {
    log("SpriteFrameCache: a sheet without frames or texture");
    return false;
  }
  const ValueMap& meta = field(dictionary, "metadata").asValueMap();
  const int format = field(meta, "format").asInt();
  if (format < 0 || format > 3) {
    log("SpriteFrameCache: sheet format %d is not supported", format);
    return false;
  }
  std::vector<std::string> names;
  names.reserve(frames.size());
  for (const auto& entry : frames) {
    // Names already in the cache are listed too, so the sheet index and the listener get the whole
    // sheet, although the existing frame is kept and its new data ignored.
    names.push_back(entry.first);
    if (frames_.count(entry.first) != 0) continue;
    const ValueMap& f = entry.second.asValueMap();
    SpriteFrame* frame = nullptr;
    if (format == 0) {
      const float x = field(f, "x").asFloat(), y = field(f, "y").asFloat();
      const float w = field(f, "width").asFloat(), h = field(f, "height").asFloat();
      const float ox = field(f, "offsetX").asFloat(), oy = field(f, "offsetY").asFloat();
      const float ow = std::abs(field(f, "originalWidth").asFloat());
      const float oh = std::abs(field(f, "originalHeight").asFloat());
      frame = SpriteFrame::createWithTexture(texture, Rect(x, y, w, h), false, Vec2(ox, oy), Size(ow, oh));
    } else if (format == 1 || format == 2) {
      // A rotated field is honoured only in format 2; format 1 frames are always upright.
      const bool rotated = format == 2 && field(f, "rotated").asBool();
      frame = SpriteFrame::createWithTexture(texture, rect(field(f, "frame")), rotated, point(field(f, "offset")),
                                             size(field(f, "sourceSize")));
    } else {
      const Size spriteSize = size(field(f, "spriteSize"));
      const Rect textureRect = rect(field(f, "textureRect"));
      // Only the origin of textureRect is used; width and height come from spriteSize.
      frame = SpriteFrame::createWithTexture(
          texture, Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height),
          field(f, "textureRotated").asBool(), point(field(f, "spriteOffset")), size(field(f, "spriteSourceSize")));
      for (const Value& alias : field(f, "aliases").asValueVector()) {
        const std::string a = alias.asString();
        // A taken alias is only logged; the newer frame then gets it.
        if (aliases_.count(a) != 0) log("SpriteFrameCache: alias %s is already taken", a.c_str());
        aliases_[a] = entry.first;
      }
    }
    if (field(f, "anchor").getType() == Value::Type::STRING) frame->setAnchorPoint(point(field(f, "anchor")));
    // The new frame is autoreleased, so this reference is what keeps it in the cache.
    frame->retain();
    frames_.emplace(entry.first, frame);
  }
  std::string key = TextureCache::getInstance()->getTextureFilePath(texture);
  if (key.size() >= 4) {
    // The index key is the texture's path with its last four characters replaced: "ui/a.png"
    // becomes "ui/a.plist".
    key.replace(key.size() - 4, 4, ".plist");
    sheetIndex_[key] = names;
  }
  if (sheetListener_) sheetListener_(texture, names);
  return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  if (frame == nullptr) return;
  // Retaining before the release below keeps a frame alive when it is added again under the same
  // name.
  frame->retain();
  auto it = frames_.find(name);
  if (it != frames_.end()) {
    it->second->release();
    it->second = frame;
  } else {
    frames_.emplace(name, frame);
  }
}

// A frame's own name wins over an equal alias, and an alias whose frame is gone gives null. The
// caller gets no reference of its own.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
  auto it = frames_.find(name);
  if (it != frames_.end()) return it->second;
  auto alias = aliases_.find(name);
  if (alias == aliases_.end()) return nullptr;
  it = frames_.find(alias->second);
  return it == frames_.end() ? nullptr : it->second;
}

// Given an alias, this removes the frame behind it, for its other names as well, but erases only
// the alias that was passed. Aliases left over then resolve to null.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
  auto it = frames_.find(name);
  std::string key = name;
  if (it == frames_.end()) {
    auto alias = aliases_.find(name);
    if (alias == aliases_.end()) return;
    key = alias->second;
    aliases_.erase(alias);
    it = frames_.find(key);
    if (it == frames_.end()) return;
  }
  it->second->release();
  frames_.erase(it);
  // The sheet must be read again to bring the frame back.
  loadedFiles_.clear();
}

void SpriteFrameCache::removeSpriteFrames() {
  // The map is emptied before any release, so code run by a frame's destruction finds no
  // half-released entries.
  auto frames = std::move(frames_);
  frames_.clear();
  for (auto& f : frames) f.second->release();
  aliases_.clear();
  loadedFiles_.clear();
  sheetIndex_.clear();
  retainedSheets_.clear();
  // Called last, when the cache is already empty.
  if (allRemovedListener_) allRemovedListener_();
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
  // A remover that has been set replaces the sheet-wise default entirely.
  if (unusedRemover_) {
    unusedRemover_();
  } else {
    removeUnusedSpriteFramesBySheet();
  }
}

// Only the sheet-wise removal honours this; removeUnusedSpriteFramesOneByOne and the explicit
// removers do not look at it.
void SpriteFrameCache::retainSpriteFramesFromFile(const std::string& plist) {
  retainedSheets_.insert(FileUtils::getInstance()->fullPathForFilename(plist));
}

void SpriteFrameCache::releaseSpriteFramesFromFile(const std::string& plist) {
  retainedSheets_.erase(FileUtils::getInstance()->fullPathForFilename(plist));
}

// Removes whole sheets only: one frame still held elsewhere keeps all the others of its sheet.
// Names are gathered first and erased afterwards, because erasing from sheetIndex_ inside its own
// loop would invalidate the iteration.
void SpriteFrameCache::removeUnusedSpriteFramesBySheet() {
  std::vector<std::string> sheets;
  std::vector<std::string> names;
  for (const auto& [sheet, frameNames] : sheetIndex_) {
    if (retainedSheets_.count(sheet) != 0) continue;
    size_t unused = 0;
    for (const std::string& name : frameNames) {
      SpriteFrame* frame = getSpriteFrameByName(name);
      // Stopping here leaves the count short: with three names and the second in use, unused stays
      // at 1 and the sheet is kept. A name without a frame counts as unused.
      if (frame != nullptr && frame->getReferenceCount() > 1) break;
      ++unused;
    }
    if (unused != frameNames.size()) continue;
    sheets.push_back(sheet);
    for (const std::string& name : frameNames) {
      if (SpriteFrame* frame = getSpriteFrameByName(name)) {
        names.push_back(name);
        // Done while the frame is still alive, since the release further down may destroy it.
        if (frame->getTexture() != nullptr) frame->getTexture()->removeSpriteFrameCapInset(frame);
      }
    }
  }
  for (const std::string& name : names) {
    // An alias resolves to its frame; the frame goes once.
    auto it = frames_.find(name);
    if (it == frames_.end()) {
      auto alias = aliases_.find(name);
      if (alias != aliases_.end()) it = frames_.find(alias->second);
    }
    // The frame may already have gone under another of its names; releasing it twice would break
    // the reference count.
    if (it == frames_.end()) continue;
    it->second->release();
    frames_.erase(it);
  }
  for (const std::string& sheet : sheets) {
    loadedFiles_.erase(sheet);
    sheetIndex_.erase(sheet);
  }
}

void SpriteFrameCache::removeUnusedSpriteFramesOneByOne() {
  bool removed = false;
  for (auto it = frames_.begin(); it != frames_.end();) {
    if (it->second->getReferenceCount() == 1) {
      it->second->release();
      // erase returns the next entry, so the iterator is advanced only when nothing was removed.
      it = frames_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  // Frames do not record their sheet, so after a removal every sheet may be read again; names
  // still cached are skipped then.
  if (removed) loadedFiles_.clear();
}

// Reads the sheet again to learn its frame names, so nothing is removed when the file can no
// longer be found or parsed.
void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  ValueMap dict;
  std::string path;
  if (!readSheet(plist, &dict, &path)) return;
  for (const auto& entry : field(dict, "frames").asValueMap()) {
    auto it = frames_.find(entry.first);
    if (it == frames_.end()) continue;
    it->second->release();
    frames_.erase(it);
  }
  loadedFiles_.erase(path);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture) {
  for (auto it = frames_.begin(); it != frames_.end();) {
    // getTexture loads on demand, so a frame made from a file name may load its texture just to be
    // compared.
    if (it->second->getTexture() == texture) {
      it->second->release();
      it = frames_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vx
