// Internal: the binary skeleton dialect's FlatBuffers tables, field by
// field id, in one table below. Each row gives the field's kind, id, name,
// C++ type (the table type for tables and vectors of tables), default and
// whether a writer must always write it. From it come the accessors and the
// Verify() of each table, so a buffer is checked against exactly what the
// reader reads: offsets inside the buffer, strings terminated, vectors in
// bounds and every REQUIRED field present.
//
// Booleans are stored as bytes (FlatBuffers' bool).
#pragma once

#include <cstdint>

#include <flatbuffers/flatbuffers.h>

namespace dragonBones {
namespace binary {

// F(kind, id, name, type, default, presence); kinds SCALAR, STRING, TABLE, TABLES.
#define DB_POINT_OPTION(F) \
  F(SCALAR, 0, x, float, 0.0f, OPTIONAL) \
  F(SCALAR, 1, y, float, 0.0f, OPTIONAL)
// Scales default to 1 and the rest to 0, so a table with no fields written reads as the identity
// transform. FlatBuffers writers normally leave out a scalar equal to its default, so changing a
// default here changes what existing buffers mean.
#define DB_TRANSFORM_OPTION(F) \
  F(SCALAR, 0, x, float, 0.0f, OPTIONAL) \
  F(SCALAR, 1, y, float, 0.0f, OPTIONAL) \
  F(SCALAR, 2, skewX, float, 0.0f, OPTIONAL) \
  F(SCALAR, 3, skewY, float, 0.0f, OPTIONAL) \
  F(SCALAR, 4, scaleX, float, 1.0f, OPTIONAL) \
  F(SCALAR, 5, scaleY, float, 1.0f, OPTIONAL)
#define DB_COLOR_TRANSFORM_OPTION(F) \
  F(SCALAR, 0, alphaMultiplier, uint16_t, 100, OPTIONAL) \
  F(SCALAR, 1, redMultiplier, uint16_t, 100, OPTIONAL) \
  F(SCALAR, 2, greenMultiplier, uint16_t, 100, OPTIONAL) \
  F(SCALAR, 3, blueMultiplier, uint16_t, 100, OPTIONAL)
#define DB_RECTANGLE_OPTION(F) \
  F(SCALAR, 0, x, float, 0.0f, OPTIONAL) \
  F(SCALAR, 1, y, float, 0.0f, OPTIONAL) \
  F(SCALAR, 2, width, float, 0.0f, OPTIONAL) \
  F(SCALAR, 3, height, float, 0.0f, OPTIONAL)
#define DB_DISPLAY_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(SCALAR, 1, type, int32_t, 0, OPTIONAL) \
  F(TABLE, 2, transform, TransformOption, 0, OPTIONAL) \
  F(TABLE, 3, pivot, PointOption, 0, OPTIONAL)
// REQUIRED asks only that the field is present: an empty parent or blendMode string still
// verifies. displays may be missing, and its accessor then gives null instead of an empty vector,
// so test it before looping.
#define DB_SLOT_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(STRING, 1, parent, void, 0, REQUIRED) \
  F(SCALAR, 2, z, float, 0.0f, OPTIONAL) \
  F(SCALAR, 3, displayIndex, int32_t, 0, OPTIONAL) \
  F(TABLES, 4, displays, DisplayOption, 0, OPTIONAL) \
  F(STRING, 5, blendMode, void, 0, REQUIRED)
#define DB_SKIN_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(TABLES, 1, slots, SlotOption, 0, OPTIONAL)
// Id 2 has no row, so its vtable slot, 4 + 2 * 2 = 8, is neither checked nor read. The later ids
// keep their numbers; closing the gap would make inheritRotation read another field's slot.
#define DB_BONE_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(STRING, 1, parent, void, 0, REQUIRED) \
  F(SCALAR, 3, inheritRotation, uint8_t, 0, OPTIONAL) \
  F(SCALAR, 4, inheritScale, uint8_t, 0, OPTIONAL) \
  F(TABLE, 5, transform, TransformOption, 0, OPTIONAL)
#define DB_FRAME_OPTION(F) \
  F(SCALAR, 0, duration, int32_t, 0, OPTIONAL) \
  F(STRING, 1, event, void, 0, OPTIONAL) \
  F(STRING, 2, action, void, 0, OPTIONAL)
// Ids 5 and 6 are skipped, which puts colorTransform at vtable slot 4 + 2 * 7 = 18. transform and
// colorTransform give null when absent, unlike the scalars, which fall back to their defaults.
#define DB_TRANSFORM_FRAME_OPTION(F) \
  F(SCALAR, 0, duration, int32_t, 0, OPTIONAL) \
  F(SCALAR, 1, tweenEasing, float, 0.0f, OPTIONAL) \
  F(SCALAR, 2, displayIndex, int32_t, 0, OPTIONAL) \
  F(SCALAR, 3, z, float, 0.0f, OPTIONAL) \
  F(TABLE, 4, transform, TransformOption, 0, OPTIONAL) \
  F(TABLE, 7, colorTransform, ColorTransformOption, 0, OPTIONAL)
// frames must be present but may hold no elements, so a verified timeline can still have a size of
// zero.
#define DB_TRANSFORM_TIMELINE_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(TABLES, 3, frames, TransformFrameOption, 0, REQUIRED)
#define DB_ANIMATION_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(SCALAR, 1, frameCount, int32_t, 0, OPTIONAL) \
  F(SCALAR, 2, playTimes, int32_t, 0, OPTIONAL) \
  F(SCALAR, 3, fadeInTime, float, 0.0f, OPTIONAL) \
  F(SCALAR, 4, scale, float, 0.0f, OPTIONAL) \
  F(TABLES, 7, frames, FrameOption, 0, REQUIRED) \
  F(TABLES, 8, timelines, TransformTimelineOption, 0, OPTIONAL)
#define DB_ARMATURE_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(TABLES, 1, bones, BoneOption, 0, OPTIONAL) \
  F(TABLES, 2, skins, SkinOption, 0, OPTIONAL) \
  F(TABLES, 3, animations, AnimationOption, 0, OPTIONAL)
#define DB_DRAGONBONES_OPTION(F) \
  F(STRING, 0, version, void, 0, REQUIRED) \
  F(STRING, 1, name, void, 0, REQUIRED) \
  F(TABLES, 2, armatures, ArmatureOption, 0, OPTIONAL)
#define DB_TEXTURE_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(SCALAR, 1, rotated, uint8_t, 0, OPTIONAL) \
  F(TABLE, 2, region, RectangleOption, 0, REQUIRED) \
  F(TABLE, 3, frame, RectangleOption, 0, REQUIRED)
#define DB_TEXTURE_ATLAS_OPTION(F) \
  F(STRING, 0, name, void, 0, REQUIRED) \
  F(STRING, 1, imagePath, void, 0, REQUIRED) \
  F(TABLES, 2, textures, TextureOption, 0, OPTIONAL)

// Leaves first: a table's Verify() needs the tables it holds.
#define DB_BINARY_TABLES(T)                              \
  T(PointOption, DB_POINT_OPTION)                        \
  T(TransformOption, DB_TRANSFORM_OPTION)                \
  T(ColorTransformOption, DB_COLOR_TRANSFORM_OPTION)     \
  T(RectangleOption, DB_RECTANGLE_OPTION)                \
  T(DisplayOption, DB_DISPLAY_OPTION)                    \
  T(SlotOption, DB_SLOT_OPTION)                          \
  T(SkinOption, DB_SKIN_OPTION)                          \
  T(BoneOption, DB_BONE_OPTION)                          \
  T(FrameOption, DB_FRAME_OPTION)                        \
  T(TransformFrameOption, DB_TRANSFORM_FRAME_OPTION)     \
  T(TransformTimelineOption, DB_TRANSFORM_TIMELINE_OPTION) \
  T(AnimationOption, DB_ANIMATION_OPTION)                \
  T(ArmatureOption, DB_ARMATURE_OPTION)                  \
  T(DragonBonesOption, DB_DRAGONBONES_OPTION)            \
  T(TextureOption, DB_TEXTURE_OPTION)                    \
  T(TextureAtlasOption, DB_TEXTURE_ATLAS_OPTION)

// The vtable slot of a field id.
constexpr flatbuffers::voffset_t slotOf(int id) { return static_cast<flatbuffers::voffset_t>(4 + 2 * id); }

#define DB_DECLARE(Name, FIELDS) struct Name;
DB_BINARY_TABLES(DB_DECLARE)
#undef DB_DECLARE

template <class T>
using TableVector = flatbuffers::Vector<flatbuffers::Offset<T>>;

// The accessors do no bounds checks of their own; GetField looks in the vtable and returns def
// when the field is absent. Run Verify() on the root before calling them on bytes from outside the
// program.
#define DB_ACCESSOR_SCALAR(id, name, type, def) \
  type name() const { return GetField<type>(slotOf(id), def); }
#define DB_ACCESSOR_STRING(id, name, type, def) \
  const flatbuffers::String* name() const { return GetPointer<const flatbuffers::String*>(slotOf(id)); }
#define DB_ACCESSOR_TABLE(id, name, type, def) \
  const type* name() const { return GetPointer<const type*>(slotOf(id)); }
#define DB_ACCESSOR_TABLES(id, name, type, def) \
  const TableVector<type>* name() const { return GetPointer<const TableVector<type>*>(slotOf(id)); }
// Pastes the kind onto the prefix to pick one of the four macros above. presence is dropped here,
// so the accessor of a REQUIRED field can still give null on a buffer that was not verified.
#define DB_ACCESSOR(kind, id, name, type, def, presence) DB_ACCESSOR_##kind(id, name, type, def)

#define DB_OFFSET_REQUIRED(id) VerifyOffsetRequired(v, slotOf(id))
#define DB_OFFSET_OPTIONAL(id) VerifyOffset(v, slotOf(id))
#define DB_VERIFY_SCALAR(id, name, type, presence) &&VerifyField<type>(v, slotOf(id), sizeof(type))
// The offset is checked before name() follows it; && stops the chain at the first failure, so a
// bad offset is not dereferenced. VerifyString accepts null, which is how an absent OPTIONAL
// string passes.
#define DB_VERIFY_STRING(id, name, type, presence) &&DB_OFFSET_##presence(id) && v.VerifyString(name())
#define DB_VERIFY_TABLE(id, name, type, presence) &&DB_OFFSET_##presence(id) && v.VerifyTable(name())
// VerifyVector confirms the length and extent first, because VerifyVectorOfTables then walks the
// elements and calls Verify() on each.
#define DB_VERIFY_TABLES(id, name, type, presence) \
  &&DB_OFFSET_##presence(id) && v.VerifyVector(name()) && v.VerifyVectorOfTables(name())
// presence is macro-expanded before it is pasted onto DB_OFFSET_, so no macro named OPTIONAL or
// REQUIRED may be defined where this header is included.
#define DB_VERIFY(kind, id, name, type, def, presence) DB_VERIFY_##kind(id, name, type, presence)

// For PointOption, Verify() runs VerifyTableStart, the checks of slots 4 and 6, then EndTable; the
// DB_VERIFY_ macros begin with && to continue that chain. EndTable comes last to undo the nesting
// depth that VerifyTableStart counted. Private inheritance keeps the untyped Table getters from
// callers.
#define DB_DEFINE(Name, FIELDS)                                                                  \
  struct Name : private flatbuffers::Table {                                                   \
    FIELDS(DB_ACCESSOR)                                                                        \
    bool Verify(flatbuffers::Verifier& v) const { return VerifyTableStart(v) FIELDS(DB_VERIFY) && v.EndTable(); } \
  };
DB_BINARY_TABLES(DB_DEFINE)
#undef DB_DEFINE

}  // namespace binary
}  // namespace dragonBones
