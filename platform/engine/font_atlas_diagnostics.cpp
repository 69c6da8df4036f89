/*
 * Measures the memory that glyph pages take and writes the pages out as images or log lines. The
 * whole-cache functions walk the cache's atlas map and then each atlas's page textures, leaving
 * the work on one atlas or texture to the smaller functions, which can also be called alone. A
 * null atlas or texture counts as 0 kilobytes, and saving a null atlas does nothing.
 */
#include "platform/engine/font_atlas_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/engine/director.h"
#include "platform/engine/font_atlas.h"
#include "platform/engine/log.h"
#include "platform/engine/render_texture.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"

namespace vx {

// An 8-bit page of 512 x 512 gives 8 x 512 x 512 / 8192 = 256. The division comes last, so a
// texture under one kilobyte counts as 0.
uint32_t textureKilobytes(const Texture2D* texture) {
  if (texture == nullptr) return 0;
  return static_cast<uint32_t>(texture->getBitsPerPixelForFormat()) *
         static_cast<uint32_t>(texture->getPixelsWide()) * static_cast<uint32_t>(texture->getPixelsHigh()) / 8192u;
}

uint32_t getTextureKilobytes(const FontAtlas* atlas) {
  uint32_t total = 0;
  if (atlas == nullptr) return total;
  for (const auto& page : atlas->getTextures()) total += textureKilobytes(page.second);
  return total;
}

uint32_t getTotalTextureSize() {
  const auto atlases = FontAtlasCache::getAtlasMap();
  uint32_t total = 0;
  for (const auto& entry : atlases) total += getTextureKilobytes(entry.second);
  return total;
}

void saveTextures(FontAtlas* atlas, const std::string& base) {
  if (atlas == nullptr) return;
  Renderer* renderer = currentRenderer();
  size_t n = 0;
  for (const auto& page : atlas->getTextures()) {
    Texture2D* texture = page.second;
    const int w = texture->getPixelsWide();
    const int h = texture->getPixelsHigh();
    char name[512];
    // n advances even when the page is skipped below, so a file's number still matches the page's
    // place in the walk.
    std::snprintf(name, sizeof(name), "%s_%zu.png", base.c_str(), n++);
    Sprite* sprite = Sprite::createWithTexture(texture);
    RenderTexture* target = RenderTexture::create(w, h);
    if (sprite == nullptr || target == nullptr) continue;
    sprite->setPosition(static_cast<float>(w) / 2, static_cast<float>(h) / 2);
    target->begin();
    sprite->visit(renderer, Mat4::IDENTITY, true);
    target->end();
    target->saveToFile(name, true);
    renderer->render();
  }
}

void dumpFontAtlasImages() {
  const auto atlases = FontAtlasCache::getAtlasMap();
  for (const auto& entry : atlases) {
    std::string base = entry.first;
    // remove() only moves the kept characters forward; erase() then cuts the leftover tail. A
    // slash left in would make the file name point into a subdirectory.
    base.erase(std::remove(base.begin(), base.end(), '/'), base.end());
    log("FontAtlas %s rc=%u", base.c_str(), entry.second->getReferenceCount());
    saveTextures(entry.second, base);
  }
}

void dumpFontAtlasInfo() {
  const auto atlases = FontAtlasCache::getAtlasMap();
  for (const auto& entry : atlases) {
    for (const auto& page : entry.second->getTextures()) {
      log("FontAtlas %s page %d: %d x %d", entry.first.c_str(), page.first, page.second->getPixelsWide(),
          page.second->getPixelsHigh());
    }
  }
}

}  // namespace vx
