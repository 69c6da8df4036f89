// Public: Utils - static helpers of the module custom - and the screen
// capture into a texture.
//
// captureScreenToTexture queues one process-wide custom command at the
// largest global z order (so it runs after every other command of the
// frame); when the frame renders it reads the GL view's frame buffer,
// flips it top-down and calls every callback that asked since the last
// render, each once, with (true, texture) or (false, null). A callback that
// asks again while the capture runs is served by the next one.
//
// Main thread only; the capture runs inside the renderer's pass.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vx {
class Texture2D;
}

namespace custom {

using CaptureCallback = std::function<void(bool success, vx::Texture2D* texture)>;

void captureScreenToTexture(CaptureCallback callback);
// Callbacks waiting for the next render (tests).
size_t pendingScreenCaptures();

class Utils {
 public:
  static void showMessageBox(const std::string& message, const std::string& title);
  // Always empty: the game gets no command line.
  static std::vector<std::string> getCommandLineParam();
  static void setTextureHalfSizeEnable(bool enable);
  static void addTextureHalfFilterRegex(const std::string& pattern);
  static void addTextureHalfIgnoreFilter(const std::string& key);
  // True when text ends with suffix (an empty suffix matches every text).
  static bool endsWith(const std::string& text, const std::string& suffix);
};

}  // namespace custom
