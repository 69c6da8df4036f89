/*
 * Simulates a GL driver in memory: calls update a small model of programs, textures, bindings and
 * framebuffers and are appended to a list that can be read back. record() makes the entry and its
 * caller fills in the arguments, so an entry must be complete before the next call is recorded.
 * Several invalid calls are refused before that point and leave only an error, of which the first
 * is kept until getError(). Draws rasterise nothing, so they leave the colour buffers as they
 * were.
 */
#include "platform/engine/gl_device.h"

#include <algorithm>
#include <cstring>

namespace vx {

const BlendFunc BlendFunc::DISABLE = {gl::ONE, gl::ZERO};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {gl::ONE, gl::ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE = {gl::SRC_ALPHA, gl::ONE};

// Compares all sixteen floats bit by bit whatever the type, so unused elements must hold the same
// values, and 0.0 differs from -0.0.
bool UniformValue::operator==(const UniformValue& o) const {
  return type == o.type && i == o.i && texture == o.texture && std::memcmp(f, o.f, sizeof(f)) == 0;
}

namespace {
GlDevice* installed = nullptr;
}

GlDevice* GlDevice::getInstance() {
  static RecordingGlDevice recording;
  return installed != nullptr ? installed : &recording;
}

void GlDevice::setInstance(GlDevice* device) { installed = device; }

// Framebuffer 0 exists from the start, with no pixels, so binding or clearing the screen finds an
// entry before any size is set.
RecordingGlDevice::RecordingGlDevice() { setFramebufferSize(0, 0, 0); }

// The reference points into calls_ and is good only until the next record(), which may move the
// whole list.
GlCall& RecordingGlDevice::record(GlOp op, unsigned object) {
  if (!keepCalls_) {
    // Filled by the caller and forgotten at the next call.
    lastCall_ = GlCall();
    lastCall_.op = op;
    lastCall_.object = object;
    return lastCall_;
  }
  calls_.emplace_back();
  GlCall& c = calls_.back();
  c.op = op;
  c.object = object;
  return c;
}

// uploads_ holds indices into calls_, so both must be emptied together. Live objects, bindings and
// the draw count stay as they are.
void RecordingGlDevice::clearCalls() {
  calls_.clear();
  uploads_.clear();
  heldPixelBytes_ = 0;
}

// The pointers lead into calls_ and go stale once another call is recorded or the list is cleared.
std::vector<const GlCall*> RecordingGlDevice::callsOf(GlOp op) const {
  std::vector<const GlCall*> out;
  for (const GlCall& c : calls_) {
    if (c.op == op) out.push_back(&c);
  }
  return out;
}

// Programs, textures and framebuffers draw their names from one counter that starts at 1, so 0
// stays free to mean none. The sources are stored, not compiled.
unsigned RecordingGlDevice::createProgram(const std::string& vertexSource, const std::string& fragmentSource) {
  const unsigned name = nextName_++;
  programs_[name] = vertexSource + "\n" + fragmentSource;
  record(GlOp::CREATE_PROGRAM, name);
  return name;
}

void RecordingGlDevice::deleteProgram(unsigned program) {
  if (programs_.erase(program) == 0) error_ = error_ ? error_ : gl::INVALID_VALUE;
  if (currentProgram_ == program) currentProgram_ = 0;
  record(GlOp::DELETE_PROGRAM, program);
}

// An unknown name leaves the former program in use and records nothing; 0 is accepted and unsets
// the program.
void RecordingGlDevice::useProgram(unsigned program) {
  if (program != 0 && programs_.count(program) == 0) {
    if (!error_) error_ = gl::INVALID_VALUE;
    return;
  }
  currentProgram_ = program;
  record(GlOp::USE_PROGRAM, program);
}

// A program that is not in use raises an error, but the call is still recorded.
void RecordingGlDevice::setUniform(unsigned program, const std::string& name, const UniformValue& value) {
  if (program != currentProgram_ && !error_) error_ = gl::INVALID_OPERATION;
  GlCall& c = record(GlOp::UNIFORM, program);
  c.name = name;
  c.uniform = value;
}

unsigned RecordingGlDevice::genTexture() {
  const unsigned name = nextName_++;
  textures_[name] = true;
  record(GlOp::GEN_TEXTURE, name);
  return name;
}

void RecordingGlDevice::deleteTexture(unsigned texture) {
  textures_.erase(texture);
  auto uploads = uploads_.find(texture);
  if (uploads != uploads_.end()) {
    // The indices are still valid because calls_ only grows until clearCalls(), which also empties
    // uploads_. Swapping with an empty vector gives the memory back, where clear() would keep the
    // capacity.
    for (size_t index : uploads->second) {
      std::vector<unsigned char>& pixels = calls_[index].pixels;
      heldPixelBytes_ -= pixels.size();
      std::vector<unsigned char>().swap(pixels);
    }
    uploads_.erase(uploads);
  }
  for (unsigned& b : boundTextures_) {
    if (b == texture) b = 0;
  }
  record(GlOp::DELETE_TEXTURE, texture);
}

void RecordingGlDevice::bindTexture(int unit, unsigned texture) {
  if (unit < 0 || unit >= 8) {
    if (!error_) error_ = gl::INVALID_VALUE;
    return;
  }
  boundTextures_[unit] = texture;
  record(GlOp::BIND_TEXTURE, texture).args[0] = unit;
}

void RecordingGlDevice::texParameters(unsigned texture, const TexParams& params) {
  record(GlOp::TEX_PARAMETERS, texture).params = params;
}

void RecordingGlDevice::pixelStoreUnpackAlignment(int alignment) {
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) {
    if (!error_) error_ = gl::INVALID_VALUE;
    return;
  }
  record(GlOp::PIXEL_STORE).args[0] = alignment;
}

void RecordingGlDevice::texImage2D(unsigned texture, int level, int internalFormat, int width, int height,
                                   int format, int type, const void* pixels, size_t bytes) {
  if (textures_.count(texture) == 0 || width < 0 || height < 0 || level < 0) {
    if (!error_) error_ = gl::INVALID_VALUE;
    return;
  }
  GlCall& c = record(GlOp::TEX_IMAGE, texture);
  const int args[6] = {level, internalFormat, width, height, format, type};
  std::copy(args, args + 6, c.args);
  // The index below is right only because record() has just appended the entry, which it does not
  // do while calls are not kept. Repeated uploads to one texture each add an index, and all of
  // them count as held bytes until the texture is deleted.
  if (keepCalls_ && pixels != nullptr && bytes != 0) {
    const auto* p = static_cast<const unsigned char*>(pixels);
    c.pixels.assign(p, p + bytes);
    uploads_[texture].push_back(calls_.size() - 1);
    heldPixelBytes_ += bytes;
  }
}

void RecordingGlDevice::generateMipmap(unsigned texture) { record(GlOp::GENERATE_MIPMAP, texture); }

unsigned RecordingGlDevice::createFramebuffer(int width, int height) {
  const unsigned name = nextName_++;
  setFramebufferSize(name, width, height);
  record(GlOp::CREATE_FRAMEBUFFER, name);
  return name;
}

void RecordingGlDevice::deleteFramebuffer(unsigned framebuffer) {
  // The screen's buffer is never erased, so falling back to 0 on the next line always leaves a
  // bound framebuffer that exists.
  if (framebuffer != 0) framebuffers_.erase(framebuffer);
  if (boundFramebuffer_ == framebuffer) boundFramebuffer_ = 0;
  record(GlOp::DELETE_FRAMEBUFFER, framebuffer);
}

void RecordingGlDevice::bindFramebuffer(unsigned framebuffer) {
  if (framebuffers_.count(framebuffer) == 0) {
    if (!error_) error_ = gl::INVALID_OPERATION;
    return;
  }
  boundFramebuffer_ = framebuffer;
  record(GlOp::BIND_FRAMEBUFFER, framebuffer);
}

void RecordingGlDevice::clearColor(const Color4F& color) {
  Buffer& b = framebuffers_[boundFramebuffer_];
  // Adding 0.5 rounds to the nearest byte, so 0.5 becomes 128. Channels are expected between 0 and
  // 1, as the result must fit in a byte.
  const unsigned char px[4] = {static_cast<unsigned char>(color.r * 255.0f + 0.5f),
                               static_cast<unsigned char>(color.g * 255.0f + 0.5f),
                               static_cast<unsigned char>(color.b * 255.0f + 0.5f),
                               static_cast<unsigned char>(color.a * 255.0f + 0.5f)};
  for (size_t i = 0; i + 4 <= b.pixels.size(); i += 4) std::memcpy(&b.pixels[i], px, 4);
  record(GlOp::CLEAR, boundFramebuffer_).framebuffer = boundFramebuffer_;
}

void RecordingGlDevice::blendFunc(const BlendFunc& blend) {
  GlCall& c = record(GlOp::BLEND_FUNC);
  c.args[0] = blend.src;
  c.args[1] = blend.dst;
}

void RecordingGlDevice::drawElements(int mode, const V3F_C4B_T2F* vertices, size_t vertexCount,
                                     const uint16_t* indices, size_t indexCount) {
  ++drawCount_;
  GlCall& c = record(GlOp::DRAW);
  c.args[0] = mode;
  c.args[1] = static_cast<int>(vertexCount);
  c.args[2] = static_cast<int>(indexCount);
  c.program = currentProgram_;
  c.texture = boundTextures_[0];
  c.framebuffer = boundFramebuffer_;
  // Without vertex data the entry still tells the mode, counts, program, texture and framebuffer
  // of the draw.
  if (keepCalls_ && keepVertexData_) {
    c.vertices.assign(vertices, vertices + vertexCount);
    if (indices != nullptr) c.indices.assign(indices, indices + indexCount);
  }
}

// Recorded as the same DRAW operation, recognisable by an index count of 0 and an empty index
// list.
void RecordingGlDevice::drawArrays(int mode, const V3F_C4B_T2F* vertices, size_t vertexCount) {
  drawElements(mode, vertices, vertexCount, nullptr, 0);
}

void RecordingGlDevice::readPixels(int x, int y, int width, int height, unsigned char* out) {
  const Buffer& b = framebuffers_[boundFramebuffer_];
  GlCall& c = record(GlOp::READ_PIXELS, boundFramebuffer_);
  const int args[4] = {x, y, width, height};
  std::copy(args, args + 4, c.args);
  c.framebuffer = boundFramebuffer_;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      unsigned char* d = out + (static_cast<size_t>(row) * width + col) * 4;
      const int sx = x + col;
      const int sy = y + row;
      // In a buffer 4 pixels wide, reading 2 columns from x = 3 in row 1 copies the pixel at byte
      // (1 x 4 + 3) x 4 = 28, then writes zeros for column 4.
      if (sx < 0 || sy < 0 || sx >= b.width || sy >= b.height) {
        std::memset(d, 0, 4);
      } else {
        std::memcpy(d, &b.pixels[(static_cast<size_t>(sy) * b.width + sx) * 4], 4);
      }
    }
  }
}

int RecordingGlDevice::getError() {
  const int e = error_;
  error_ = gl::NO_ERROR;
  return e;
}

// Creates the buffer or resizes an existing one; either way its old content is lost and it starts
// as zeros. Negative sizes count as 0.
void RecordingGlDevice::setFramebufferSize(unsigned framebuffer, int width, int height) {
  Buffer& b = framebuffers_[framebuffer];
  b.width = std::max(0, width);
  b.height = std::max(0, height);
  b.pixels.assign(static_cast<size_t>(b.width) * b.height * 4, 0);
}

// Null for an unknown framebuffer. The pointer survives a resize, since the map entry stays in
// place, but not the framebuffer's deletion.
std::vector<unsigned char>* RecordingGlDevice::framebufferPixels(unsigned framebuffer) {
  auto it = framebuffers_.find(framebuffer);
  return it == framebuffers_.end() ? nullptr : &it->second.pixels;
}

Size RecordingGlDevice::framebufferSize(unsigned framebuffer) const {
  auto it = framebuffers_.find(framebuffer);
  if (it == framebuffers_.end()) return Size::ZERO;
  return Size(static_cast<float>(it->second.width), static_cast<float>(it->second.height));
}

}  // namespace vx
