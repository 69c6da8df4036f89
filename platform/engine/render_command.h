// Public: the commands a node adds to the renderer while it is visited.
//
// A command is owned by its node and must live until the frame renders
// (nodes keep theirs as members and re-initialise them each draw). The
// renderer sorts each queue by global z order, keeping the order of
// arrival among equals, and runs it: triangle and quad commands with the
// same material (texture, program state, blend) and no other command
// between them are drawn as one batch; a custom command runs its function;
// a group command runs the queue it names at its place.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/engine/math_types.h"
#include "platform/engine/render_types.h"

namespace vx {

class GLProgramState;
class Texture2D;

class RenderCommand {
 public:
  enum class Type { TRIANGLES, QUAD, CUSTOM, GROUP };

  virtual ~RenderCommand() = default;
  Type getType() const { return type_; }
  float getGlobalOrder() const { return globalOrder_; }

 protected:
  explicit RenderCommand(Type type) : type_(type) {}
  Type type_;
  float globalOrder_ = 0.0f;
};

// Triangles in the node's space; the renderer moves them to world space
// (by mv) into its batch.
class TrianglesCommand : public RenderCommand {
 public:
  TrianglesCommand() : RenderCommand(Type::TRIANGLES) {}
  void init(float globalOrder, Texture2D* texture, GLProgramState* state, const BlendFunc& blend,
            const Triangles& triangles, const Mat4& mv);

  uint64_t getMaterialId() const { return materialId_; }
  Texture2D* getTexture() const { return texture_; }
  GLProgramState* getGLProgramState() const { return state_; }
  const BlendFunc& getBlendType() const { return blend_; }
  const Triangles& getTriangles() const { return triangles_; }
  const Mat4& getModelView() const { return mv_; }

 protected:
  TrianglesCommand(Type type) : RenderCommand(type) {}
  uint64_t materialId_ = 0;
  Texture2D* texture_ = nullptr;
  GLProgramState* state_ = nullptr;
  BlendFunc blend_ = BlendFunc::ALPHA_PREMULTIPLIED;
  Triangles triangles_;
  Mat4 mv_;
};

// Quads as triangles (two per quad), sharing one index pattern.
class QuadCommand : public TrianglesCommand {
 public:
  QuadCommand() : TrianglesCommand(Type::QUAD) {}
  void init(float globalOrder, Texture2D* texture, GLProgramState* state, const BlendFunc& blend,
            const V3F_C4B_T2F_Quad* quads, size_t quadCount, const Mat4& mv);
};

class CustomCommand : public RenderCommand {
 public:
  CustomCommand() : RenderCommand(Type::CUSTOM) {}
  void init(float globalOrder, const Mat4& mv = Mat4::IDENTITY) {
    globalOrder_ = globalOrder;
    mv_ = mv;
  }
  const Mat4& getModelView() const { return mv_; }
  void execute() const {
    if (func) func();
  }
  std::function<void()> func;

 private:
  Mat4 mv_;
};

// Names a queue of its own (taken from the renderer at init); commands
// added between pushGroup(id) and popGroup() go into that queue.
class GroupCommand : public RenderCommand {
 public:
  GroupCommand();
  ~GroupCommand() override;
  void init(float globalOrder);
  int getRenderQueueID() const { return queueId_; }

 private:
  int queueId_ = 0;
};

}  // namespace vx
