// The binary skeleton and atlas reader: buffers built field id by field id
// with FlatBufferBuilder. One skeleton written in both dialects reads into
// equal data; the dialect's own differences; buffers that fail
// verification give null and a log line.
#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/custom/dragonbones/binary_parser.h"
#include "app/custom/dragonbones/vx_texture_data.h"
#include "app/custom/dragonbones/xml_data_parser.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/log.h"
#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"
#include "tests/app/custom/dragonbones/data_dump.h"
#include "tests/platform/dragonbones/test_factory.h"
#include "tests/support/fuzz.h"

namespace {

using namespace dragonBones;
using Off = flatbuffers::uoffset_t;

// Lets a test drop parsed data by leaving scope: the object goes back to the pool it was borrowed
// from instead of being deleted. A parse that gave null is harmless here, both because of the
// check and because unique_ptr skips its deleter for null.
struct DataDeleter {
  void operator()(DragonBonesData* data) const {
    if (data != nullptr) data->returnToPool();
  }
};
using DataPtr = std::unique_ptr<DragonBonesData, DataDeleter>;

// Tables by field id, written with every given field (defaults included).
class Builder {
 public:
  // One value waiting to be written. The kind decides which member counts: offset for OFFSET,
  // value for the rest. A double holds each float and 32-bit int exactly, so the casts back in
  // table() lose nothing.
  struct Field {
    enum Kind { F32, I32, U16, BOOL, OFFSET } kind;
    int id;
    double value;
    Off offset;
  };
  static Field f32(int id, float v) { return {Field::F32, id, v, 0}; }
  static Field i32(int id, int v) { return {Field::I32, id, static_cast<double>(v), 0}; }
  static Field u16(int id, int v) { return {Field::U16, id, static_cast<double>(v), 0}; }
  static Field flag(int id, bool v) { return {Field::BOOL, id, v ? 1.0 : 0.0, 0}; }
  static Field off(int id, Off o) { return {Field::OFFSET, id, 0.0, o}; }

  // Without this FlatBufferBuilder drops an element equal to the default passed along with it,
  // here 0, and a stored 0 could not be told from an absent field. The reader treats the two
  // differently in places, for example a colour percentage of 0 against an absent one.
  Builder() { b.ForceDefaults(true); }
  // Strings, vectors and tables cannot be started inside an open table. These helpers therefore
  // finish their object and hand back its offset, and nested calls work because C++ evaluates the
  // arguments before table() opens its own table.
  Off str(const std::string& s) { return b.CreateString(s).o; }
  // The offsets must come from this same builder. An empty list still writes a vector of length 0,
  // which is not the same as leaving the field out.
  Off vec(const std::vector<Off>& items) {
    std::vector<flatbuffers::Offset<void>> offsets;
    for (Off o : items) offsets.emplace_back(o);
    return b.CreateVector(offsets).o;
  }
  Off table(std::initializer_list<Field> fields) {
    const Off start = b.StartTable();
    for (const Field& f : fields) {
      // AddElement wants the field's position in the vtable, not its id. FlatBuffers keeps two
      // 16-bit sizes in front and then two bytes per field, so id 3 sits at 4 + 2 * 3 = 10.
      const auto slot = binary::slotOf(f.id);
      switch (f.kind) {
        case Field::F32: b.AddElement<float>(slot, static_cast<float>(f.value), 0.0f); break;
        case Field::I32: b.AddElement<int32_t>(slot, static_cast<int32_t>(f.value), 0); break;
        case Field::U16: b.AddElement<uint16_t>(slot, static_cast<uint16_t>(f.value), 0); break;
        case Field::BOOL: b.AddElement<uint8_t>(slot, static_cast<uint8_t>(f.value), 0); break;
        // AddOffset stores nothing for offset 0, so such a field ends up absent even with the
        // defaults forced.
        case Field::OFFSET: b.AddOffset(slot, flatbuffers::Offset<void>(f.offset)); break;
      }
    }
    return b.EndTable(start);
  }
  // Closes the builder: nothing more can be added afterwards, so each buffer needs a Builder of
  // its own. The bytes are copied out with their length, as they contain zeros and must outlive
  // the builder.
  std::string finish(Off root) {
    b.Finish(flatbuffers::Offset<void>(root));
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
  }

  flatbuffers::FlatBufferBuilder b;
};
using B = Builder;

// The parser lives only for this call, so the data returned must not depend on it. A buffer that
// is refused comes back as an empty pointer.
DataPtr readBinary(const std::string& buffer, float scale = 1.0f) {
  BinaryParser parser;
  return DataPtr(parser.parseDragonBonesData(buffer.data(), buffer.size(), scale));
}

DataPtr readXml(const std::string& xml, float scale = 1.0f) {
  XMLDataParser parser;
  return DataPtr(parser.parseDragonBonesData(xml.c_str(), xml.size(), scale));
}

// The same skeleton in both dialects, written so that the dialects'
// differences (frame rate, frame counts, degrees, bone frames relative to
// the setup pose, easing and colour defaults, inherit flags) cancel out.
const char* kTwinXml = R"(<dragonBones name="twin" frameRate="24"><armature name="hero">
  <bone name="root"><transform x="5" y="6" skX="90" scX="2"/></bone>
  <bone name="arm" parent="root"/>
  <skin name="base">
    <slot name="s" parent="arm" z="2" blendMode="add"><display name="img"><transform x="1" pX="3"/></display><display name="sub" type="armature"/></slot>
  </skin>
  <animation name="run" duration="5" loop="2" fadeInTime="0.1">
    <frame duration="2" event="sound_step"/><frame duration="2" event="p_fire" action="idle"/><frame event="streak_8_1-2-3"/>
    <timeline name="arm">
      <frame duration="2" tweenEasing="0.5"><transform x="3"/></frame>
      <frame duration="2"><transform x="5" scX="2"/></frame>
    </timeline>
    <timeline name="s">
      <frame duration="1"/><frame duration="1"/>
      <frame duration="2" displayIndex="-1" z="5"><colorTransform aM="50"/></frame>
    </timeline>
  </animation>
  <animation name="idle"><timeline name="root"><frame/></timeline></animation>
</armature></dragonBones>)";

// Builds the binary counterpart of kTwinXml by hand. Change one and the other must follow, or the
// comparison of their dumps fails. Values that the XML leaves to its defaults are written out here
// wherever the binary defaults differ.
std::string twinBinary() {
  B w;
  // The skew must already be in radians, since this dialect keeps it as stored, while the XML
  // gives 90 degrees.
  auto transform = [&](float x, float y, float skewX, float scaleX) {
    return w.table({B::f32(0, x), B::f32(1, y), B::f32(2, skewX), B::f32(4, scaleX)});
  };
  const Off root = w.table({B::off(0, w.str("root")), B::off(1, w.str("")), B::flag(3, true), B::flag(4, false),
                            B::off(5, transform(5, 6, 90 * ANGLE_TO_RADIAN, 2))});
  // The arm has no setup transform in either dialect. That makes its frames equal whether they are
  // read relative to the setup pose, as in the XML, or as absolute values, as here.
  const Off arm = w.table({B::off(0, w.str("arm")), B::off(1, w.str("root")), B::flag(3, true), B::flag(4, false)});
  const Off img = w.table({B::off(0, w.str("img")), B::i32(1, 0), B::off(2, transform(1, 0, 0, 1)),
                           B::off(3, w.table({B::f32(0, 3), B::f32(1, 0)}))});
  const Off sub = w.table({B::off(0, w.str("sub")), B::i32(1, 1)});
  const Off slot = w.table({B::off(0, w.str("s")), B::off(1, w.str("arm")), B::f32(2, 2.0f), B::i32(3, 0),
                            B::off(4, w.vec({img, sub})), B::off(5, w.str("add"))});
  const Off skin = w.table({B::off(0, w.str("base")), B::off(1, w.vec({slot}))});
  const Off own = w.vec({w.table({B::i32(0, 2), B::off(1, w.str("sound_step"))}),
                         w.table({B::i32(0, 2), B::off(1, w.str("p_fire")), B::off(2, w.str("idle"))}),
                         w.table({B::i32(0, 1), B::off(1, w.str("streak_8_1-2-3"))})});
  // Frames without easing say NO_TWEEN outright, because leaving the field out does not mean the
  // same in the two dialects.
  const Off armFrames = w.vec({w.table({B::i32(0, 2), B::f32(1, 0.5f), B::off(4, transform(3, 0, 0, 1))}),
                               w.table({B::i32(0, 2), B::f32(1, NO_TWEEN), B::off(4, transform(5, 0, 0, 2))})});
  // The lengths 1, 1 and 2 fill a frame count of 4, which takes five entries, one for each
  // position from 0 to 4. The expected dump is 0 0 1 1 1: the two equal frames share a number and
  // the third covers positions 2 to 4. The three colour zeros are stored because an absent
  // percentage would read as 100 here.
  const Off slotFrames = w.vec(
      {w.table({B::i32(0, 1), B::f32(1, NO_TWEEN), B::i32(2, 0)}), w.table({B::i32(0, 1), B::f32(1, NO_TWEEN), B::i32(2, 0)}),
       w.table({B::i32(0, 2), B::f32(1, NO_TWEEN), B::i32(2, -1), B::f32(3, 5.0f),
                B::off(7, w.table({B::u16(0, 50), B::u16(1, 0), B::u16(2, 0), B::u16(3, 0)}))})});
  const Off timelines = w.vec({w.table({B::off(0, w.str("arm")), B::off(3, armFrames)}),
                               w.table({B::off(0, w.str("s")), B::off(3, slotFrames)})});
  // Id 1 is the frame count itself, 4, where the XML says duration 5: that reader takes one off.
  // The time scale of 1 has to be written, since an absent one reads as 0.
  const Off run = w.table({B::off(0, w.str("run")), B::i32(1, 4), B::i32(2, 2), B::f32(3, 0.1f), B::f32(4, 1.0f),
                           B::off(7, own), B::off(8, timelines)});
  const Off idleTimeline =
      w.table({B::off(0, w.str("root")), B::off(3, w.vec({w.table({B::i32(0, 1), B::f32(1, NO_TWEEN)})}))});
  const Off idle = w.table({B::off(0, w.str("idle")), B::i32(1, 1), B::i32(2, 1), B::f32(4, 1.0f), B::off(7, w.vec({})),
                            B::off(8, w.vec({idleTimeline}))});
  const Off armature = w.table({B::off(0, w.str("hero")), B::off(1, w.vec({root, arm})), B::off(2, w.vec({skin})),
                                B::off(3, w.vec({run, idle}))});
  return w.finish(w.table({B::off(0, w.str("5.0")), B::off(1, w.str("twin")), B::off(2, w.vec({armature}))}));
}

TEST(BinaryReaderTest, OneSkeletonInBothDialectsReadsTheSame) {
  // The second pass at half scale shows that both readers apply the scale to the same values; at 1
  // a forgotten factor would go unnoticed.
  for (float scale : {1.0f, 0.5f}) {
    DataPtr fromXml = readXml(kTwinXml, scale);
    DataPtr fromBinary = readBinary(twinBinary(), scale);
    ASSERT_NE(fromXml, nullptr);
    ASSERT_NE(fromBinary, nullptr);
    // Comparing text rather than objects covers whatever the dump prints in one check, and a
    // failure shows both sides.
    const std::string dumped = dbtest::dump(*fromXml);
    EXPECT_EQ(dbtest::dump(*fromBinary), dumped) << "scale " << scale;
    // The reading is not trivially empty: the walks and rules all ran.
    EXPECT_NE(dumped.find("slots s entries 0 0 1 1 1 "), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("event 1:step"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("streak 8 1-2-3"), std::string::npos) << dumped;
  }
}

// A one-armature skeleton: bone "b", slot "s" (z 4) on it, the animations.
std::string skeletonWith(B& w, const std::vector<Off>& animations, Off boneTransform = 0) {
  // Offset 0 stands for no setup transform, as no finished table has it. The animations and the
  // transform must have been built with this same w, and the call finishes w, so it can be made
  // once per builder.
  const Off bone = boneTransform == 0 ? w.table({B::off(0, w.str("b")), B::off(1, w.str(""))})
                                      : w.table({B::off(0, w.str("b")), B::off(1, w.str("")), B::off(5, boneTransform)});
  // The draw order is a float in this dialect; 4.9 shows that it is cut to 4 and not rounded to 5.
  // The slot has no displays.
  const Off slot = w.table({B::off(0, w.str("s")), B::off(1, w.str("b")), B::f32(2, 4.9f), B::off(5, w.str(""))});
  const Off skin = w.table({B::off(0, w.str("")), B::off(1, w.vec({slot}))});
  const Off armature = w.table({B::off(0, w.str("a")), B::off(1, w.vec({bone})), B::off(2, w.vec({skin})),
                                B::off(3, w.vec(animations))});
  return w.finish(w.table({B::off(0, w.str("")), B::off(1, w.str("d")), B::off(2, w.vec({armature}))}));
}

TEST(BinaryReaderTest, TheDialectsOwnRules) {
  B w;
  // The order in which fields are added is free, because the vtable finds them by id. The x of 7
  // is to be told apart from the setup x of 100 given to the bone below.
  const Off skewed = w.table({B::f32(2, 1.5708f), B::f32(0, 7)});
  // Each frame carries one rule. Their display indices differ, so all four stay apart as entries 0
  // 1 2 3. The z values 0 and -2 both fall back to the slot's 4, and only the 3.7 replaces it.
  const Off slotFrames = w.vec({
      w.table({B::i32(0, 0), B::f32(3, 0.0f)}),                                     // length 0 counts as 1
      w.table({B::i32(0, 1), B::i32(2, 1), B::f32(3, 3.7f)}),                       // z 3.7 gives 3
      w.table({B::i32(0, 1), B::i32(2, 2), B::f32(3, -2.0f),                        // z -2: the slot's
               B::off(7, w.table({B::u16(0, 50)}))}),                                // alpha 50 alone
      w.table({B::i32(0, 1), B::i32(2, 3), B::off(7, w.table({B::u16(0, 100), B::u16(1, 100), B::u16(2, 100),
                                                                 B::u16(3, 100)}))}),  // all 100: shared
  });
  // The length of 0 is what matters: it must cancel the easing of 0.25 stored beside it.
  const Off boneFrames = w.vec({w.table({B::i32(0, 0), B::f32(1, 0.25f), B::off(4, skewed)})});
  const Off timelines = w.vec({w.table({B::off(0, w.str("s")), B::off(3, slotFrames)}),
                               w.table({B::off(0, w.str("b")), B::off(3, boneFrames)})});
  const Off thirty = w.table({B::off(0, w.str("thirty")), B::i32(1, 30), B::off(7, w.vec({})), B::off(8, timelines)});
  // Neither a frame count nor timelines are given, so everything checked for this animation
  // further down comes from the reader's defaults.
  const Off bare = w.table({B::off(0, w.str("bare")), B::off(7, w.vec({}))});
  DataPtr data = readBinary(skeletonWith(w, {thirty, bare}, w.table({B::f32(0, 100)})));
  ASSERT_NE(data, nullptr);
  // The buffer holds no frame rate at all, so 24 is the reader's own default, and the durations
  // below are counted with it.
  EXPECT_EQ(data->frameRate, 24u);
  const ArmatureData& arm = *data->getArmature("a");
  EXPECT_EQ(arm.frameRate, 24u);
  EXPECT_EQ(arm.getSlot("s")->zOrder, 4) << "draw order 4.9 towards zero";
  EXPECT_FALSE(arm.getBone("b")->inheritRotation) << "flags as stored (absent: false)";

  const AnimationData& t = *arm.getAnimation("thirty");
  EXPECT_EQ(t.frameCount, 30u) << "the stored number is the frame count itself";
  // 30 frames at 24 per second: 30 / 24 = 1.25.
  EXPECT_FLOAT_EQ(t.duration, 1.25f);
  EXPECT_FLOAT_EQ(t.scale, 0.0f) << "time scale as stored";
  const SlotTimelineData& slots = *t.getSlotTimeline("s");
  // One entry for each position from 0 to 30, the end included, hence 31 for a count of 30.
  EXPECT_EQ(slots.frames.size(), 31u);
  EXPECT_EQ(dbtest::entries(slots.frames).substr(0, 8), "0 1 2 3 ");
  EXPECT_FLOAT_EQ(slots.frames[0]->duration, 1.0f / 24) << "a length 0 slot frame lasts one frame";
  EXPECT_EQ(slots.frames[0]->zOrder, 4);
  EXPECT_EQ(slots.frames[1]->zOrder, 3);
  EXPECT_EQ(slots.frames[2]->zOrder, 4);
  const ColorTransform& alpha = *slots.frames[2]->color;
  // A frame gets a colour object of its own only when the colour changes something. Frames with no
  // colour, or with all four percentages at 100, point to the one shared default, so code must not
  // write through that pointer.
  EXPECT_NE(&alpha, SlotFrameData::DEFAULT_COLOR);
  EXPECT_FLOAT_EQ(alpha.alphaMultiplier, 0.5f);
  EXPECT_FLOAT_EQ(alpha.redMultiplier, 1.0f) << "absent percentages are 100";
  EXPECT_EQ(slots.frames[3]->color, SlotFrameData::DEFAULT_COLOR);
  EXPECT_EQ(slots.frames[0]->color, SlotFrameData::DEFAULT_COLOR);

  const BoneTimelineData& bones = *t.getBoneTimeline("b");
  // A timeline with a single frame keeps just one entry, however long the animation is; compare
  // the 31 entries of the slot's timeline above.
  ASSERT_EQ(bones.frames.size(), 1u);
  // The pose of the bone's first frame is found in the timeline's originTransform.
  EXPECT_FLOAT_EQ(bones.originTransform.skewX, 1.5708f) << "radians as stored";
  EXPECT_FLOAT_EQ(bones.originTransform.x, 7.0f) << "not relative to the bone's setup x of 100";
  EXPECT_FLOAT_EQ(bones.frames[0]->tweenEasing, NO_TWEEN) << "a frame of length 0 does not tween";

  const AnimationData& b = *arm.getAnimation("bare");
  // A missing count is raised to 1, so the animation lasts one frame, 1 / 24 of a second, and not
  // zero.
  EXPECT_EQ(b.frameCount, 1u);
  EXPECT_FLOAT_EQ(b.duration, 1.0f / 24);
  ASSERT_NE(b.getSlotTimeline("s"), nullptr) << "kept without timelines, with default ones";
  EXPECT_EQ(b.getSlotTimeline("s")->frames[0]->displayIndex, -1);
  EXPECT_EQ(b.getBoneTimeline("b")->frames.size(), 1u);
}

// Region a has a frame rectangle larger than itself, with a negative origin. Region b states a
// frame of width 0, which is how a texture goes without one: the table itself is required, and
// leaving it out makes the whole atlas fail.
std::string atlasBuffer() {
  B w;
  auto rect = [&](float x, float y, float width, float height) {
    return w.table({B::f32(0, x), B::f32(1, y), B::f32(2, width), B::f32(3, height)});
  };
  const Off a = w.table({B::off(0, w.str("a")), B::flag(1, true), B::off(2, rect(10, 20, 100, 50)),
                         B::off(3, rect(-2, -4, 104, 60))});
  const Off b = w.table({B::off(0, w.str("b")), B::off(2, rect(0, 0, 8, 8)), B::off(3, rect(0, 0, 0, 9))});
  return w.finish(w.table({B::off(0, w.str("ui")), B::off(1, w.str("ui.png")), B::off(2, w.vec({a, b}))}));
}

TEST(BinaryReaderTest, AtlasRegionsAreDividedByTheAtlasScale) {
  BinaryParser parser;
  const std::string buffer = atlasBuffer();
  VxTextureAtlasData* atlas = BaseObject::borrowObject<VxTextureAtlasData>();
  // The caller supplies the atlas and keeps it, and the parser only fills it. At scale 2 the
  // stored width 100 becomes 50, the y of 20 becomes 10 and the frame width 104 becomes 52. The
  // rotated region keeps its width and height in the stored order.
  ASSERT_TRUE(parser.parseTextureAtlasData(buffer.data(), buffer.size(), *atlas, 2.0f));
  EXPECT_EQ(atlas->name, "ui");
  EXPECT_EQ(atlas->imagePath, "ui.png");
  EXPECT_FLOAT_EQ(atlas->scale, 2.0f);
  const TextureData& a = *atlas->getTexture("a");
  EXPECT_TRUE(a.rotated);
  EXPECT_FLOAT_EQ(a.region.width, 50.0f);
  EXPECT_FLOAT_EQ(a.region.y, 10.0f);
  ASSERT_NE(a.frame, nullptr);
  EXPECT_FLOAT_EQ(a.frame->width, 52.0f);
  EXPECT_EQ(atlas->getTexture("b")->frame, nullptr) << "frame width 0: no frame rectangle";
  atlas->returnToPool();
}

TEST(BinaryReaderTest, BuffersThatFailVerificationGiveNullAndALogLine) {
  std::vector<std::string> logged;
  // The sink refers to the local vector, so it has to be taken out again before the test returns.
  // The checks in this test are all EXPECT, which carry on after a failure and so reach that
  // reset.
  vx::setLogSink([&](const std::string& line) { logged.push_back(line); });
  BinaryParser parser;
  EXPECT_EQ(parser.parseDragonBonesData(nullptr, 0, 1.0f), nullptr);

  // Every truncation of a good buffer points outside what is left.
  const std::string good = twinBinary();
  // Starts with the empty buffer and stops short of the full length. Steps of 7 cut at different
  // alignments without trying every byte. Clearing the lines first makes the count of one apply to
  // this length alone.
  for (size_t length = 0; length < good.size(); length += 7) {
    logged.clear();
    EXPECT_EQ(readBinary(good.substr(0, length)), nullptr) << length;
    EXPECT_EQ(logged.size(), 1u) << length;
  }
  // A root offset past the end.
  std::string badRoot = good;
  // The buffer opens with the root offset, four bytes with the lowest first. Filling the low two
  // makes it at least 65535, well past the end of this small buffer.
  badRoot[0] = '\xff';
  badRoot[1] = '\xff';
  EXPECT_EQ(readBinary(badRoot), nullptr);
  // A document of the other dialect.
  EXPECT_EQ(readBinary(kTwinXml), nullptr);

  // Required fields left out: an armature without name, a timeline
  // without frames, a texture without its frame rectangle.
  {
    B w;
    // Only the bones are given, as an empty vector; the name, id 0, is what is missing.
    const Off armature = w.table({B::off(1, w.vec({}))});
    EXPECT_EQ(readBinary(w.finish(w.table({B::off(0, w.str("")), B::off(1, w.str("d")), B::off(2, w.vec({armature}))}))),
              nullptr);
  }
  {
    B w;
    // The timeline names an existing bone but has no id 3, so the missing frames are the only
    // thing wrong with it.
    const Off timeline = w.table({B::off(0, w.str("b"))});
    const Off anim = w.table({B::off(0, w.str("x")), B::off(7, w.vec({})), B::off(8, w.vec({timeline}))});
    EXPECT_EQ(readBinary(skeletonWith(w, {anim})), nullptr);
  }
  {
    B w;
    // The region is there with width 1, but id 3 is not.
    const Off texture = w.table({B::off(0, w.str("t")), B::off(2, w.table({B::f32(2, 1)}))});
    const std::string buffer = w.finish(w.table({B::off(0, w.str("ui")), B::off(1, w.str("ui.png")),
                                                 B::off(2, w.vec({texture}))}));
    VxTextureAtlasData* atlas = BaseObject::borrowObject<VxTextureAtlasData>();
    EXPECT_FALSE(parser.parseTextureAtlasData(buffer.data(), buffer.size(), *atlas, 1.0f));
    atlas->returnToPool();
  }
  // Reading the good buffer last, without a log line, shows that the refusals came from the damage
  // and left nothing behind.
  logged.clear();
  EXPECT_NE(readBinary(good), nullptr) << "the untouched buffer still reads";
  EXPECT_TRUE(logged.empty());
  vx::setLogSink(nullptr);
}

}  // namespace

// A frame count is a claim of the file: a few hundred bytes can claim a
// timeline of billions of entries. Past the budget of one file the
// timeline stays empty (the default one of a single frame takes its place).
TEST(BinaryReaderTest, FrameCountsPastTheFilesBudgetLeaveTheirTimelinesEmpty) {
  std::vector<std::string> logged;
  vx::setLogSink([&](const std::string& line) { logged.push_back(line); });
  // The xml flag chooses the reader for the bytes, so the same checks run on both dialects.
  struct Case {
    const char* name;
    std::string bytes;
    bool xml;
  };
  // Two frames in each list are needed: a timeline of one frame keeps a single entry and would
  // claim nothing from the budget, whatever the duration says.
  const std::string xmlRig = "<dragonBones name=\"d\"><armature name=\"a\"><bone name=\"b\"/><skin name=\"\"><slot "
                             "name=\"s\" parent=\"b\"/></skin><animation name=\"run\" duration=\"2147483647\"><frame/>"
                             "<frame/><timeline name=\"b\"><frame/><frame/></timeline><timeline name=\"s\"><frame/>"
                             "<frame displayIndex=\"1\"/></timeline></animation></armature></dragonBones>";
  B w;
  // Both timelines refer to this one vector, which FlatBuffers allows: an offset may be used from
  // several tables.
  const Off two = w.vec({w.table({B::i32(0, 1)}), w.table({B::i32(0, 1), B::i32(2, 1)})});
  const Off timelines = w.vec({w.table({B::off(0, w.str("b")), B::off(3, two)}),
                               w.table({B::off(0, w.str("s")), B::off(3, two)})});
  const Off run = w.table({B::off(0, w.str("run")), B::i32(1, 2147483647),
                           B::off(7, w.vec({w.table({B::i32(0, 1)}), w.table({B::i32(0, 1)})})), B::off(8, timelines)});
  const Case cases[] = {{"xml", xmlRig, true}, {"binary", skeletonWith(w, {run}), false}};
  for (const Case& c : cases) {
    // Three lists of this file go past the budget, the animation's own and those of b and s, yet
    // just one line may be logged. The count must start from nothing for each file.
    logged.clear();
    DataPtr data = c.xml ? readXml(c.bytes) : readBinary(c.bytes);
    ASSERT_NE(data, nullptr) << c.name;
    const AnimationData& anim = *data->getArmature("a")->getAnimation("run");
    // The XML reader takes one off the duration, 2147483647 - 1, and the binary reader keeps the
    // count as stored. The claimed count survives even though no entries were made for it, so code
    // must not take frameCount as the size of the lists.
    EXPECT_EQ(anim.frameCount, c.xml ? 2147483646u : 2147483647u) << c.name;
    EXPECT_TRUE(anim.frames.empty()) << c.name;
    EXPECT_EQ(anim.getBoneTimeline("b")->frames.size(), 1u) << c.name;
    EXPECT_EQ(anim.getSlotTimeline("s")->frames.size(), 1u) << c.name;
    ASSERT_EQ(logged.size(), 1u) << c.name << ": one line per file";
    EXPECT_NE(logged[0].find("reader.skeleton.maxFrameEntries"), std::string::npos) << logged[0];
  }
  // The budget is per file and counts every timeline: 3 timelines of 11 fit 33.
  const std::string ten = "<dragonBones name=\"d\"><armature name=\"a\"><bone name=\"b\"/><skin name=\"\"><slot "
                          "name=\"s\" parent=\"b\"/></skin><animation name=\"run\" duration=\"11\"><frame/><frame/>"
                          "<timeline name=\"b\"><frame/><frame/></timeline><timeline name=\"s\"><frame/>"
                          "<frame displayIndex=\"1\"/></timeline></animation></armature></dragonBones>";
  // The limit is shared by the whole process, so the old value is kept and put back for the tests
  // that follow.
  const int64_t kept = vx::readerLimit(vx::ReaderLimit::SkeletonMaxFrameEntries);
  // Duration 11 gives a count of 10 and so 11 entries for each of the three lists. With 33 they
  // just fit. With 32 the animation and the bone use 22, and the 10 left are too few for the
  // slot's 11, which falls back to a single entry.
  for (int64_t limit : {33, 32}) {
    vx::setReaderLimit(vx::ReaderLimit::SkeletonMaxFrameEntries, limit);
    // The second read must give the same result as the first. If the use were carried over from
    // one file to the next, the repeat would find the budget spent.
    for (int again = 0; again < 2; ++again) {
      DataPtr data = readXml(ten);
      ASSERT_NE(data, nullptr);
      const AnimationData& anim = *data->getArmature("a")->getAnimation("run");
      EXPECT_EQ(anim.frames.size(), 11u) << limit;
      EXPECT_EQ(anim.getBoneTimeline("b")->frames.size(), 11u) << limit;
      EXPECT_EQ(anim.getSlotTimeline("s")->frames.size(), limit == 33 ? 11u : 1u) << limit;
    }
  }
  vx::setReaderLimit(vx::ReaderLimit::SkeletonMaxFrameEntries, kept);
  vx::setLogSink(nullptr);
}

// Durations at the ends of int: no overflow on the way to a frame count.
TEST(XmlReaderTest, DurationsAtTheEndsOfIntSaturate) {
  // Taking one off the lowest int, or adding one to the highest, would overflow, and the last
  // value does not fit an int at all. Each is tried as the animation's duration and as the
  // frame's.
  for (const char* duration : {"-2147483648", "2147483647", "-1", "99999999999"}) {
    const std::string xml = std::string("<dragonBones><armature name=\"a\"><bone name=\"b\"/><animation name=\"run\" "
                                        "duration=\"") + duration + "\"><timeline name=\"b\"><frame duration=\"" +
                            duration + "\"/></timeline></animation></armature></dragonBones>";
    DataPtr data = readXml(xml);
    ASSERT_NE(data, nullptr) << duration;
    const AnimationData* anim = data->getArmature("a")->getAnimation("run");
    ASSERT_NE(anim, nullptr) << duration;
    // The exact count is left open; what has to hold is that it never drops below 1, not even for
    // negative durations.
    EXPECT_GE(anim->frameCount, 1u) << duration;
  }
}

namespace {

// Skeletons of up to 24 armatures whose slots show one another as child
// armatures, as a package's file may name them: themselves, in circles,
// nested deep and many times over, beside images and names of no armature.
// The same drawn graph in both dialects.
struct ArmatureGraph {
  // By armature, by slot ("s", "t"): the displays, an armature's index or
  // -1 for an image ("img"); the index past the last names no armature.
  std::vector<std::vector<std::vector<int>>> displays;
};

// Draws 1 to 24 armatures with two slots each and 0 to 4 displays per slot. It uses plain
// remainders because the numbers of mt19937 are fixed by the standard while those of the library's
// distributions are not, so a seed gives the same graph everywhere.
ArmatureGraph drawGraph(std::mt19937& rng) {
  ArmatureGraph g;
  const int armatures = 1 + static_cast<int>(rng() % 24);
  g.displays.resize(armatures);
  for (auto& slots : g.displays) {
    slots.resize(2);
    for (auto& list : slots) {
      const int n = static_cast<int>(rng() % 5);
      // About one display in four is an image. The others draw from 0 up to and including the
      // number of armatures: with 3 armatures, 0 to 2 name real ones and a3 names none. An
      // armature may draw its own index, which makes a direct circle.
      for (int i = 0; i < n; ++i) list.push_back(rng() % 4 == 0 ? -1 : static_cast<int>(rng() % (armatures + 1)));
    }
  }
  return g;
}

// Used for the armatures and for the displays that show them, so the two match by name alone.
std::string graphName(int index) { return index < 0 ? "img" : "a" + std::to_string(index); }

std::string graphXml(const ArmatureGraph& g) {
  std::string xml = "<dragonBones name=\"g\">";
  for (size_t a = 0; a < g.displays.size(); ++a) {
    xml += "<armature name=\"" + graphName(static_cast<int>(a)) + "\"><bone name=\"b\"/><skin name=\"\">";
    for (size_t s = 0; s < g.displays[a].size(); ++s) {
      // Indexing the literal gives s for the first slot and t for the second. It holds two names,
      // matching the two slots that drawGraph makes; a third slot would need a longer literal.
      xml += std::string("<slot name=\"") + "st"[s] + "\" parent=\"b\">";
      for (int d : g.displays[a][s]) {
        xml += "<display name=\"" + graphName(d) + "\"" + (d < 0 ? "" : " type=\"armature\"") + "/>";
      }
      xml += "</slot>";
    }
    xml += "</skin><animation name=\"idle\" duration=\"2\"><frame duration=\"2\"/></animation></armature>";
  }
  return xml + "</dragonBones>";
}

// Writes the graph from the inside out, displays, slots, skin and then armature, because each
// table needs the finished offsets of its parts. Names and display order follow graphXml.
std::string graphBinary(const ArmatureGraph& g) {
  B w;
  std::vector<Off> armatures;
  for (size_t a = 0; a < g.displays.size(); ++a) {
    std::vector<Off> slots;
    for (size_t s = 0; s < g.displays[a].size(); ++s) {
      std::vector<Off> displays;
      // The number in id 1 does the work of the XML's type attribute: 0 for an image, 1 for an
      // armature.
      for (int d : g.displays[a][s]) displays.push_back(w.table({B::off(0, w.str(graphName(d))), B::i32(1, d < 0 ? 0 : 1)}));
      slots.push_back(w.table({B::off(0, w.str(std::string(1, "st"[s]))), B::off(1, w.str("b")),
                               B::off(4, w.vec(displays)), B::off(5, w.str(""))}));
    }
    const Off bone = w.table({B::off(0, w.str("b")), B::off(1, w.str(""))});
    const Off skin = w.table({B::off(0, w.str("")), B::off(1, w.vec(slots))});
    const Off idle = w.table({B::off(0, w.str("idle")), B::i32(1, 2), B::off(7, w.vec({w.table({B::i32(0, 2)})}))});
    armatures.push_back(w.table({B::off(0, w.str(graphName(static_cast<int>(a)))), B::off(1, w.vec({bone})),
                                 B::off(2, w.vec({skin})), B::off(3, w.vec({idle}))}));
  }
  return w.finish(w.table({B::off(0, w.str("")), B::off(1, w.str("g")), B::off(2, w.vec(armatures))}));
}

}  // namespace

// Seeded mutations of skeletons and atlases in both dialects, the hostile
// frame counts and armatures that show one another among them; the rings
// of the frames read are walked and every armature read is built, with its
// child armatures, and played.
TEST(BinaryReaderTest, FuzzedSkeletonsAndAtlasesGiveDataOrNullAndNoFault) {
  // The engine and the skeleton library each have a log sink of their own. Both are silenced, as
  // damaged input would otherwise flood the output, and both are restored at the end.
  vx::setLogSink([](const std::string&) {});
  dragonBones::setLogSink([](const std::string&) {});
  B w;
  const Off two = w.vec({w.table({B::i32(0, 1)}), w.table({B::i32(0, 1), B::i32(2, 1)})});
  const Off huge = w.table({B::off(0, w.str("run")), B::i32(1, 2147483647),
                            B::off(7, w.vec({w.table({B::i32(0, 1)}), w.table({B::i32(0, 1)})})),
                            B::off(8, w.vec({w.table({B::off(0, w.str("b")), B::off(3, two)})}))});
  const std::string hugeBinary = skeletonWith(w, {huge});
  // Starting points for the mutations: the sound twin, a skeleton with frame rate and durations at
  // the ends of int, and an atlas. The value 1e39 is beyond the largest float, about 3.4e38, so it
  // tries the conversion too.
  std::vector<zelktest::Bytes> xml = {
      zelktest::bytesOf(kTwinXml),
      zelktest::bytesOf(R"(<dragonBones frameRate="-2147483648"><armature name="a"><bone name="b"/><animation
        name="run" duration="-2147483648"><frame duration="2147483647"/><frame/><timeline name="b"><frame
        duration="-2147483648" tweenEasing="1e39"/><frame/></timeline></animation></armature></dragonBones>)"),
      zelktest::bytesOf(R"(<TextureAtlas name="ui" imagePath="ui.png"><SubTexture name="a" x="1e39" width="-5"
        frameWidth="3" frameHeight="1e39"/></TextureAtlas>)")};
  std::vector<zelktest::Bytes> binary = {zelktest::bytesOf(twinBinary()), zelktest::bytesOf(hugeBinary),
                                         zelktest::bytesOf(atlasBuffer())};
  // Twelve graphs join both lists, each written in the two dialects from the same draw.
  std::mt19937 draw(zelktest::fuzzSeed(20260106));
  for (int i = 0; i < 12; ++i) {
    const ArmatureGraph graph = drawGraph(draw);
    xml.push_back(zelktest::bytesOf(graphXml(graph)));
    binary.push_back(zelktest::bytesOf(graphBinary(graph)));
  }
  // Uses whatever was read the way a game would, since a parse can return and still leave bad
  // links behind. Null is a proper answer for damaged input and ends the walk at once.
  auto walk = [](DragonBonesData* data) {
    if (data == nullptr) return;
    for (const auto& armature : data->armatures) {
      for (const auto& animation : armature.second->animations) {
        for (const AnimationFrameData* f : animation.second->frames) {
          // Reading position through next touches the neighbouring frame, so a link to a frame no
          // longer there can show up under a memory checker.
          if (f != nullptr && f->next != nullptr) (void)f->next->position;
        }
      }
    }
    // A few of the armatures are built (each with up to the factory's bound
    // of children): every one of a large graph would only cost time.
    dbtest::TestFactory factory;
    factory.addDragonBonesData(data, "fuzz");
    int builds = 0;
    for (const auto& armature : data->armatures) {
      // Counts attempts and not successes: the first three armatures of the container are tried,
      // even when one of them cannot be built.
      if (++builds > 3) break;
      if (Armature* built = factory.buildArmature(armature.first, "fuzz")) {
        built->advanceTime(0.25f);
        // The built armature is disposed of before the factory lets go of the data it was built
        // from; keep this order.
        built->dispose();
      }
    }
    factory.removeDragonBonesData("fuzz");
  };
  const int64_t kept = vx::readerLimit(vx::ReaderLimit::SkeletonMaxFrameEntries);
  // Caps each file at 65536 entries. Inputs with huge frame counts could otherwise use up the
  // normal budget again and again and make the run slow and heavy on memory.
  vx::setReaderLimit(vx::ReaderLimit::SkeletonMaxFrameEntries, 1 << 16);
  for (const bool isXml : {true, false}) {
    zelktest::fuzzCorpus(isXml ? "skeleton xml" : "skeleton binary", isXml ? 20260104 : 20260105, 1500,
                         isXml ? xml : binary, [&](const zelktest::Bytes& input) {
      const char* bytes = reinterpret_cast<const char*>(input.data());
      XMLDataParser xmlParser;
      BinaryParser binaryParser;
      // The two parsers have different types, so one side is cast to the common base to give the
      // conditional a single type.
      DataParser& parser = isXml ? static_cast<DataParser&>(xmlParser) : binaryParser;
      // Every input goes through both parse calls, so skeletons are also read as atlases and
      // atlases as skeletons, which must end in a refusal or in usable data.
      walk(parser.parseDragonBonesData(bytes, input.size(), 1.0f));
      VxTextureAtlasData* atlas = BaseObject::borrowObject<VxTextureAtlasData>();
      // The result is ignored on purpose of the check: whether the parse succeeds or stops
      // halfway, the atlas must be fit to go back to the pool.
      parser.parseTextureAtlasData(bytes, input.size(), *atlas, 0.5f);
      atlas->returnToPool();
    });
  }
  vx::setReaderLimit(vx::ReaderLimit::SkeletonMaxFrameEntries, kept);
  dragonBones::setLogSink(nullptr);
  vx::setLogSink(nullptr);
}
