// Public: PolygonCache - the triangle meshes of images, read from polygon
// files (the image's name + ".pg", a property-list dictionary), cached by
// the image name exactly as the caller gave it.
//
//   "metadata"/"size"         {w,h} of the texture image (texture
//                             coordinates are divided by it)
//   "frames"                  its first entry (sorted order) is the frame:
//     "spriteSourceSize"      {w,h} of the untrimmed image (flips y; the
//                             bounding rectangle)
//     "vertices"              "x y x y ..." outline, y down from the top
//     "verticesUV"            "u v ..." one pair per vertex
//     "triangles"             "i j k ..." vertex indices
//     "spriteOffset", "textureRect"  read, not used
//
// Vertex i sits at (x / s, (H - y) / s) with s the director's content scale
// factor (1 without a director), opaque
// white, at (u / tw, v / th) in the texture. Polygon files are outside
// input: a file that cannot be found, has no frame, no "vertices", fewer
// UV pairs than vertices, a triangle index past the vertices, or no
// texture size is refused (logged): the lookup answers null, nothing is
// cached, and the sprite keeps its rectangle.
//
// One instance per process (tests may destroy it); main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/engine/ref.h"
#include "platform/engine/sprite.h"

namespace vx {

class PolygonCache : public Ref {
 public:
  static PolygonCache* getInstance();
  // Null until the first getInstance (the purges then have nothing to empty).
  static PolygonCache* existingInstance();
  // Tests only: the process keeps its one instance.
  static void destroyInstance();

  // The cached mesh of the image, read from its polygon file on first use;
  // null when the file is missing or refused. Owned by the cache.
  const PolygonInfo* getPolygonInfo(const std::string& file);
  void removePolygons();
  size_t size() const { return polygons_.size(); }

  // One polygon file's contents into *out; false (logged) when refused.
  static bool loadPolygonFile(const std::string& pgFile, PolygonInfo* out);
  // The integers of a blank-separated list: one more than its blanks,
  // each piece read as strtol reads it (no digits: 0).
  static std::vector<long> parseIntegerList(const std::string& text);

 private:
  PolygonCache() = default;
  ~PolygonCache() override;
  std::map<std::string, PolygonInfo*> polygons_;
};

}  // namespace vx
