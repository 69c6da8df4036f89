// Public: SpriteFrameCache - the process's sprite frames by name, read from
// sheet files (property lists of the sheet packers' formats 0 to 3).
//
// A sheet's texture is the file its "metadata" names (beside the sheet),
// or the sheet's name with ".png". Frames already cached under a name are
// kept: a later sheet does not replace them. A sheet is read once: until
// its frames are removed, adding it again does nothing. Format 3 aliases
// name frames by other names.
//
// Retained sheets and the sheet index: every sheet added is indexed under
// its texture's key in the texture cache with the last four characters
// replaced by ".plist" (x.png -> x.plist, the sheet's own full path in the
// usual layout), listing every frame name the sheet names. Removal of
// unused frames then works sheet by sheet: a sheet goes as a whole when
// none of its frames is held by anyone but the cache (names that no longer
// find a frame count as unused), and is forgotten as loaded; a sheet with
// one frame in use keeps all of them; retained sheets (full paths) are
// skipped; frames added one by one are never removed by it. A sheet whose
// texture the texture cache does not hold has no key and is not indexed.
//
// Extension points: a sheet listener hears of every sheet added (its
// texture and every frame name it lists, in the order the sheet is walked,
// also those skipped); an unused-frames remover, when installed, replaces
// removeUnusedSpriteFrames (which otherwise drops each frame only the cache
// holds); removeSpriteFrames tells the all-removed listener.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/value.h"

namespace vx {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache {
 public:
  using SheetListener = std::function<void(Texture2D* texture, const std::vector<std::string>& frameNames)>;

  static SpriteFrameCache* getInstance();
  static void destroyInstance();

  void addSpriteFramesWithFile(const std::string& plist);
  void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
  void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
  // A parsed sheet for a texture; false when the sheet is malformed.
  bool addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);
  bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

  // Retains; replaces a frame of that name.
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);
  // By name, then through the aliases; null when absent.
  SpriteFrame* getSpriteFrameByName(const std::string& name) const;
  void removeSpriteFrameByName(const std::string& name);
  void removeSpriteFrames();
  void removeUnusedSpriteFrames();
  void removeSpriteFramesFromFile(const std::string& plist);
  void removeSpriteFramesFromTexture(Texture2D* texture);

  // -- retained sheets (resolved to full paths; loading nothing) -------------
  void retainSpriteFramesFromFile(const std::string& plist);
  void releaseSpriteFramesFromFile(const std::string& plist);
  const std::set<std::string>& getRetainedSheets() const { return retainedSheets_; }
  // Sheet key to the frame names the sheet lists.
  const std::unordered_map<std::string, std::vector<std::string>>& getSheetIndex() const { return sheetIndex_; }
  // The sheet-wise removal (the default of removeUnusedSpriteFrames).
  void removeUnusedSpriteFramesBySheet();

  // -- for extensions --------------------------------------------------------
  const std::map<std::string, SpriteFrame*>& getSpriteFrames() const { return frames_; }
  const std::map<std::string, std::string>& getAliases() const { return aliases_; }
  const std::set<std::string>& getLoadedFileNames() const { return loadedFiles_; }
  // Lets a sheet be read again (its frames are the caller's business).
  void forgetLoadedFile(const std::string& fullPath) { loadedFiles_.erase(fullPath); }
  void setSheetListener(SheetListener listener) { sheetListener_ = std::move(listener); }
  void setUnusedFramesRemover(std::function<void()> remover) { unusedRemover_ = std::move(remover); }
  void setAllRemovedListener(std::function<void()> listener) { allRemovedListener_ = std::move(listener); }
  // The frame-by-frame removal (the default of removeUnusedSpriteFrames).
  void removeUnusedSpriteFramesOneByOne();

 private:
  SpriteFrameCache() = default;
  ~SpriteFrameCache();
  bool readSheet(const std::string& plist, ValueMap* dict, std::string* fullPath) const;

  std::map<std::string, SpriteFrame*> frames_;
  std::map<std::string, std::string> aliases_;
  std::set<std::string> loadedFiles_;
  std::set<std::string> retainedSheets_;
  std::unordered_map<std::string, std::vector<std::string>> sheetIndex_;
  SheetListener sheetListener_;
  std::function<void()> unusedRemover_;
  std::function<void()> allRemovedListener_;
};

// "{x,y}", "{w,h}", "{{x,y},{w,h}}" of a sheet; missing numbers are 0.
std::vector<float> parseBracedNumbers(const std::string& text, size_t count);

}  // namespace vx
