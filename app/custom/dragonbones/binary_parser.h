// Public: BinaryParser - the reader of skeleton data and texture atlases in
// this system's binary dialect: FlatBuffers buffers of the tables in
// binary_schema.h, read by field id.
//
// It fills what the XML reader fills and walks the timelines the same way
// (reader_rules.h), with the dialect's own differences: frame rate 24
// everywhere, frame counts stored as they are, skews already in radians,
// bone frames taken as stored (no pivot, not relative to the setup pose),
// every animation kept, colour multipliers in percent with default 100.
//
// Every buffer is verified first (offsets, strings and vectors in bounds,
// required fields present); one that fails gives null (and a log line).
// Re-entrant: no fields.
#pragma once

#include "app/custom/dragonbones/binary_schema.h"
#include "platform/dragonbones/animation_data.h"
#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/data_parser.h"
#include "platform/dragonbones/texture_atlas_data.h"

namespace dragonBones {

class BinaryParser : public DataParser {
 public:
  // The dialect stores no frame rate.
  static constexpr unsigned FRAME_RATE = 24;

  ~BinaryParser() override = default;
  DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) override;
  bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas, float scale) override;

 protected:
  virtual ArmatureData* _parseArmature(const binary::ArmatureOption& record, float scale,
                                       const DragonBonesData& data) const;
  virtual BoneData* _parseBone(const binary::BoneOption& record, const ArmatureData& armature) const;
  virtual SlotData* _parseSlot(const binary::SlotOption& record, const ArmatureData& armature) const;
  virtual SkinData* _parseSkin(const binary::SkinOption& record, ArmatureData& armature) const;
  virtual SlotDisplayDataSet* _parseSlotDisplaySet(const binary::SlotOption& record,
                                                   const ArmatureData& armature) const;
  virtual DisplayData* _parseDisplay(const binary::DisplayOption& record, float scale) const;
  virtual AnimationData* _parseAnimation(const binary::AnimationOption& record, const ArmatureData& armature) const;
  virtual void _parseAnimationTimeline(const binary::AnimationOption& record, AnimationData& animation) const;
  virtual BoneTimelineData* _parseBoneTimeline(const binary::TransformTimelineOption& record,
                                               const AnimationData& animation, const ArmatureData& armature) const;
  virtual SlotTimelineData* _parseSlotTimeline(const binary::TransformTimelineOption& record,
                                               const AnimationData& animation, const ArmatureData& armature) const;
  virtual AnimationFrameData* _parseAnimationFrame(const binary::FrameOption& record, unsigned start, int length,
                                                   float frameRate) const;
  virtual BoneFrameData* _parseBoneFrame(const binary::TransformFrameOption& record, unsigned start, int length,
                                         float frameRate, const BoneTimelineData& timeline,
                                         const ArmatureData& armature) const;
  virtual SlotFrameData* _parseSlotFrame(const binary::TransformFrameOption& record, unsigned start, int length,
                                         float frameRate) const;
  virtual void _parseTransform(const binary::TransformOption& record, Transform& transform, float scale) const;
  virtual void _parseColorTransform(const binary::ColorTransformOption& record, ColorTransform& color) const;
  void _parseStreak(const binary::AnimationOption& record, AnimationData& animation) const;
};

}  // namespace dragonBones
