#include "app/custom/custom_utils.h"

#include <cfloat>
#include <vector>

#include "platform/engine/director.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/image.h"
#include "platform/engine/message_box.h"
#include "platform/engine/render_command.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_half_size.h"

namespace custom {

// -- Utils -------------------------------------------------------------------

void Utils::showMessageBox(const std::string& message, const std::string& title) {
  vx::MessageBox(message.c_str(), title.c_str());
}

std::vector<std::string> Utils::getCommandLineParam() { return {}; }

void Utils::setTextureHalfSizeEnable(bool enable) { vx::setTextureHalfSizeEnable(enable); }
void Utils::addTextureHalfFilterRegex(const std::string& pattern) { vx::addTextureHalfFilterRegex(pattern); }
void Utils::addTextureHalfIgnoreFilter(const std::string& key) { vx::addTextureHalfIgnoreFilter(key); }

bool Utils::endsWith(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// -- the screen capture ----------------------------------------------------

namespace {

void performCapture();

struct Capture {
  vx::CustomCommand command;  // lives for the process
  std::vector<CaptureCallback> pending;
  bool running = false;
};

Capture& capture() {
  static Capture* c = new Capture();  // never destroyed: renderers may still point at its command
  return *c;
}

// The frame buffer as a texture (autoreleased), or null.
vx::Texture2D* readScreen() {
  const vx::Size frame = vx::Director::getInstance()->getFrameSize();
  const int w = static_cast<int>(frame.width);
  const int h = static_cast<int>(frame.height);
  if (w <= 0 || h <= 0) return nullptr;
  const size_t row = static_cast<size_t>(w) * 4;
  std::vector<unsigned char> bottomUp(row * static_cast<size_t>(h));
  vx::GlDevice::getInstance()->readPixels(0, 0, w, h, bottomUp.data());
  std::vector<unsigned char> topDown(bottomUp.size());
  for (int r = 0; r < h; ++r) {
    std::copy_n(&bottomUp[static_cast<size_t>(r) * row], row, &topDown[static_cast<size_t>(h - 1 - r) * row]);
  }
  auto* image = new vx::Image();
  image->autorelease();
  if (!image->initWithRawData(topDown.data(), topDown.size(), w, h, vx::PixelFormat::RGBA8888, false)) return nullptr;
  auto* texture = new vx::Texture2D();
  texture->autorelease();
  if (!texture->initWithImage(image)) return nullptr;
  return texture;
}

void queueCommand() {
  Capture& c = capture();
  c.command.init(FLT_MAX);
  c.command.func = performCapture;
  vx::currentRenderer()->addCommand(&c.command);
}

void performCapture() {
  Capture& c = capture();
  std::vector<CaptureCallback> callbacks;
  callbacks.swap(c.pending);
  c.running = true;
  vx::Texture2D* texture = readScreen();
  for (auto& cb : callbacks) cb(texture != nullptr, texture);
  c.running = false;
  // Asked again from a callback: the command runs once more, later in this pass.
  if (!c.pending.empty()) queueCommand();
}

}  // namespace

void captureScreenToTexture(CaptureCallback callback) {
  Capture& c = capture();
  // One command serves every request of a frame; callbacks of a command that
  // a renderer dropped (a director that went) come with this request.
  if (!c.running && !vx::currentRenderer()->isQueued(&c.command)) queueCommand();
  c.pending.push_back(std::move(callback));
}

size_t pendingScreenCaptures() { return capture().pending.size(); }

}  // namespace custom
