// Public: Layout - a widget container: an optional solid background,
// optional clipping of touches to its rectangle, and a layout pass that
// stacks its widget children top-down (VERTICAL) or left-right
// (HORIZONTAL); ABSOLUTE leaves them where they are. The pass runs at the
// next draw after a change, or at once through forceDoLayout.
#pragma once

#include "platform/engine/render_command.h"
#include "platform/engine/ui_widget.h"

namespace vx {
namespace ui {

class Layout : public Widget {
 public:
  enum class Type { ABSOLUTE, VERTICAL, HORIZONTAL };
  enum class BackGroundColorType { NONE, SOLID };

  static Layout* create();

  void setLayoutType(Type type);
  Type getLayoutType() const { return type_; }
  void setClippingEnabled(bool enabled) { clipping_ = enabled; }
  bool isClippingEnabled() const { return clipping_; }
  void setBackGroundColorType(BackGroundColorType type) { backgroundType_ = type; }
  BackGroundColorType getBackGroundColorType() const { return backgroundType_; }
  void setBackGroundColor(const Color3B& color) { backgroundColor_ = color; }
  const Color3B& getBackGroundColor() const { return backgroundColor_; }
  void setBackGroundColorOpacity(uint8_t opacity) { backgroundOpacity_ = opacity; }
  uint8_t getBackGroundColorOpacity() const { return backgroundOpacity_; }

  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  using Node::addChild;
  void removeChild(Node* child, bool cleanup = true) override;
  void requestDoLayout() { layoutDirty_ = true; }
  void forceDoLayout();
  virtual void doLayout();

  void visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) override;
  void draw(Renderer* renderer, const Mat4& transform) override;
  std::string getDescription() const override { return "Layout"; }

 protected:
  Layout() = default;
  bool init() override;
  void onSizeChanged() override { layoutDirty_ = true; }
  bool layoutDirty_ = true;

 private:
  Type type_ = Type::ABSOLUTE;
  bool clipping_ = false;
  BackGroundColorType backgroundType_ = BackGroundColorType::NONE;
  Color3B backgroundColor_{255, 255, 255};
  uint8_t backgroundOpacity_ = 255;
  V3F_C4B_T2F_Quad quad_;
  QuadCommand command_;
};

}  // namespace ui
}  // namespace vx
