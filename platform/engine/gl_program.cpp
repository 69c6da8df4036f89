/*
 * Holds the built-in shaders, a cache of programs by name, and the states that carry a program's
 * uniform values to the device. Creating a program also scans its source for declarations, and
 * GLProgramState::apply uses that result to decide which matrices to send. Setters on a state only
 * store values; the device sees them when apply() puts the program in use and sends everything.
 * Programs, states and textures are reference counted, and the cache and the shared states each
 * hold references that destroyInstance() gives back. The projection matrix is one value for the
 * whole process.
 */
#include "platform/engine/gl_program.h"

#include <cstring>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/texture2d.h"

namespace vx {

// The name u_MVPMatrix matters: apply() sends the combined matrix only to programs that declare
// it. Declarations must keep whitespace between their words, as the scan below splits on it.
const char* const GLProgram::POSITION_TEXTURE_COLOR_VERT =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_MVPMatrix;\n"
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_Position = u_MVPMatrix * a_position; v_fragmentColor = a_color; v_texCoord = a_texCoord; }\n";
// Serves both the MVP and the projection-only vertex shaders, so its varyings must match the
// outputs of each.
const char* const GLProgram::POSITION_TEXTURE_COLOR_FRAG =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "void main() { gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord); }\n";

namespace {

// Takes no colour attribute, so the vertex colour has no effect on what is drawn.
const char* const kPositionTextureVert =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "uniform mat4 u_MVPMatrix;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_Position = u_MVPMatrix * a_position; v_texCoord = a_texCoord; }\n";
const char* const kPositionTextureFrag =
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_texCoord); }\n";
// Vertices already in world space: only the projection.
const char* const kNoMvpVert =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_PMatrix;\n"
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_Position = u_PMatrix * a_position; v_fragmentColor = a_color; v_texCoord = a_texCoord; }\n";
const char* const kPositionColorVert =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_MVPMatrix;\n"
    "varying vec4 v_fragmentColor;\n"
    "void main() { gl_Position = u_MVPMatrix * a_position; v_fragmentColor = a_color; }\n";
// Reads u_PMatrix instead of u_MVPMatrix, so the model view matrix given to apply() has no
// influence here.
const char* const kPositionColorNoMvpVert =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_PMatrix;\n"
    "varying vec4 v_fragmentColor;\n"
    "void main() { gl_Position = u_PMatrix * a_position; v_fragmentColor = a_color; }\n";
const char* const kPositionColorFrag =
    "varying vec4 v_fragmentColor;\n"
    "void main() { gl_FragColor = v_fragmentColor; }\n";
// The test looks at the texture's alpha alone, before the vertex colour is multiplied in. With a
// threshold of 0, fully transparent texels are still discarded because the comparison includes
// equality.
const char* const kAlphaTestFrag =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "uniform float u_alpha_value;\n"
    "void main() { vec4 c = texture2D(u_texture, v_texCoord); if (c.a <= u_alpha_value) discard;"
    " gl_FragColor = c * v_fragmentColor; }\n";
// Only the alpha of the page is sampled, as glyph coverage; the colour comes from u_textColor and
// the vertex colour. Coverage 0.5 with a text alpha of 0.8 gives 0.4 before the vertex colour is
// applied.
const char* const kLabelNormalFrag =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "uniform vec4 u_textColor;\n"
    "void main() { gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb,"
    " u_textColor.a * texture2D(u_texture, v_texCoord).a); }\n";
const char* const kLabelOutlineFrag =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "uniform vec4 u_effectColor;\n"
    "uniform vec4 u_textColor;\n"
    "void main() { vec4 s = texture2D(u_texture, v_texCoord);"
    " gl_FragColor = v_fragmentColor * mix(u_effectColor, u_textColor, s.a); }\n";
// The weights add up to 1, so white stays white, while pure red becomes a grey of 0.299. Alpha
// passes through unweighted.
const char* const kGrayFrag =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "void main() { vec4 c = texture2D(u_texture, v_texCoord);"
    " float g = dot(c.rgb, vec3(0.299, 0.587, 0.114)); gl_FragColor = v_fragmentColor * vec4(g, g, g, c.a); }\n";

// The pointers refer to constant strings and own nothing.
struct BuiltIn {
  const char* key;
  const char* vert;
  const char* frag;
};

// Both loading and reloading walk this table, so a new row is enough to have a program created and
// restored under its key.
const BuiltIn kBuiltIns[] = {
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, GLProgram::POSITION_TEXTURE_COLOR_VERT,
     GLProgram::POSITION_TEXTURE_COLOR_FRAG},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kNoMvpVert, GLProgram::POSITION_TEXTURE_COLOR_FRAG},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE, kPositionTextureVert, kPositionTextureFrag},
    {GLProgram::SHADER_NAME_POSITION_COLOR, kPositionColorVert, kPositionColorFrag},
    {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kPositionColorNoMvpVert, kPositionColorFrag},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, kNoMvpVert, kAlphaTestFrag},
    {GLProgram::SHADER_NAME_LABEL_NORMAL, kNoMvpVert, kLabelNormalFrag},
    {GLProgram::SHADER_NAME_LABEL_OUTLINE, kNoMvpVert, kLabelOutlineFrag},
    {GLProgram::SHADER_NAME_POSITION_GRAYSCALE, kNoMvpVert, kGrayFrag},
};

// "<qualifier> [precision] <type> <name>[...];" declarations of one qualifier.
void parseDeclarations(const std::string& source, const std::string& qualifier,
                       std::map<std::string, std::string>* out) {
  // Works on whitespace-separated words: "uniform mediump float u_x[4];" stores u_x with type
  // float. Only the first name after the type is taken, and a name seen again overwrites its
  // earlier type.
  std::istringstream in(source);
  std::string token;
  while (in >> token) {
    if (token != qualifier) continue;
    std::string type;
    std::string name;
    in >> type;
    if (type == "lowp" || type == "mediump" || type == "highp") in >> type;
    in >> name;
    // The word read as the name still carries its punctuation, so "u_MVPMatrix;" is cut to the
    // bare name that hasUniform() is asked for.
    const size_t end = name.find_first_of(";[");
    if (end != std::string::npos) name.resize(end);
    if (!name.empty()) (*out)[name] = type;
  }
}

// Read at each apply() and not copied into states, so a change reaches every state the next time
// it is applied.
Mat4 projection = Mat4::IDENTITY;

}  // namespace

// -- GLProgram ---------------------------------------------------------------

GLProgram* GLProgram::createWithByteArrays(const std::string& vertexSource, const std::string& fragmentSource) {
  // An empty source gives null before the device is touched; addGLProgram() ignores a null
  // program.
  if (vertexSource.empty() || fragmentSource.empty()) {
    log("GLProgram: empty shader source");
    return nullptr;
  }
  auto* p = new GLProgram();
  p->vertexSource_ = vertexSource;
  p->fragmentSource_ = fragmentSource;
  // Uniforms of both stages share one map, since they share one namespace in a linked program.
  // Attributes exist only in the vertex stage.
  parseDeclarations(vertexSource, "uniform", &p->uniforms_);
  parseDeclarations(fragmentSource, "uniform", &p->uniforms_);
  parseDeclarations(vertexSource, "attribute", &p->attributes_);
  p->program_ = GlDevice::getInstance()->createProgram(vertexSource, fragmentSource);
  // The caller owns no reference and must retain the program to keep it.
  return autoreleased(p);
}

GLProgram::~GLProgram() {
  if (program_ != 0) GlDevice::getInstance()->deleteProgram(program_);
}

void GLProgram::use() const { GlDevice::getInstance()->useProgram(program_); }

// The object stays and only its device name changes, so pointers held by the cache and by states
// remain valid. The parsed declarations are kept too, as the sources do not change. A name copied
// from getProgram() earlier is stale afterwards.
void GLProgram::reset() {
  GlDevice* device = GlDevice::getInstance();
  if (program_ != 0) device->deleteProgram(program_);
  program_ = device->createProgram(vertexSource_, fragmentSource_);
}

// The program must be the one in use; otherwise the recording device reports INVALID_OPERATION.
void setProgramUniform(GLProgram* program, const std::string& name, const UniformValue& value) {
  if (program == nullptr) return;
  GlDevice::getInstance()->setUniform(program->getProgram(), name, value);
}

// -- GLProgramCache -----------------------------------------------------------

namespace {
GLProgramCache* programCache = nullptr;
}

// Built on first use with the built-in programs loaded, and built afresh if asked for again after
// destroyInstance().
GLProgramCache* GLProgramCache::getInstance() {
  if (programCache == nullptr) {
    programCache = new GLProgramCache();
    programCache->loadDefaultGLPrograms();
  }
  return programCache;
}

// Shared states retain their programs, so without the purge those programs would outlive the
// cache. Harmless when no cache was ever made, as deleting null does nothing.
void GLProgramCache::destroyInstance() {
  GLProgramState::purgeSharedStates();
  delete programCache;
  programCache = nullptr;
}

GLProgramCache::GLProgramCache() = default;

GLProgramCache::~GLProgramCache() {
  for (auto& entry : programs_) entry.second->release();
}

// Returns a borrowed pointer, or null for an unknown key.
GLProgram* GLProgramCache::getGLProgram(const std::string& key) const {
  auto it = programs_.find(key);
  return it == programs_.end() ? nullptr : it->second;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) {
  if (program == nullptr) return;
  // Retaining before the old entry is released protects a program added again under its own key:
  // its count goes from 1 to 2 and back to 1 instead of reaching 0.
  program->retain();
  auto it = programs_.find(key);
  if (it != programs_.end()) {
    it->second->release();
    it->second = program;
  } else {
    programs_.emplace(key, program);
  }
}

void GLProgramCache::loadDefaultGLPrograms() {
  for (const BuiltIn& b : kBuiltIns) {
    // A program already stored under a built-in key is kept, not replaced.
    if (programs_.count(b.key) != 0) continue;
    addGLProgram(GLProgram::createWithByteArrays(b.vert, b.frag), b.key);
  }
}

// Programs already cached are rebuilt in place so that their users keep valid pointers; missing
// ones are created. Programs under keys outside the table are not touched.
void GLProgramCache::reloadDefaultGLPrograms() {
  for (const BuiltIn& b : kBuiltIns) {
    GLProgram* p = getGLProgram(b.key);
    if (p != nullptr) {
      p->reset();
    } else {
      addGLProgram(GLProgram::createWithByteArrays(b.vert, b.frag), b.key);
    }
  }
}

// -- GLProgramState -----------------------------------------------------------

namespace {
// Each state in the map carries one reference, taken in getOrCreateWithGLProgram() and given back
// in purgeSharedStates().
std::unordered_map<GLProgram*, GLProgramState*>& sharedStates() {
  static std::unordered_map<GLProgram*, GLProgramState*> states;
  return states;
}
}  // namespace

void GLProgramState::setProjection(const Mat4& m) { projection = m; }
const Mat4& GLProgramState::getProjection() { return projection; }

// Gives a fresh state whose uniforms are its own, unlike the shared one below. It is autoreleased,
// so the caller must retain it to keep it.
GLProgramState* GLProgramState::create(GLProgram* program) {
  if (program == nullptr) return nullptr;
  auto* s = new GLProgramState();
  s->setGLProgram(program);
  return autoreleased(s);
}

// Callers passing the same program get the same state, so a uniform set by one of them is seen by
// the others. Use create() for separate values.
GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
  if (program == nullptr) return nullptr;
  auto& states = sharedStates();
  auto it = states.find(program);
  if (it != states.end()) return it->second;
  GLProgramState* s = create(program);
  // create() returns an autoreleased object; without this reference the map would soon hold a
  // dangling pointer.
  s->retain();
  states.emplace(program, s);
  return s;
}

// An unknown key yields a null program and therefore a null state.
GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key) {
  return getOrCreateWithGLProgram(GLProgramCache::getInstance()->getGLProgram(key));
}

// A state that someone else still retains lives on, but later lookups make a new one.
void GLProgramState::purgeSharedStates() {
  auto& states = sharedStates();
  for (auto& entry : states) entry.second->release();
  states.clear();
}

GLProgramState::~GLProgramState() {
  // setUniformTexture() adds one entry for each reference it takes, so every release here has its
  // match.
  for (Texture2D* t : textures_) t->release();
  if (program_ != nullptr) program_->release();
}

// The new program is retained before the old one is released. Stored uniforms and callbacks stay
// and will be sent to the new program.
void GLProgramState::setGLProgram(GLProgram* program) {
  if (program == program_) return;
  if (program != nullptr) program->retain();
  if (program_ != nullptr) program_->release();
  program_ = program;
}

// A later value under the same name replaces the earlier one, including its type.
void GLProgramState::set(const std::string& name, const UniformValue& value) { uniforms_[name] = value; }

// As in the other setters, UniformValue starts out zeroed and only the elements in use are
// written. The rest must stay zero, because getHash() and the equality test read all sixteen
// floats.
void GLProgramState::setUniformFloat(const std::string& name, float value) {
  UniformValue v;
  v.type = UniformValue::Type::FLOAT;
  v.f[0] = value;
  set(name, v);
}

void GLProgramState::setUniformInt(const std::string& name, int value) {
  UniformValue v;
  v.type = UniformValue::Type::INT;
  v.i = value;
  set(name, v);
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
  UniformValue v;
  v.type = UniformValue::Type::VEC2;
  v.f[0] = value.x;
  v.f[1] = value.y;
  set(name, v);
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
  UniformValue v;
  v.type = UniformValue::Type::VEC3;
  v.f[0] = value.x;
  v.f[1] = value.y;
  v.f[2] = value.z;
  set(name, v);
}

void GLProgramState::setUniformVec4(const std::string& name, const Color4F& value) {
  UniformValue v;
  v.type = UniformValue::Type::VEC4;
  v.f[0] = value.r;
  v.f[1] = value.g;
  v.f[2] = value.b;
  v.f[3] = value.a;
  set(name, v);
}

void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
  UniformValue v;
  v.type = UniformValue::Type::MAT4;
  // Copies the full sixteen floats in the matrix's own element order, with no transposing.
  std::memcpy(v.f, value.m, sizeof(v.f));
  set(name, v);
}

void GLProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
  if (texture == nullptr) return;
  // The reference keeps the texture alive while the state may bind it, and is given back in the
  // destructor. The uniform stores the GL name read here, so a texture that gets another name must
  // be set again.
  texture->retain();
  textures_.push_back(texture);
  UniformValue v;
  v.type = UniformValue::Type::TEXTURE;
  // Unit 0 is the draw's own texture; extra samplers take the next units.
  int unit = 1;
  for (const auto& u : uniforms_) {
    if (u.second.type == UniformValue::Type::TEXTURE && u.first != name) ++unit;
  }
  v.i = unit;
  v.texture = texture->getName();
  set(name, v);
}

// One callback per name; an empty function is accepted and skipped by apply(). Having any callback
// also makes the state's hash its own.
void GLProgramState::setUniformCallback(const std::string& name, std::function<void(GLProgram*)> callback) {
  callbacks_[name] = std::move(callback);
}

void GLProgramState::setVertexAttribPointer(const std::string& name, int size, int type, bool normalized) {
  attribs_[name] = VertexAttribBinding{size, type, normalized};
}

void GLProgramState::apply(const Mat4& modelView) const {
  if (program_ == nullptr) return;
  // Must come first, as uniforms are sent to the program in use.
  program_->use();
  GlDevice* device = GlDevice::getInstance();
  const unsigned id = program_->getProgram();
  // Programs that do not declare the matrix are not sent it.
  if (program_->hasUniform("u_MVPMatrix")) {
    UniformValue v;
    v.type = UniformValue::Type::MAT4;
    // The model view matrix stands on the right, so it acts on a vertex first and the projection
    // second.
    const Mat4 mvp = projection * modelView;
    std::memcpy(v.f, mvp.m, sizeof(v.f));
    device->setUniform(id, "u_MVPMatrix", v);
  }
  if (program_->hasUniform("u_PMatrix")) {
    UniformValue v;
    v.type = UniformValue::Type::MAT4;
    std::memcpy(v.f, projection.m, sizeof(v.f));
    device->setUniform(id, "u_PMatrix", v);
  }
  // Stored uniforms go out after the matrices, so a value set under a matrix name overrides the
  // one sent above. For a sampler, the texture is bound to its unit as well as sent as a uniform.
  for (const auto& u : uniforms_) {
    if (u.second.type == UniformValue::Type::TEXTURE) device->bindTexture(u.second.i, u.second.texture);
    device->setUniform(id, u.first, u.second);
  }
  // Callbacks run last, with the program in use, and can override what was sent before them.
  for (const auto& c : callbacks_) {
    if (c.second) c.second(program_);
  }
}

uint64_t GLProgramState::getHash() const {
  // FNV-1a over the program name and the uniform values.
  uint64_t h = 1469598103934665603ull;
  // Each byte is mixed in and then multiplied, so the order of the calls affects the result.
  // Unsigned overflow wraps and is part of the computation.
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const unsigned id = program_ != nullptr ? program_->getProgram() : 0;
  mix(&id, sizeof(id));
  for (const auto& u : uniforms_) {
    mix(u.first.data(), u.first.size());
    mix(u.second.f, sizeof(u.second.f));
    mix(&u.second.i, sizeof(u.second.i));
    mix(&u.second.texture, sizeof(u.second.texture));
  }
  // What a callback will set cannot be hashed, so a state with callbacks mixes in its own address,
  // which keeps it apart from states with equal values. Without callbacks a 0 goes in, and states
  // with the same program and values can match.
  const uintptr_t self = callbacks_.empty() ? 0 : reinterpret_cast<uintptr_t>(this);
  mix(&self, sizeof(self));
  return h;
}

}  // namespace vx
