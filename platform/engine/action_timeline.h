// Public: timeline animations of scene files (namespace vx::timeline).
//
// An ActionTimeline plays keyframes on the nodes of the tree it runs on,
// found by their action tags (the scene file's node tags for the
// timeline). Time is counted in frames of 1/60 s, scaled by the time
// speed; the timeline runs from a start frame to an end frame (its
// duration by default), looping or not. At each frame it applies every
// timeline's value for that frame (interpolated between keyframes that
// tween), fires event frames passed since the last step (to its frame-event
// callback and to the process's frame-event observer), runs the frame-end
// callbacks registered for each frame reached, and at the end frame the
// last-frame callback. A timeline that does not loop pauses at its end.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/action.h"
#include "platform/engine/math_types.h"

namespace vx {

class Node;

namespace timeline {

// What the scene file's loader attaches to each node it builds.
class ComExtensionData : public Ref {
 public:
  static ComExtensionData* create();
  const std::string& getCustomProperty() const { return customProperty_; }
  void setCustomProperty(const std::string& p) { customProperty_ = p; }
  int getActionTag() const { return actionTag_; }
  void setActionTag(int tag) { actionTag_ = tag; }

 private:
  ComExtensionData() = default;
  std::string customProperty_;
  int actionTag_ = 0;
};

enum class Property { POSITION, SCALE, ROTATION, VISIBLE, OPACITY, COLOR, EVENT };

struct Frame {
  int frameIndex = 0;
  bool tween = true;
  float values[3] = {};  // POSITION x y; SCALE x y; ROTATION; VISIBLE; OPACITY; COLOR r g b
  std::string event;     // EVENT
  Node* node = nullptr;  // set while the frame fires
  const std::string& getEvent() const { return event; }
  Node* getNode() const { return node; }
  int getFrameIndex() const { return frameIndex; }
};

struct Timeline {
  int actionTag = 0;
  Property property = Property::POSITION;
  std::vector<Frame> frames;  // by frame index
};

struct AnimationInfo {
  std::string name;
  int startIndex = 0;
  int endIndex = 0;
};

class ActionTimeline : public Action {
 public:
  static constexpr float FRAME_TIME = 1.0f / 60.0f;

  static ActionTimeline* create();

  void addTimeline(const Timeline& timeline) { timelines_.push_back(timeline); }
  const std::vector<Timeline>& getTimelines() const { return timelines_; }
  void setDuration(int frames) { duration_ = frames; }
  int getDuration() const { return duration_; }
  void setTimeSpeed(float speed) { speed_ = speed; }
  float getTimeSpeed() const { return speed_; }
  void addAnimationInfo(const AnimationInfo& info) { animations_[info.name] = info; }
  bool IsAnimationInfoExists(const std::string& name) const { return animations_.count(name) != 0; }
  const AnimationInfo* getAnimationInfo(const std::string& name) const;

  void gotoFrameAndPlay(int startIndex, bool loop = true);
  void gotoFrameAndPlay(int startIndex, int endIndex, bool loop);
  void gotoFrameAndPause(int index);
  // Plays a named animation's frames; false when there is no such animation.
  bool play(const std::string& animationName, bool loop);
  void pause() { playing_ = false; }
  void resume() { playing_ = true; }
  bool isPlaying() const { return playing_; }
  bool isLoop() const { return loop_; }
  int getCurrentFrame() const { return currentFrame_; }
  int getStartFrame() const { return startFrame_; }
  int getEndFrame() const { return endFrame_; }

  void setFrameEventCallFunc(std::function<void(Frame*)> f) { frameEventCallback_ = std::move(f); }
  void clearFrameEventCallFunc() { frameEventCallback_ = nullptr; }
  void setLastFrameCallFunc(std::function<void()> f) { lastFrameCallback_ = std::move(f); }
  void clearLastFrameCallFunc() { lastFrameCallback_ = nullptr; }
  // Runs f each time the timeline reaches frameIndex; a key (tag) names it
  // for removal and replaces an earlier one of the same key and frame.
  void addFrameEndCallFunc(int frameIndex, const std::string& key, std::function<void()> f);
  void removeFrameEndCallFunc(int frameIndex, const std::string& key);
  void removeFrameEndCallFuncs(const std::string& key);
  void clearFrameEndCallFuncs() { frameEndCallbacks_.clear(); }
  // The process's frame-event observer (every timeline's event frames).
  static void setGlobalFrameEventObserver(std::function<void(const std::string&)> observer);

  ActionTimeline* clone() const override;
  void startWithTarget(Node* target) override;
  bool isDone() const override { return false; }
  void step(float dt) override;

 private:
  ActionTimeline() = default;
  void collectNodes(Node* node);
  void applyFrame(int frame, bool fireEvents, int fromFrame);
  void reachFrame(int frame);

  std::vector<Timeline> timelines_;
  std::map<std::string, AnimationInfo> animations_;
  std::map<int, Node*> nodesByTag_;
  int duration_ = 0;
  float speed_ = 1.0f;
  bool playing_ = false;
  bool loop_ = false;
  int startFrame_ = 0;
  int endFrame_ = 0;
  int currentFrame_ = 0;
  float time_ = 0;  // seconds since the start frame
  std::function<void(Frame*)> frameEventCallback_;
  std::function<void()> lastFrameCallback_;
  std::map<int, std::map<std::string, std::function<void()>>> frameEndCallbacks_;
};

// The loader's timelines by file, each handed out as a fresh copy.
class ActionTimelineCache {
 public:
  static ActionTimelineCache* getInstance();
  static void destroyInstance();
  // A copy of the file's timeline (null when the file has none).
  ActionTimeline* createAction(const std::string& fileName);
  // The cached prototype itself (loaded on first use).
  ActionTimeline* loadAnimationActionWithFile(const std::string& fileName);
  void removeAction(const std::string& fileName);
  void purge();
  // Erases and releases every prototype nobody else holds.
  void purgeUnused();
  std::map<std::string, ActionTimeline*>& getActions() { return actions_; }

 private:
  ActionTimelineCache() = default;
  ~ActionTimelineCache();
  std::map<std::string, ActionTimeline*> actions_;
};

}  // namespace timeline
}  // namespace vx
