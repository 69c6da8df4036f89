// Public: the skeleton data objects - DragonBonesData holds armatures; an
// ArmatureData holds bones, slots, skins (display sets per slot) and
// animations. Every object is pooled (base_object.h) and owns what was
// added to it: returning a DragonBonesData returns the whole tree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dragonbones/base_object.h"
#include "platform/dragonbones/geom.h"

namespace dragonBones {

class AnimationData;
class ArmatureData;
class DragonBonesData;
class TextureData;

enum class DisplayType { Image = 0, Armature = 1, Mesh = 2 };
enum class BlendMode {
  Normal = 0, Add = 1, Alpha = 2, Darken = 3, Difference = 4, Erase = 5, HardLight = 6,
  Invert = 7, Layer = 8, Lighten = 9, Multiply = 10, Overlay = 11, Screen = 12, Subtract = 13
};
enum class ActionType { Play = 0, Stop = 1, GotoAndPlay = 2, GotoAndStop = 3, FadeIn = 4, FadeOut = 5 };
// Kind 2 (particle) is this system's own.
enum class EventType { Frame = 0, Sound = 1, Particle = 2 };

class BoneData;
class SlotData;

// Values carried by events and actions.
class CustomData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(CustomData)
 public:
  CustomData() { _onClear(); }
  std::vector<int> ints;
  std::vector<float> floats;
  std::vector<std::string> strings;
  // 0 / 0 / "" outside the list.
  int getIntValue(unsigned index = 0) const { return index < ints.size() ? ints[index] : 0; }
  float getFloatValue(unsigned index = 0) const { return index < floats.size() ? floats[index] : 0.0f; }
  std::string getStringValue(unsigned index = 0) const { return index < strings.size() ? strings[index] : ""; }

 protected:
  void _onClear() override;
};

class ActionData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(ActionData)
 public:
  ActionData() { _onClear(); }
  ActionType type;
  BoneData* bone;  // borrowed
  SlotData* slot;  // borrowed
  // Parameters: animation name, play times, fade or time.
  std::vector<std::string> strings;
  std::vector<int> ints;
  std::vector<float> floats;

 protected:
  void _onClear() override;
};

class EventData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(EventData)
 public:
  EventData() { _onClear(); }
  EventType type;
  std::string name;
  BoneData* bone;    // borrowed
  SlotData* slot;    // borrowed
  CustomData* data = nullptr;  // owned, may be null

 protected:
  void _onClear() override;
};

class BoneData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(BoneData)
 public:
  BoneData() { _onClear(); }
  bool inheritTranslation;
  bool inheritRotation;
  bool inheritScale;
  float length;
  std::string name;
  BoneData* parent;  // borrowed, resolved when added to the armature
  Transform transform;  // the setup pose, relative to the parent

 protected:
  void _onClear() override;
};

class SlotData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(SlotData)
 public:
  // The colour every slot without its own shares; never deleted.
  static ColorTransform* DEFAULT_COLOR;
  static ColorTransform* generateColor() { return new ColorTransform(); }

  SlotData() { _onClear(); }
  int16_t displayIndex;
  int16_t zOrder;
  BlendMode blendMode;
  std::string name;
  BoneData* parent;       // borrowed; null when the slot names no bone
  ColorTransform* color = nullptr;  // DEFAULT_COLOR or owned
  std::vector<ActionData*> actions;

 protected:
  void _onClear() override;
};

class MeshData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(MeshData)
 public:
  MeshData() { _onClear(); }
  bool skinned;
  std::vector<Point> uvs;
  std::vector<Point> vertices;
  std::vector<unsigned short> vertexIndices;

 protected:
  void _onClear() override;
};

class DisplayData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(DisplayData)
 public:
  DisplayData() { _onClear(); }
  // Pivot relative to the texture size (0.5, 0.5 = centre) unless absolute.
  bool isRelativePivot;
  DisplayType type;
  std::string name;
  TextureData* texture;     // borrowed, looked up when a slot first shows it
  ArmatureData* armature;   // borrowed
  MeshData* mesh = nullptr;  // owned
  Point pivot;
  Transform transform;

 protected:
  void _onClear() override;
};

// The displays one skin gives one slot.
class SlotDisplayDataSet final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(SlotDisplayDataSet)
 public:
  SlotDisplayDataSet() { _onClear(); }
  SlotData* slot;  // borrowed; null when the set names no slot
  std::vector<DisplayData*> displays;  // owned

 protected:
  void _onClear() override;
};

class SkinData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(SkinData)
 public:
  SkinData() { _onClear(); }
  std::string name;
  // By slot name; owned.
  std::map<std::string, SlotDisplayDataSet*> slots;

  // False (and the set stays the caller's) when the set has no slot or its
  // slot already has a set in this skin.
  bool addSlot(SlotDisplayDataSet* value);
  SlotDisplayDataSet* getSlot(const std::string& slotName) const;

 protected:
  void _onClear() override;
};

class ArmatureData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(ArmatureData)
 public:
  ArmatureData() { _onClear(); }
  unsigned frameRate;
  unsigned cacheFrameRate;
  float scale;
  std::string name;
  Rectangle aabb;
  DragonBonesData* parent;  // borrowed
  // By name; owned.
  std::map<std::string, BoneData*> bones;
  std::map<std::string, SlotData*> slots;
  std::map<std::string, SkinData*> skins;
  std::map<std::string, AnimationData*> animations;
  std::vector<ActionData*> actions;

  // Each add answers false, and the object stays the caller's, when the
  // name is already taken (or, for an animation timeline, nothing names it).
  bool addBone(BoneData* value, const std::string& parentName);
  bool addSlot(SlotData* value);
  bool addSkin(SkinData* value);
  bool addAnimation(AnimationData* value);

  BoneData* getBone(const std::string& name) const;
  SlotData* getSlot(const std::string& name) const;
  // The empty name gives the default skin.
  SkinData* getSkin(const std::string& name) const;
  AnimationData* getAnimation(const std::string& name) const;
  SkinData* getDefaultSkin() const { return defaultSkin_; }
  AnimationData* getDefaultAnimation() const { return defaultAnimation_; }

  // Parents before children (then in order of arrival).
  const std::vector<BoneData*>& getSortedBones() const;
  // By draw order (then in order of arrival).
  const std::vector<SlotData*>& getSortedSlots() const;

 protected:
  void _onClear() override;

 private:
  mutable std::vector<BoneData*> sortedBones_;
  mutable bool bonesSorted_ = false;
  mutable std::vector<SlotData*> sortedSlots_;
  mutable bool slotsSorted_ = false;
  std::vector<std::pair<BoneData*, std::string>> orphans_;  // bones whose parent is not there yet
  SkinData* defaultSkin_ = nullptr;
  AnimationData* defaultAnimation_ = nullptr;
};

class DragonBonesData final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(DragonBonesData)
 public:
  DragonBonesData() { _onClear(); }
  bool autoSearch;
  unsigned frameRate;
  std::string name;
  // Armatures built from this data and not yet cleared (release decides by it).
  int32_t useCount;
  std::map<std::string, ArmatureData*> armatures;  // owned

  bool addArmature(ArmatureData* value);
  ArmatureData* getArmature(const std::string& name) const;
  const std::vector<std::string>& getArmatureNames() const { return armatureNames_; }

 protected:
  void _onClear() override;

 private:
  std::vector<std::string> armatureNames_;
};

}  // namespace dragonBones
