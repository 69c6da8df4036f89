// Public: ShaderNode - a node that fills its content rectangle with a
// fragment shader loaded from files (full-screen effects), with the vec2
// uniforms "u_resolution" (the visible size) and "u_center" (its position in
// frame-buffer pixels).
//
// Programs are cached under the vertex file name followed by the fragment
// file name; an empty vertex file name takes the engine's standard
// position-texture-colour vertex stage. A file that is missing or a program
// that does not build fails the node's creation (nothing is cached); a node
// without a program (create()) draws nothing.
//
// Main (GL) thread only.
#pragma once

#include <string>

#include "platform/engine/node.h"
#include "platform/engine/render_command.h"
#include "platform/engine/render_types.h"

namespace custom {

class ShaderNode : public vx::Node {
 public:
  static ShaderNode* create();
  // Null when the program cannot be made.
  static ShaderNode* shaderNodeWithVertex(const std::string& vertexFile, const std::string& fragmentFile);
  bool initWithVertex(const std::string& vertexFile, const std::string& fragmentFile);
  static std::string programKey(const std::string& vertexFile, const std::string& fragmentFile) {
    return vertexFile + fragmentFile;
  }

  void setBlendFunc(const vx::BlendFunc& blend) { blend_ = blend; }
  const vx::BlendFunc& getBlendFunc() const { return blend_; }
  void setPosition(const vx::Vec2& position) override;
  using vx::Node::setPosition;
  void draw(vx::Renderer* renderer, const vx::Mat4& transform) override;

  const vx::Vec2& getCenter() const { return center_; }
  const vx::Size& getResolution() const { return resolution_; }

 protected:
  ShaderNode() = default;

 private:
  bool loadProgram();

  vx::Vec2 center_;
  vx::Size resolution_;
  std::string vertexFile_;
  std::string fragmentFile_;
  vx::BlendFunc blend_ = vx::BlendFunc::ALPHA_PREMULTIPLIED;
  vx::CustomCommand command_;
};

}  // namespace custom
