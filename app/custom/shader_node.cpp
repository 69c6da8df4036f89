/*
 * Draws a rectangle through a shader program built from files and shared through the engine's
 * program cache. shaderNodeWithVertex loads the program and sets the sizes, setPosition keeps the
 * centre uniform in step with the node, and draw queues a command that hands uniforms and four
 * vertices to the device. The command reads the node's fields when it runs, not when it is queued,
 * so the node must still be alive then.
 */
#include "app/custom/shader_node.h"

#include "platform/engine/director.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/log.h"
#include "platform/engine/renderer.h"

namespace custom {

namespace {
constexpr int kGlFloat = 0x1406;
}

ShaderNode* ShaderNode::create() {
  auto* node = new ShaderNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  return vx::autoreleased(node);
}

ShaderNode* ShaderNode::shaderNodeWithVertex(const std::string& vertexFile, const std::string& fragmentFile) {
  auto* node = new ShaderNode();
  if (!node->initWithVertex(vertexFile, fragmentFile)) {
    delete node;
    return nullptr;
  }
  return vx::autoreleased(node);
}

// The program comes first, so a failure returns before any size is set. The rectangle covers the
// window size, while the resolution uniform takes the visible size; the two can differ. With the
// centred anchor, the node's position is the middle of the rectangle.
bool ShaderNode::initWithVertex(const std::string& vertexFile, const std::string& fragmentFile) {
  vertexFile_ = vertexFile;
  fragmentFile_ = fragmentFile;
  if (!loadProgram()) return false;
  vx::Director* director = vx::Director::getInstance();
  resolution_ = director->getVisibleSize();
  setContentSize(director->getWinSize());
  setAnchorPoint(vx::Vec2(0.5f, 0.5f));
  return true;
}

bool ShaderNode::loadProgram() {
  const std::string key = programKey(vertexFile_, fragmentFile_);
  vx::GLProgramCache* cache = vx::GLProgramCache::getInstance();
  // A cached program skips both file reads, so changed shader files have no effect while their key
  // stays in the cache.
  vx::GLProgram* program = cache->getGLProgram(key);
  if (program == nullptr) {
    vx::FileUtils* files = vx::FileUtils::getInstance();
    const std::string fragment = files->getStringFromFile(files->fullPathForFilename(fragmentFile_));
    const std::string vertex = vertexFile_.empty() ? std::string(vx::GLProgram::POSITION_TEXTURE_COLOR_VERT)
                                                   : files->getStringFromFile(files->fullPathForFilename(vertexFile_));
    program = vx::GLProgram::createWithByteArrays(vertex, fragment);
    if (program == nullptr || program->getProgram() == 0) {  // a missing file or a failed build: nothing to cache
      vx::log("ShaderNode: no program from \"%s\" and \"%s\"", vertexFile_.c_str(), fragmentFile_.c_str());
      return false;
    }
    cache->addGLProgram(program, key);
  }
  // Reached with a cached or a newly built program alike; draw depends on this state being set.
  setGLProgramState(vx::GLProgramState::getOrCreateWithGLProgram(program));
  return true;
}

void ShaderNode::setPosition(const vx::Vec2& position) {
  Node::setPosition(position);
  vx::Director* director = vx::Director::getInstance();
  const vx::Size frame = director->getFrameSize();
  const vx::Size& visible = director->getVisibleSize();
  const float retina = static_cast<float>(director->getRetinaFactor());
  // Scales from visible units to frame pixels: with a 1920 x 1080 frame, a 960 x 540 visible size
  // and a factor of 1, position (480, 270) gives (960, 540). Parent transforms do not enter into
  // it, and a later change of frame size shows up only at the next call.
  center_ = vx::Vec2(position.x * frame.width / visible.width * retina,
                     position.y * frame.height / visible.height * retina);
}

void ShaderNode::draw(vx::Renderer* renderer, const vx::Mat4& transform) {
  if (getGLProgramState() == nullptr) return;  // made without a program: nothing to draw with
  command_.init(getGlobalZOrder(), transform);
  // The transform is captured by value because the parameter is a reference that may be gone when
  // the command runs.
  command_.func = [this, transform, renderer] {
    vx::GLProgramState* state = getGLProgramState();
    if (state == nullptr) return;
    const vx::Size& size = getContentSize();
    const vx::Color3B& c = getDisplayedColor();
    const vx::Color4B colour{c.r, c.g, c.b, getDisplayedOpacity()};  // the shader reads it as c / 255
    // Strip order: bottom left, bottom right, top left, top right. The second texture coordinate
    // is 1 at the bottom and 0 at the top, so the texture's first row lands on the upper edge.
    const vx::V3F_C4B_T2F vertices[4] = {{vx::Vec3(0, 0, 0), colour, {0, 1}},
                                         {vx::Vec3(size.width, 0, 0), colour, {1, 1}},
                                         {vx::Vec3(0, size.height, 0), colour, {0, 0}},
                                         {vx::Vec3(size.width, size.height, 0), colour, {1, 0}}};
    state->setUniformVec2("u_resolution", vx::Vec2(resolution_.width, resolution_.height));
    state->setUniformVec2("u_center", center_);
    state->setVertexAttribPointer("a_position", 2, kGlFloat, false);
    state->setVertexAttribPointer("a_texCoord", 2, kGlFloat, false);
    state->setVertexAttribPointer("a_color", 4, kGlFloat, false);
    state->apply(transform);
    vx::GlDevice* device = vx::GlDevice::getInstance();
    device->blendFunc(blend_);
    device->drawArrays(vx::gl::TRIANGLE_STRIP, vertices, 4);
    // The draw call above goes straight to the device, so the renderer's counts are raised by
    // hand.
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
  };
  renderer->addCommand(&command_);
}

}  // namespace custom
