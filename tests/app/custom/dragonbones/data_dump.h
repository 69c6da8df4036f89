// A readable text of a whole DragonBonesData (every field the readers
// fill, in a fixed order), so two readings compare with one EXPECT_EQ and
// a difference shows as the first differing line.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/dragonbones/animation_data.h"
#include "platform/dragonbones/armature_data.h"

namespace dbtest {

// Gives four significant digits, so 0.0416667 prints as 0.04167 and 12346 as 1.235e+04. Two
// readings that differ only past the fourth digit print alike and count as equal in a dump.
inline std::string num(float value) {
  char buffer[32];
  // A negative zero also compares equal to 0.0f and is replaced by plain zero; otherwise it would
  // print as "-0" and make two equal readings differ.
  std::snprintf(buffer, sizeof buffer, "%.4g", value == 0.0f ? 0.0f : value);
  return buffer;
}

// The order is x, y, both skews, then both scales, so an identity transform prints as "(0 0 0 0 1
// 1)".
inline std::string transform(const dragonBones::Transform& t) {
  return "(" + num(t.x) + " " + num(t.y) + " " + num(t.skewX) + " " + num(t.skewY) + " " + num(t.scaleX) + " " +
         num(t.scaleY) + ")";
}

// Compares addresses, not values: a separate object that happens to hold the default multipliers
// prints its numbers, so a dump also tells whether a reader kept the common default object. Any
// pointer other than the default one is dereferenced and must not be null.
inline std::string color(const dragonBones::ColorTransform* c, const dragonBones::ColorTransform* shared) {
  if (c == shared) return "shared";
  return "(" + num(c->alphaMultiplier) + " " + num(c->redMultiplier) + " " + num(c->greenMultiplier) + " " +
         num(c->blueMultiplier) + ")";
}

// Entries of a timeline as frame numbers: "0 0 1 1 1" = two frames.
template <class Frame>
std::string entries(const std::vector<Frame*>& frames) {
  std::string out;
  const Frame* previous = nullptr;
  // Starts at -1 so that the first frame becomes number 0.
  int index = -1;
  for (const Frame* frame : frames) {
    // A frame that spans several entries is stored as the same pointer repeated, so the number
    // rises only when the pointer changes: A A B B B gives "0 0 1 1 1 ". A frame that came back
    // after another would get a new number, A B A giving "0 1 2 ". An empty list gives an empty
    // string.
    if (frame != previous) ++index;
    previous = frame;
    out += std::to_string(index) + " ";
  }
  return out;
}

// Walks armature by armature through bones, slots, skins and animations, with deeper levels
// indented further, so the first differing line also shows at which level two readings part.
inline std::string dump(const dragonBones::DragonBonesData& data) {
  using namespace dragonBones;
  std::ostringstream out;
  out << "data " << data.name << " rate " << data.frameRate << "\n";
  for (const auto& a : data.armatures) {
    const ArmatureData& arm = *a.second;
    out << "armature " << arm.name << " rate " << arm.frameRate << " scale " << num(arm.scale) << "\n";
    // Bones are listed in the armature's sorted order, so a change of that order shows in the dump
    // even when the bones themselves are equal.
    for (const BoneData* bone : arm.getSortedBones()) {
      // A bone without a parent prints "-" in place of the name; slots below do the same for a
      // missing bone.
      out << " bone " << bone->name << " parent " << (bone->parent ? bone->parent->name : "-") << " rot "
          << bone->inheritRotation << " scale " << bone->inheritScale << " " << transform(bone->transform) << "\n";
    }
    for (const auto& s : arm.slots) {
      const SlotData& slot = *s.second;
      out << " slot " << slot.name << " bone " << (slot.parent ? slot.parent->name : "-") << " z " << slot.zOrder
          << " index " << slot.displayIndex << " blend " << static_cast<int>(slot.blendMode) << " "
          << color(slot.color, SlotData::DEFAULT_COLOR) << "\n";
    }
    for (const auto& k : arm.skins) {
      out << " skin " << k.first << "\n";
      for (const auto& set : k.second->slots) {
        out << "  set " << set.first << "\n";
        for (const DisplayData* d : set.second->displays) {
          out << "   display " << d->name << " type " << static_cast<int>(d->type) << " relative "
              << d->isRelativePivot << " pivot " << num(d->pivot.x) << "," << num(d->pivot.y) << " "
              << transform(d->transform) << "\n";
        }
      }
    }
    for (const auto& n : arm.animations) {
      const AnimationData& anim = *n.second;
      out << " animation " << anim.name << " frames " << anim.frameCount << " duration " << num(anim.duration)
          << " play " << anim.playTimes << " fade " << num(anim.fadeInTime) << " scale " << num(anim.scale)
          << " streak " << anim.streakWidth << " " << int(anim.streakColor[0]) << "-" << int(anim.streakColor[1])
          << "-" << int(anim.streakColor[2]) << "\n";
      // This line gives the frame number at every entry; the "at" lines that follow describe the
      // frames themselves, the first one being number 0.
      out << "  own " << entries(anim.frames) << "\n";
      const AnimationFrameData* previousFrame = nullptr;
      for (const AnimationFrameData* f : anim.frames) {
        // Uses the same pointer test as entries(), so a repeated frame is described once and the
        // "at" lines stay in step with the numbers above.
        if (f == previousFrame) continue;
        previousFrame = f;
        out << "   at " << num(f->position) << " for " << num(f->duration);
        for (const EventData* e : f->events) out << " event " << static_cast<int>(e->type) << ":" << e->name;
        // Prints the first string, int and float of an action, so an action has to carry at least
        // one of each.
        for (const ActionData* x : f->actions) {
          out << " action " << static_cast<int>(x->type) << ":" << x->strings.at(0) << "," << x->ints.at(0) << ","
              << num(x->floats.at(0));
        }
        out << "\n";
      }
      for (const auto& t : anim.boneTimelines) {
        out << "  bones " << t.first << " origin " << transform(t.second->originTransform) << " entries "
            << entries(t.second->frames) << "\n";
        // Declared inside the loop, so the comparison starts afresh for each bone's timeline.
        const BoneFrameData* previous = nullptr;
        for (const BoneFrameData* f : t.second->frames) {
          if (f == previous) continue;
          previous = f;
          out << "   at " << num(f->position) << " for " << num(f->duration) << " ease " << num(f->tweenEasing)
              << " " << transform(f->transform) << "\n";
        }
      }
      for (const auto& t : anim.slotTimelines) {
        out << "  slots " << t.first << " entries " << entries(t.second->frames) << "\n";
        const SlotFrameData* previous = nullptr;
        for (const SlotFrameData* f : t.second->frames) {
          if (f == previous) continue;
          previous = f;
          // The colour is held against the slot frame's own default object, not the one used for
          // the slot lines above.
          out << "   at " << num(f->position) << " for " << num(f->duration) << " ease " << num(f->tweenEasing)
              << " index " << f->displayIndex << " z " << f->zOrder << " "
              << color(f->color, SlotFrameData::DEFAULT_COLOR) << "\n";
        }
      }
    }
  }
  return out.str();
}

}  // namespace dbtest
