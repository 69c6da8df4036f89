/*
 * Plays keyframe animations on a node tree and caches one prototype per file, from which playable
 * copies are cloned. startWithTarget maps action tags to nodes, a goto or play call sets the frame
 * range, and step then turns elapsed time into frames. For each stretch of frames step applies the
 * values and fires events through applyFrame, then runs the frame-end callbacks through
 * reachFrame. Starting on a target has to come before the goto call, because applyFrame finds no
 * nodes until the map is filled.
 */
#include "platform/engine/action_timeline.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/cs_loader.h"
#include "platform/engine/node.h"

namespace vx {
namespace timeline {

namespace {
std::function<void(const std::string&)>& frameEventObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}
}  // namespace

ComExtensionData* ComExtensionData::create() { return autoreleased(new ComExtensionData()); }

ActionTimeline* ActionTimeline::create() { return autoreleased(new ActionTimeline()); }

void ActionTimeline::setGlobalFrameEventObserver(std::function<void(const std::string&)> observer) {
  frameEventObserver() = std::move(observer);
}

const AnimationInfo* ActionTimeline::getAnimationInfo(const std::string& name) const {
  auto it = animations_.find(name);
  return it == animations_.end() ? nullptr : &it->second;
}

// Copies the keyframes, named animations, duration, speed and tag, but neither callbacks nor
// playback state, so a clone is stopped at frame 0 until told to play. The result is autoreleased:
// a caller that keeps it must retain it.
ActionTimeline* ActionTimeline::clone() const {
  ActionTimeline* c = create();
  c->timelines_ = timelines_;
  c->animations_ = animations_;
  c->duration_ = duration_;
  c->speed_ = speed_;
  c->setTag(getTag());
  return c;
}

void ActionTimeline::collectNodes(Node* node) {
  if (auto* data = dynamic_cast<ComExtensionData*>(node->getUserObject())) {
    // emplace keeps the first node found for a tag. Parents are visited before their children, so
    // with duplicate tags the node met first in that order is the one animated.
    nodesByTag_.emplace(data->getActionTag(), node);
  }
  for (Node* child : node->getChildren()) collectNodes(child);
}

void ActionTimeline::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  // The map is built only here; nodes added to the tree later are not animated until the action is
  // started again.
  nodesByTag_.clear();
  if (target != nullptr) collectNodes(target);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, bool loop) { gotoFrameAndPlay(startIndex, duration_, loop); }

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, bool loop) {
  startFrame_ = std::max(0, startIndex);
  // An end before the start collapses to a single frame: 20 to 5 becomes 20 to 20.
  endFrame_ = std::max(startFrame_, endIndex);
  currentFrame_ = startFrame_;
  time_ = 0;
  loop_ = loop;
  playing_ = true;
  // Passing the frame before the start makes the start frame's own events fire. Its frame-end
  // callbacks do not run here, as only step calls reachFrame.
  applyFrame(currentFrame_, true, currentFrame_ - 1);
}

void ActionTimeline::gotoFrameAndPause(int index) {
  startFrame_ = currentFrame_ = std::max(0, index);
  // The end is set to the duration so that a later resume plays on from this frame.
  endFrame_ = std::max(startFrame_, duration_);
  time_ = 0;
  playing_ = false;
  applyFrame(currentFrame_, false, currentFrame_);
}

bool ActionTimeline::play(const std::string& animationName, bool loop) {
  const AnimationInfo* info = getAnimationInfo(animationName);
  if (info == nullptr) return false;
  gotoFrameAndPlay(info->startIndex, info->endIndex, loop);
  return true;
}

void ActionTimeline::addFrameEndCallFunc(int frameIndex, const std::string& key, std::function<void()> f) {
  if (!f) return;
  frameEndCallbacks_[frameIndex][key] = std::move(f);
}

void ActionTimeline::removeFrameEndCallFunc(int frameIndex, const std::string& key) {
  auto it = frameEndCallbacks_.find(frameIndex);
  if (it == frameEndCallbacks_.end()) return;
  it->second.erase(key);
  if (it->second.empty()) frameEndCallbacks_.erase(it);
}

void ActionTimeline::removeFrameEndCallFuncs(const std::string& key) {
  // Takes the key out of every frame and drops frames left without callbacks; erase returns the
  // next iterator, so the walk stays valid.
  for (auto it = frameEndCallbacks_.begin(); it != frameEndCallbacks_.end();) {
    it->second.erase(key);
    it = it->second.empty() ? frameEndCallbacks_.erase(it) : std::next(it);
  }
}

void ActionTimeline::applyFrame(int frame, bool fireEvents, int fromFrame) {
  for (const Timeline& tl : timelines_) {
    auto found = nodesByTag_.find(tl.actionTag);
    if (found == nodesByTag_.end() || tl.frames.empty()) continue;
    Node* node = found->second;
    if (tl.property == Property::EVENT) {
      if (!fireEvents) continue;
      for (const Frame& f : tl.frames) {
        // Fires events after fromFrame up to and including frame: going from 3 to 6 fires those at
        // 4, 5 and 6, so a long step loses none.
        if (f.frameIndex <= fromFrame || f.frameIndex > frame) continue;
        // The copy lets node be set without touching the stored keyframe. The callback gets a
        // pointer to this local, valid only during the call.
        Frame fired = f;
        fired.node = node;
        if (frameEventCallback_) frameEventCallback_(&fired);
        if (!fired.event.empty() && frameEventObserver()) frameEventObserver()(fired.event);
      }
      continue;
    }
    // The last keyframe at or before the frame, and the next one.
    const Frame* a = &tl.frames.front();
    const Frame* b = nullptr;
    for (size_t i = 0; i < tl.frames.size(); ++i) {
      if (tl.frames[i].frameIndex <= frame) {
        a = &tl.frames[i];
        b = i + 1 < tl.frames.size() ? &tl.frames[i + 1] : nullptr;
      }
    }
    float v[3] = {a->values[0], a->values[1], a->values[2]};
    // Requiring b to lie after a also rules out a division by zero. With keyframes 10 (value 0)
    // and 20 (value 100), frame 15 gives t = 0.5 and the value 50.
    if (b != nullptr && a->tween && a->frameIndex <= frame && b->frameIndex > a->frameIndex) {
      const float t = static_cast<float>(frame - a->frameIndex) / static_cast<float>(b->frameIndex - a->frameIndex);
      for (int k = 0; k < 3; ++k) v[k] = a->values[k] + (b->values[k] - a->values[k]) * t;
    }
    switch (tl.property) {
      case Property::POSITION: node->setPosition(v[0], v[1]); break;
      case Property::SCALE: node->setScale(v[0], v[1]); break;
      case Property::ROTATION: node->setRotation(v[0]); break;
      // Reads the keyframe and not the interpolated v, so visibility switches exactly at a
      // keyframe even when tween is set.
      case Property::VISIBLE: node->setVisible(a->values[0] != 0.0f); break;
      case Property::OPACITY: node->setOpacity(static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, v[0]))))); break;
      case Property::COLOR:
        node->setColor(Color3B{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])});
        break;
      case Property::EVENT: break;
    }
  }
}

void ActionTimeline::reachFrame(int frame) {
  auto it = frameEndCallbacks_.find(frame);
  if (it == frameEndCallbacks_.end()) return;
  // A callback may add or remove callbacks: run a copy.
  const auto callbacks = it->second;
  // Runs in key order; a callback removed by an earlier one of the same frame still runs this
  // time.
  for (const auto& c : callbacks) c.second();
}

void ActionTimeline::step(float dt) {
  if (!playing_ || target_ == nullptr) return;
  // Callbacks may release the node and so this action: keep both alive.
  retain();
  time_ += dt * speed_;
  const int span = endFrame_ - startFrame_;
  // The small addend absorbs float rounding: a quotient of 2.99999 counts as frame 3 instead of
  // staying at 2.
  int frame = startFrame_ + static_cast<int>(std::floor(time_ / FRAME_TIME + 1e-4f));
  while (playing_ && frame > currentFrame_) {
    const int next = std::min(frame, endFrame_);
    const int from = currentFrame_;
    currentFrame_ = next;
    applyFrame(next, true, from);
    // Values are applied only for the frame landed on, but callbacks run for every frame passed.
    for (int f = from + 1; f <= next; ++f) reachFrame(f);
    if (currentFrame_ < endFrame_) break;
    if (lastFrameCallback_) {
      // A copy: the callback may clear or replace itself.
      const std::function<void()> callback = lastFrameCallback_;
      callback();
    }
    // A zero span must stop even when looping, since subtracting it would never bring frame down
    // and the loop would not end.
    if (!loop_ || span == 0) {
      playing_ = false;
      break;
    }
    // Loop: back to the start, keeping the time beyond the end.
    time_ -= static_cast<float>(span) * FRAME_TIME;
    frame -= span;
    currentFrame_ = startFrame_;
    applyFrame(startFrame_, true, startFrame_ - 1);
  }
  // May drop the last reference, so no member may be touched after it.
  release();
}

// -- cache ---------------------------------------------------------------------------

namespace {
ActionTimelineCache* timelineCache = nullptr;
}

ActionTimelineCache* ActionTimelineCache::getInstance() {
  if (timelineCache == nullptr) timelineCache = new ActionTimelineCache();
  return timelineCache;
}

void ActionTimelineCache::destroyInstance() {
  delete timelineCache;
  timelineCache = nullptr;
}

ActionTimelineCache::~ActionTimelineCache() { purge(); }

ActionTimeline* ActionTimelineCache::loadAnimationActionWithFile(const std::string& fileName) {
  auto it = actions_.find(fileName);
  if (it != actions_.end()) return it->second;
  ActionTimeline* action = CSLoader::getInstance()->createTimelineFromFile(fileName);
  // A failed load is not cached, so the next call tries the file again.
  if (action == nullptr) return nullptr;
  action->retain();
  actions_.emplace(fileName, action);
  return action;
}

ActionTimeline* ActionTimelineCache::createAction(const std::string& fileName) {
  ActionTimeline* prototype = loadAnimationActionWithFile(fileName);
  return prototype != nullptr ? prototype->clone() : nullptr;
}

void ActionTimelineCache::removeAction(const std::string& fileName) {
  auto it = actions_.find(fileName);
  if (it == actions_.end()) return;
  it->second->release();
  actions_.erase(it);
}

void ActionTimelineCache::purge() {
  // The map is emptied before the releases, so code run by a release finds no entry that is about
  // to go.
  auto actions = std::move(actions_);
  actions_.clear();
  for (auto& a : actions) a.second->release();
}

void ActionTimelineCache::purgeUnused() {
  for (auto it = actions_.begin(); it != actions_.end();) {
    // A count of one is the cache's own reference.
    if (it->second->getReferenceCount() == 1) {
      it->second->release();
      it = actions_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace timeline
}  // namespace vx
