// Public: shader programs, their per-use states and the program cache.
//
// GLProgram is a linked program on the GL device with the uniforms and
// attributes its sources declare ("uniform <type> <name>;" and
// "attribute <type> <name>;"). GLProgramCache holds programs under keys:
// the built-in ones (the SHADER_NAME_* keys below) are loaded at first use
// and by reloadDefaultGLPrograms; others are added under keys of the
// caller's choosing (a shader node keys its program by its two file names,
// effects use keys such as "ShaderBlur" and "ShaderOutline").
//
// GLProgramState is a program with the values of its uniforms and the
// vertex attributes a draw points at; apply(mv) makes it the device's
// program and sends every uniform (the built-in "u_MVPMatrix" from the
// projection and mv, where the program declares it). States are shared per
// program through getOrCreateWithGLProgram; GLProgramState::create gives a
// state of its own.
//
// Main (GL) thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/gl_device.h"
#include "platform/engine/math_types.h"
#include "platform/engine/ref.h"

namespace vx {

class Texture2D;

class GLProgram : public Ref {
 public:
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
  static constexpr const char* SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
  static constexpr const char* SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
  static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
  static constexpr const char* SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
  static constexpr const char* SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
  static constexpr const char* SHADER_NAME_POSITION_GRAYSCALE = "ShaderUIGrayScale";

  // The standard position-texture-colour vertex stage (a shader node uses
  // it when it has no vertex file of its own).
  static const char* const POSITION_TEXTURE_COLOR_VERT;
  static const char* const POSITION_TEXTURE_COLOR_FRAG;

  // Null (logged) when a source is empty.
  static GLProgram* createWithByteArrays(const std::string& vertexSource, const std::string& fragmentSource);

  unsigned getProgram() const { return program_; }
  void use() const;
  bool hasUniform(const std::string& name) const { return uniforms_.count(name) != 0; }
  bool hasAttribute(const std::string& name) const { return attributes_.count(name) != 0; }
  // Declared type names ("vec2", "sampler2D", ...).
  const std::map<std::string, std::string>& getUniforms() const { return uniforms_; }
  const std::map<std::string, std::string>& getAttributes() const { return attributes_; }
  const std::string& getVertexSource() const { return vertexSource_; }
  const std::string& getFragmentSource() const { return fragmentSource_; }
  // Makes a new device program from the same sources (after a context loss).
  void reset();

 private:
  GLProgram() = default;
  ~GLProgram() override;

  unsigned program_ = 0;
  std::string vertexSource_;
  std::string fragmentSource_;
  std::map<std::string, std::string> uniforms_;
  std::map<std::string, std::string> attributes_;
};

class GLProgramCache {
 public:
  static GLProgramCache* getInstance();
  static void destroyInstance();

  GLProgram* getGLProgram(const std::string& key) const;
  // Retains the program; replaces (and releases) one under the same key.
  void addGLProgram(GLProgram* program, const std::string& key);
  void loadDefaultGLPrograms();
  // New device programs for the built-in keys (their objects stay).
  void reloadDefaultGLPrograms();
  size_t size() const { return programs_.size(); }

 private:
  GLProgramCache();
  ~GLProgramCache();
  std::unordered_map<std::string, GLProgram*> programs_;
};

struct VertexAttribBinding {
  int size = 0;        // components
  int type = 0;        // GL type of a component
  bool normalized = false;
};

class GLProgramState : public Ref {
 public:
  // A state of its own.
  static GLProgramState* create(GLProgram* program);
  // The state shared by every user of the program.
  static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
  // Null when the cache has no program of that key.
  static GLProgramState* getOrCreateWithGLProgramName(const std::string& key);
  // Forgets the shared states (programs reloaded or caches purged).
  static void purgeSharedStates();

  GLProgram* getGLProgram() const { return program_; }
  void setGLProgram(GLProgram* program);

  void setUniformFloat(const std::string& name, float value);
  void setUniformInt(const std::string& name, int value);
  void setUniformVec2(const std::string& name, const Vec2& value);
  void setUniformVec3(const std::string& name, const Vec3& value);
  void setUniformVec4(const std::string& name, const Color4F& value);
  void setUniformMat4(const std::string& name, const Mat4& value);
  void setUniformTexture(const std::string& name, Texture2D* texture);
  // Runs at apply, after the stored values (the callback sets what it likes
  // on the program, which is then the device's program).
  void setUniformCallback(const std::string& name, std::function<void(GLProgram*)> callback);
  void setVertexAttribPointer(const std::string& name, int size, int type, bool normalized);

  const std::map<std::string, UniformValue>& getUniformValues() const { return uniforms_; }
  const std::map<std::string, VertexAttribBinding>& getVertexAttribs() const { return attribs_; }

  // Uses the program and sends the uniforms; mv is the model-view matrix.
  void apply(const Mat4& modelView) const;

  // The projection that u_MVPMatrix combines with mv (the renderer sets
  // the screen's, an offscreen target its own while it renders).
  static void setProjection(const Mat4& projection);
  static const Mat4& getProjection();

  // A hash of the program and the uniform values: equal states batch.
  uint64_t getHash() const;

 private:
  GLProgramState() = default;
  ~GLProgramState() override;
  void set(const std::string& name, const UniformValue& value);

  GLProgram* program_ = nullptr;
  std::map<std::string, UniformValue> uniforms_;
  std::map<std::string, std::function<void(GLProgram*)>> callbacks_;
  std::map<std::string, VertexAttribBinding> attribs_;
  std::vector<Texture2D*> textures_;  // retained for texture uniforms
};

// Sets one uniform on the device's current program (callbacks use it).
void setProgramUniform(GLProgram* program, const std::string& name, const UniformValue& value);

}  // namespace vx
