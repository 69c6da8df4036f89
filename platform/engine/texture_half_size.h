// Public: half-size textures - chosen image files go to the GPU at half
// width and half height (each texel the average of a 2x2 block), while the
// texture keeps reporting its full size, so sprites and frames lay out as
// before at a quarter of the memory.
//
// Which files: the process-wide switch (on at start) must be on, the file
// key must not be among the ignore keys and must fully match one of the
// filter patterns (ECMAScript, tried in ascending string order). The key is
// the part of the texture's file path from its last "res/" on, backslashes
// turned into slashes (some/dir/res/ui/a.png -> res/ui/a.png); a path
// without "res/" is never halved. With no patterns nothing is halved.
//
// Both sets only grow. A pattern that does not compile is refused when it is
// added (logged), so a decision never meets a broken one.
//
// Main (GL) thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/pixel_format.h"

namespace vx {

void setTextureHalfSizeEnable(bool enable);
bool isTextureHalfSizeEnabled();
// False (set unchanged, logged) when the pattern is not a valid expression.
bool addTextureHalfFilterRegex(const std::string& pattern);
void addTextureHalfIgnoreFilter(const std::string& key);
bool isHalfSizeTexture(std::string path);

// The key of a path as above; "" when the path has no "res/".
std::string textureHalfSizeKey(std::string path);

// True for the formats the 2x2 average knows (32-bit, 24-bit, the three
// 16-bit colour formats); the others are uploaded at full size.
bool isHalvablePixelFormat(PixelFormat format);
// Tightly packed width x height pixels of the format into (width / 2) x
// (height / 2) pixels, each channel the floor of the mean of its 2x2 block;
// an odd last column or row is dropped. False for a format that is not
// halvable.
bool halvePixels(PixelFormat format, const unsigned char* source, int width, int height,
                 std::vector<unsigned char>* out);

}  // namespace vx
