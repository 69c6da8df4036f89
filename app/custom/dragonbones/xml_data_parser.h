// Public: XMLDataParser - the reader of skeleton data and texture atlases
// written in this system's XML dialect (tinyxml2).
//
// Skeleton: the root's children are armatures (bones, skins with their
// slots and displays, animations with their own frames and timelines).
// Positions are multiplied by the load scale, skews go from degrees to
// radians, colour multipliers from percent to fractions, and frame counts
// to seconds by the data's frame rate. Atlas: "SubTexture" regions divided
// by the atlas scale.
//
// Absent attributes take their defaults; text that is no number reads 0.
// A document that does not parse, or has no element, gives null (and a log
// line). Re-entrant: no fields.
#pragma once

#include <string>

#include <tinyxml2.h>

#include "platform/dragonbones/animation_data.h"
#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/data_parser.h"
#include "platform/dragonbones/texture_atlas_data.h"

namespace dragonBones {

// The attribute readers: absent gives the default; present but not of the
// type gives 0 / false.
std::string getAttribute(const tinyxml2::XMLElement& element, const char* name, const std::string& defaultValue = "");
int getIntAttribute(const tinyxml2::XMLElement& element, const char* name, int defaultValue);
float getFloatAttribute(const tinyxml2::XMLElement& element, const char* name, float defaultValue);
bool getBoolAttribute(const tinyxml2::XMLElement& element, const char* name, bool defaultValue);
bool hasChildElement(const tinyxml2::XMLElement& element, const char* name);

class XMLDataParser : public DataParser {
 public:
  ~XMLDataParser() override = default;
  DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) override;
  bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas, float scale) override;

 protected:
  using Element = tinyxml2::XMLElement;

  virtual ArmatureData* _parseArmature(const Element& element, float scale, const DragonBonesData& data) const;
  virtual BoneData* _parseBone(const Element& element, const ArmatureData& armature) const;
  virtual SlotData* _parseSlot(const Element& element, const ArmatureData& armature) const;
  virtual SkinData* _parseSkin(const Element& element, ArmatureData& armature) const;
  virtual SlotDisplayDataSet* _parseSlotDisplaySet(const Element& element, const ArmatureData& armature) const;
  virtual DisplayData* _parseDisplay(const Element& element, float scale) const;
  virtual AnimationData* _parseAnimation(const Element& element, const ArmatureData& armature) const;
  virtual void _parseAnimationTimeline(const Element& element, AnimationData& animation,
                                       const ArmatureData& armature) const;
  virtual BoneTimelineData* _parseBoneTimeline(const Element& element, const AnimationData& animation,
                                               const ArmatureData& armature) const;
  virtual SlotTimelineData* _parseSlotTimeline(const Element& element, const AnimationData& animation,
                                               const ArmatureData& armature) const;
  virtual AnimationFrameData* _parseAnimationFrame(const Element& element, unsigned start, int length,
                                                   float frameRate) const;
  virtual BoneFrameData* _parseBoneFrame(const Element& element, unsigned start, int length, float frameRate,
                                         const BoneTimelineData& timeline, const ArmatureData& armature) const;
  virtual SlotFrameData* _parseSlotFrame(const Element& element, unsigned start, int length, float frameRate) const;
  virtual void _parseTransform(const Element& element, Transform& transform, float scale) const;
  virtual void _parseColorTransform(const Element& element, ColorTransform& color) const;
  void _parseStreak(const Element& element, AnimationData& animation) const;
};

}  // namespace dragonBones
