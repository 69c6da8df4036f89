// The director's cache purges, its GL view's safe area and the cull switch.
#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/font_atlas.h"
#include "platform/engine/font_atlas_diagnostics.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/polygon_cache.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/texture_cache.h"

namespace vx {

void Director::ignoreCull(bool ignore) { renderer_->setIgnoreCull(ignore); }

Rect Director::getSafeAreaRect() const {
  if (!glViewPresent_) return Rect();
  if (safeAreaSet_) return safeArea_;
  return Rect(0, 0, visibleSize_.width, visibleSize_.height);
}

void Director::purgeCachedData() {
  // (The engine's bitmap-font configurations come first; this engine has none.)
  FontAtlasCache::purgeCachedData();
  if (glViewPresent_) {
    timeline::ActionTimelineCache::getInstance()->purgeUnused();
    SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    TextureCache::getInstance()->removeUnusedTextures();
  }
  FileUtils::getInstance()->purgeCachedEntries();
  if (PolygonCache* polygons = PolygonCache::existingInstance()) polygons->removePolygons();
}

void Director::purgeAllCachedData() {
  // Programs come back fresh; the states shared from the old ones go with them.
  GLProgramState::purgeSharedStates();
  GLProgramCache::getInstance()->reloadDefaultGLPrograms();
  CSLoader::getInstance()->purge();
  FontAtlasCache::purgeCachedData();
  if (glViewPresent_) {
    timeline::ActionTimelineCache::getInstance()->purge();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
  }
  FileUtils::getInstance()->purgeCachedEntries();
  if (PolygonCache* polygons = PolygonCache::existingInstance()) polygons->removePolygons();
  GlDevice::getInstance()->blendFunc(BlendFunc{gl::ONE, gl::ONE_MINUS_SRC_ALPHA});
  dumpFontAtlasInfo();
}

}  // namespace vx
