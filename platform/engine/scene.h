// Public: scenes, layers and timed scene transitions.
//
// A Scene is the root of a tree that the director runs; a Layer is a
// full-screen node that takes keyboard input when asked. Both ignore their
// anchor point for position and have the director's visible size.
//
// A transition is a scene that runs between the outgoing and the incoming
// scene for its duration and then makes the incoming scene the running one:
// the incoming scene enters when the transition starts (onEnter), finishes
// entering when it ends (onEnterTransitionDidFinish); the outgoing scene
// starts exiting when the transition starts and exits (with cleanup) when it
// ends. TransitionFade draws nothing of its own here: the fade through the
// colour is the renderer's business; its timing is what the scene flow sees.
#pragma once

#include "platform/engine/math_types.h"
#include "platform/engine/node.h"

namespace vx {

class EventListenerKeyboard;

class Scene : public Node {
 public:
  static Scene* create();

 protected:
  Scene();
  bool init() override;
};

class Layer : public Node {
 public:
  static Layer* create();

  // Key presses and releases reach onKeyPressed / onKeyReleased while the
  // layer is running (a keyboard listener with the layer's scene-graph
  // priority).
  virtual void setKeyboardEnabled(bool enabled);
  bool isKeyboardEnabled() const { return keyboardListener_ != nullptr; }
  virtual void onKeyPressed(int keyCode);
  virtual void onKeyReleased(int keyCode);

 protected:
  Layer();
  ~Layer() override;
  bool init() override;

 private:
  EventListenerKeyboard* keyboardListener_ = nullptr;
};

class TransitionScene : public Scene {
 public:
  static TransitionScene* create(float duration, Scene* inScene);

  Scene* getInScene() const { return inScene_; }
  Scene* getOutScene() const { return outScene_; }
  float getDuration() const { return duration_; }
  // Fraction of the duration gone, 0 to 1.
  float getProgress() const;

  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  void visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) override;

 protected:
  TransitionScene() = default;
  ~TransitionScene() override;
  bool initWithDuration(float duration, Scene* inScene);
  void finish();

 private:
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  Scene* inScene_ = nullptr;
  Scene* outScene_ = nullptr;
  bool finished_ = false;
};

class TransitionFade : public TransitionScene {
 public:
  static TransitionFade* create(float duration, Scene* inScene, const Color3B& color = Color3B::BLACK);
  const Color3B& getColor() const { return color_; }

 private:
  Color3B color_;
};

}  // namespace vx
