// Public: GlDevice - the one door through which the engine talks to the
// GPU, and RecordingGlDevice, the headless device that keeps every call
// (or, for a long headless run, none).
//
// The renderer, textures and programs call the process's device
// (GlDevice::getInstance()); a test may install a device of its own. The
// recording device answers like a GL driver would (names, errors) and keeps
// a list of calls that tests read: program switches, uniforms, draws with
// their vertex data, texture uploads with their pixels, framebuffer binds.
// An upload's pixels are the texture's storage and go when the texture is
// deleted, as a driver frees them (the call stays, with its arguments): the
// device holds the pixels of live textures only, so a long run that makes
// and drops textures keeps its size, and one that leaks them grows.
// It has one CPU colour buffer (RGBA, rows bottom-up like GL) per
// framebuffer; readPixels reads from the bound one, and tests may fill it.
//
// Main (GL) thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/render_types.h"

namespace vx {

namespace gl {
constexpr int NO_ERROR = 0;
constexpr int INVALID_VALUE = 0x0501;
constexpr int INVALID_OPERATION = 0x0502;
constexpr int OUT_OF_MEMORY = 0x0505;
constexpr int ZERO = 0;
constexpr int ONE = 1;
constexpr int SRC_ALPHA = 0x0302;
constexpr int ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr int DST_ALPHA = 0x0304;
constexpr int TRIANGLES = 0x0004;
constexpr int TRIANGLE_STRIP = 0x0005;
constexpr int UNSIGNED_BYTE = 0x1401;
constexpr int UNSIGNED_SHORT_4_4_4_4 = 0x8033;
constexpr int UNSIGNED_SHORT_5_5_5_1 = 0x8034;
constexpr int UNSIGNED_SHORT_5_6_5 = 0x8363;
constexpr int ALPHA = 0x1906;
constexpr int RGB = 0x1907;
constexpr int RGBA = 0x1908;
constexpr int LUMINANCE = 0x1909;
constexpr int LUMINANCE_ALPHA = 0x190A;
constexpr int BGRA = 0x80E1;
constexpr int NEAREST = 0x2600;
constexpr int LINEAR = 0x2601;
constexpr int LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr int LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr int REPEAT = 0x2901;
constexpr int CLAMP_TO_EDGE = 0x812F;
constexpr int UNPACK_ALIGNMENT = 0x0CF5;
}  // namespace gl

struct TexParams {
  int minFilter = gl::LINEAR;
  int magFilter = gl::LINEAR;
  int wrapS = gl::CLAMP_TO_EDGE;
  int wrapT = gl::CLAMP_TO_EDGE;
  bool operator==(const TexParams& o) const {
    return minFilter == o.minFilter && magFilter == o.magFilter && wrapS == o.wrapS && wrapT == o.wrapT;
  }
};

// A uniform's value as the program state keeps it and the device receives it.
struct UniformValue {
  enum class Type { FLOAT, INT, VEC2, VEC3, VEC4, MAT4, TEXTURE };
  Type type = Type::FLOAT;
  float f[16] = {};
  int i = 0;          // INT; the texture unit of TEXTURE
  unsigned texture = 0;
  bool operator==(const UniformValue& o) const;
};

class GlDevice {
 public:
  virtual ~GlDevice() = default;

  // The installed device, or the process's recording device.
  static GlDevice* getInstance();
  // Not owned; null goes back to the recording device.
  static void setInstance(GlDevice* device);

  virtual unsigned createProgram(const std::string& vertexSource, const std::string& fragmentSource) = 0;
  virtual void deleteProgram(unsigned program) = 0;
  virtual void useProgram(unsigned program) = 0;
  virtual void setUniform(unsigned program, const std::string& name, const UniformValue& value) = 0;

  virtual unsigned genTexture() = 0;
  virtual void deleteTexture(unsigned texture) = 0;
  virtual void bindTexture(int unit, unsigned texture) = 0;
  virtual void texParameters(unsigned texture, const TexParams& params) = 0;
  virtual void pixelStoreUnpackAlignment(int alignment) = 0;
  // pixels may be null (storage only); bytes is the size of what it points at.
  virtual void texImage2D(unsigned texture, int level, int internalFormat, int width, int height, int format,
                          int type, const void* pixels, size_t bytes) = 0;
  virtual void generateMipmap(unsigned texture) = 0;

  // A framebuffer with a colour buffer of w x h; 0 is the screen's.
  virtual unsigned createFramebuffer(int width, int height) = 0;
  virtual void deleteFramebuffer(unsigned framebuffer) = 0;
  virtual void bindFramebuffer(unsigned framebuffer) = 0;
  virtual unsigned getBoundFramebuffer() const = 0;
  virtual void clearColor(const Color4F& color) = 0;

  virtual void blendFunc(const BlendFunc& blend) = 0;
  virtual void drawElements(int mode, const V3F_C4B_T2F* vertices, size_t vertexCount, const uint16_t* indices,
                            size_t indexCount) = 0;
  virtual void drawArrays(int mode, const V3F_C4B_T2F* vertices, size_t vertexCount) = 0;
  // RGBA rows bottom-up into out (w * h * 4 bytes); pixels outside the
  // bound buffer read as zero.
  virtual void readPixels(int x, int y, int width, int height, unsigned char* out) = 0;
  // The first error since the last call, then NO_ERROR.
  virtual int getError() = 0;
};

enum class GlOp {
  CREATE_PROGRAM,
  DELETE_PROGRAM,
  USE_PROGRAM,
  UNIFORM,
  GEN_TEXTURE,
  DELETE_TEXTURE,
  BIND_TEXTURE,
  TEX_PARAMETERS,
  PIXEL_STORE,
  TEX_IMAGE,
  GENERATE_MIPMAP,
  CREATE_FRAMEBUFFER,
  DELETE_FRAMEBUFFER,
  BIND_FRAMEBUFFER,
  CLEAR,
  BLEND_FUNC,
  DRAW,
  READ_PIXELS,
};

// One recorded call; which fields mean something depends on op.
struct GlCall {
  GlOp op;
  unsigned object = 0;   // program, texture or framebuffer
  int args[6] = {};      // TEX_IMAGE: level, internalFormat, w, h, format, type;
                         // DRAW: mode; BIND_TEXTURE: unit; PIXEL_STORE: alignment;
                         // BLEND_FUNC: src, dst; READ_PIXELS: x, y, w, h
  std::string name;      // UNIFORM: the uniform's name
  UniformValue uniform;  // UNIFORM
  TexParams params;      // TEX_PARAMETERS
  std::vector<unsigned char> pixels;  // TEX_IMAGE; emptied when the texture is deleted
  std::vector<V3F_C4B_T2F> vertices;  // DRAW (indices resolved into triangles order)
  std::vector<uint16_t> indices;      // DRAW
  unsigned program = 0;  // DRAW: the program in use
  unsigned texture = 0;  // DRAW: the texture bound to unit 0
  unsigned framebuffer = 0;  // DRAW, CLEAR, READ_PIXELS: the bound framebuffer
};

class RecordingGlDevice : public GlDevice {
 public:
  RecordingGlDevice();

  unsigned createProgram(const std::string& vertexSource, const std::string& fragmentSource) override;
  void deleteProgram(unsigned program) override;
  void useProgram(unsigned program) override;
  void setUniform(unsigned program, const std::string& name, const UniformValue& value) override;
  unsigned genTexture() override;
  void deleteTexture(unsigned texture) override;
  void bindTexture(int unit, unsigned texture) override;
  void texParameters(unsigned texture, const TexParams& params) override;
  void pixelStoreUnpackAlignment(int alignment) override;
  void texImage2D(unsigned texture, int level, int internalFormat, int width, int height, int format, int type,
                  const void* pixels, size_t bytes) override;
  void generateMipmap(unsigned texture) override;
  unsigned createFramebuffer(int width, int height) override;
  void deleteFramebuffer(unsigned framebuffer) override;
  void bindFramebuffer(unsigned framebuffer) override;
  unsigned getBoundFramebuffer() const override { return boundFramebuffer_; }
  void clearColor(const Color4F& color) override;
  void blendFunc(const BlendFunc& blend) override;
  void drawElements(int mode, const V3F_C4B_T2F* vertices, size_t vertexCount, const uint16_t* indices,
                    size_t indexCount) override;
  void drawArrays(int mode, const V3F_C4B_T2F* vertices, size_t vertexCount) override;
  void readPixels(int x, int y, int width, int height, unsigned char* out) override;
  int getError() override;

  // -- what tests read and set ---------------------------------------------
  const std::vector<GlCall>& calls() const { return calls_; }
  std::vector<const GlCall*> callsOf(GlOp op) const;
  void clearCalls();
  // Bytes of upload pixels in the list: those of live textures.
  size_t heldPixelBytes() const { return heldPixelBytes_; }
  // Off: draws are counted but their vertex data is not kept.
  void setKeepVertexData(bool keep) { keepVertexData_ = keep; }
  // Off: every call is answered and draws are counted, but no call is kept
  // (the list stays as it was). For a long headless run, whose list would
  // otherwise grow with every frame; tests keep them.
  void setKeepCalls(bool keep) { keepCalls_ = keep; }
  size_t drawCount() const { return drawCount_; }
  // The colour buffer of a framebuffer (0: the screen), RGBA, rows bottom-up.
  void setFramebufferSize(unsigned framebuffer, int width, int height);
  std::vector<unsigned char>* framebufferPixels(unsigned framebuffer);
  Size framebufferSize(unsigned framebuffer) const;
  // The next getError() answers this (a simulated driver failure).
  void injectError(int error) { error_ = error; }
  bool hasProgram(unsigned program) const { return programs_.count(program) != 0; }
  bool hasTexture(unsigned texture) const { return textures_.count(texture) != 0; }
  size_t liveTextures() const { return textures_.size(); }

 private:
  struct Buffer {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
  };
  GlCall& record(GlOp op, unsigned object = 0);

  std::vector<GlCall> calls_;
  // A live texture's uploads that hold pixels, as indices into calls_.
  std::map<unsigned, std::vector<size_t>> uploads_;
  size_t heldPixelBytes_ = 0;
  bool keepVertexData_ = true;
  bool keepCalls_ = true;
  GlCall lastCall_;  // the call being answered while none is kept
  size_t drawCount_ = 0;
  unsigned nextName_ = 1;
  unsigned currentProgram_ = 0;
  unsigned boundTextures_[8] = {};
  unsigned boundFramebuffer_ = 0;
  int error_ = gl::NO_ERROR;
  std::map<unsigned, std::string> programs_;
  std::map<unsigned, bool> textures_;
  std::map<unsigned, Buffer> framebuffers_;
};

}  // namespace vx
