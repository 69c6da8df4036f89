// Reading one 200-bone skeleton (100 slots with two displays each, three
// 25-frame animations animating every bone and slot) from its XML text and
// from the same skeleton as a binary buffer, each into pooled data that is
// returned after every read. Baselines in the same binary: tinyxml2 parsing
// the text alone (no data built) and the FlatBuffers verifier alone.
// Goals: the binary read at most a third of the XML read (the dialect's
// reason to exist); each reader at most 3x its baseline.
#include <benchmark/benchmark.h>

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "app/custom/dragonbones/binary_parser.h"
#include "app/custom/dragonbones/xml_data_parser.h"

namespace {

using dragonBones::binary::slotOf;
using Off = flatbuffers::uoffset_t;

// Both writers take their sizes from these constants, so the text and the buffer grow together.
// The read benchmarks also check the bone count against kBones.
constexpr int kBones = 200;
constexpr int kSlots = 100;
constexpr int kAnimations = 3;
constexpr int kFrames = 25;  // frame count 24 in the binary form, duration 25 in the XML one
// The three keys add up to 24, which is kFrames - 1 and also the sum of the two 12-frame event
// frames. The loops over k use a literal 3, so a key added here has to be added there too.
const int kKeyLengths[] = {8, 8, 8};

std::string boneName(int i) { return "bone" + std::to_string(i); }
std::string slotName(int i) { return "slot" + std::to_string(i); }

// Builds the text form by plain concatenation. skeletonBinary has to describe the same bones,
// slots and keys in the same order, or the two read times no longer compare like with like; change
// both together.
std::string skeletonXml() {
  std::string x = "<dragonBones name=\"big\" frameRate=\"24\"><armature name=\"hero\">";
  for (int i = 0; i < kBones; ++i) {
    // Bones form a binary tree: bone 5 hangs from bone 2, and bone 199 sits seven levels below
    // bone 0. A parent's index is lower than its child's, so a parent is written before its
    // children. Bone 0 gets no parent attribute.
    x += "<bone name=\"" + boneName(i) + "\"" + (i > 0 ? " parent=\"" + boneName((i - 1) / 2) + "\"" : "") +
         "><transform x=\"" + std::to_string(i % 7) + "\" y=\"1.5\" skX=\"10\" skY=\"10\"/></bone>";
  }
  x += "<skin name=\"\">";
  for (int i = 0; i < kSlots; ++i) {
    // Slot i sits on the bone of the same number, so bones 100 to 199 carry no slot. The second
    // display has a name and no transform.
    x += "<slot name=\"" + slotName(i) + "\" parent=\"" + boneName(i) + "\" z=\"" + std::to_string(i) +
         "\"><display name=\"tex" + std::to_string(i) + "\"><transform x=\"1\" pX=\"2\" pY=\"3\"/></display>"
         "<display name=\"alt" + std::to_string(i) + "\"/></slot>";
  }
  x += "</skin>";
  for (int a = 0; a < kAnimations; ++a) {
    x += "<animation name=\"anim" + std::to_string(a) + "\" duration=\"" + std::to_string(kFrames) + "\" loop=\"0\">";
    x += "<frame duration=\"12\" event=\"sound_step\"/><frame duration=\"12\" event=\"hit\"/>";
    // One animation gets 300 timelines: 100 for the slots, 100 for the bones that share their
    // numbers, and 100 for the remaining bones. With three keys each that is 900 frames, or 2,700
    // over the three animations.
    for (int i = 0; i < kBones; ++i) {
      x += "<timeline name=\"" + (i < kSlots ? slotName(i) : boneName(i)) + "\">";
      for (int k = 0; k < 3; ++k) {
        // The display index runs 0, 1, 0 over the three keys, so a slot's timeline switches
        // between its two displays.
        x += "<frame duration=\"" + std::to_string(kKeyLengths[k]) + "\" tweenEasing=\"0\" displayIndex=\"" +
             std::to_string(k % 2) + "\"><transform x=\"" + std::to_string(k) + "\" skX=\"" + std::to_string(k * 5) +
             "\"/></frame>";
      }
      x += "</timeline>";
      if (i < kSlots) {  // the bone of the same number too
        x += "<timeline name=\"" + boneName(i) + "\">";
        for (int k = 0; k < 3; ++k) {
          x += "<frame duration=\"" + std::to_string(kKeyLengths[k]) + "\" tweenEasing=\"0\"><transform y=\"" +
               std::to_string(k) + "\"/></frame>";
        }
        x += "</timeline>";
      }
    }
    x += "</animation>";
  }
  return x + "</armature></dragonBones>";
}

// A thin layer over FlatBufferBuilder that passes raw offsets around, so tables can be written by
// field number without generated builder classes. FlatBuffers allows one open table at a time:
// strings, vectors and child tables must be finished before start() is called for the table that
// refers to them.
class Builder {
 public:
  // Without this, FlatBuffers leaves out a scalar equal to its default. Zeros such as the x of
  // bone 0 would vanish from the buffer, leaving it smaller and with fewer fields to read.
  Builder() { b.ForceDefaults(true); }
  Off str(const std::string& s) { return b.CreateString(s).o; }
  // The raw offsets are wrapped again because CreateVector stores Offset values as references
  // relative to their place in the buffer, whereas plain integers would be copied as numbers.
  Off vec(const std::vector<Off>& items) {
    std::vector<flatbuffers::Offset<void>> offsets(items.begin(), items.end());
    return b.CreateVector(offsets).o;
  }
  Off start() { return b.StartTable(); }
  Off end(Off start) { return b.EndTable(start); }
  void f32(int id, float v) { b.AddElement<float>(slotOf(id), v, 0.0f); }
  void i32(int id, int v) { b.AddElement<int32_t>(slotOf(id), v, 0); }
  void u8(int id, bool v) { b.AddElement<uint8_t>(slotOf(id), v ? 1 : 0, 0); }
  void off(int id, Off o) { b.AddOffset(slotOf(id), flatbuffers::Offset<void>(o)); }
  // Returns a copy of the bytes, since the builder's own memory goes away with the Builder.
  std::string finish(Off root) {
    b.Finish(flatbuffers::Offset<void>(root));
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
  }
  flatbuffers::FlatBufferBuilder b;
};

// Writes the tables from the leaves up, because a FlatBuffers table can only refer to what is
// already in the buffer: names and transforms first, then bones, slots and timelines, and the root
// last.
std::string skeletonBinary() {
  Builder w;
  // One skew value fills both skew fields, and the scale is written out as 1. Angles go in as
  // radians here, while the text form holds degrees, so callers convert: the 10 of a bone's skX
  // becomes 10 * ANGLE_TO_RADIAN.
  auto transform = [&](float x, float y, float skew) {
    const Off t = w.start();
    w.f32(0, x);
    w.f32(1, y);
    w.f32(2, skew);
    w.f32(3, skew);
    w.f32(4, 1);
    w.f32(5, 1);
    return w.end(t);
  };
  std::vector<Off> bones;
  for (int i = 0; i < kBones; ++i) {
    const Off name = w.str(boneName(i));
    const Off parent = w.str(i > 0 ? boneName((i - 1) / 2) : "");
    const Off t = transform(static_cast<float>(i % 7), 1.5f, 10 * dragonBones::ANGLE_TO_RADIAN);
    const Off bone = w.start();
    w.off(0, name);
    w.off(1, parent);
    w.u8(3, true);
    w.off(5, t);
    bones.push_back(w.end(bone));
  }
  std::vector<Off> slots;
  for (int i = 0; i < kSlots; ++i) {
    const Off tex = w.str("tex" + std::to_string(i));
    const Off t = transform(1, 0, 0);
    const Off pivot = w.start();
    w.f32(0, 2);
    w.f32(1, 3);
    const Off p = w.end(pivot);
    const Off d0s = w.start();
    w.off(0, tex);
    w.off(2, t);
    w.off(3, p);
    const Off d0 = w.end(d0s);
    const Off alt = w.str("alt" + std::to_string(i));
    // Only the name is set, matching the bare second display of the text; the transform and pivot
    // fields stay absent.
    const Off d1s = w.start();
    w.off(0, alt);
    const Off d1 = w.end(d1s);
    const Off displays = w.vec({d0, d1});
    const Off name = w.str(slotName(i));
    const Off parent = w.str(boneName(i));
    const Off blend = w.str("");
    const Off slot = w.start();
    w.off(0, name);
    w.off(1, parent);
    w.f32(2, static_cast<float>(i));
    w.off(4, displays);
    w.off(5, blend);
    slots.push_back(w.end(slot));
  }
  const Off slotVector = w.vec(slots);
  const Off skinName = w.str("");
  const Off skin = w.start();
  w.off(0, skinName);
  w.off(1, slotVector);
  const Off skinTable = w.end(skin);
  std::vector<Off> animations;
  for (int a = 0; a < kAnimations; ++a) {
    std::vector<Off> own;
    for (const char* event : {"sound_step", "hit"}) {
      const Off text = w.str(event);
      const Off f = w.start();
      w.i32(0, 12);
      w.off(1, text);
      own.push_back(w.end(f));
    }
    const Off ownVector = w.vec(own);
    std::vector<Off> timelines;
    for (int i = 0; i < kBones; ++i) {
      // Appends one finished timeline to the list of the current animation. Slot keys turn and
      // alternate displays, with the last key (k = 2) at 10 degrees, while the bone keys made with
      // slotFrames false only move along y, from 0 to 2.
      auto timeline = [&](const std::string& name, bool slotFrames) {
        std::vector<Off> frames;
        for (int k = 0; k < 3; ++k) {
          const Off t = slotFrames ? transform(static_cast<float>(k), 0, k * 5 * dragonBones::ANGLE_TO_RADIAN)
                                   : transform(0, static_cast<float>(k), 0);
          const Off f = w.start();
          w.i32(0, kKeyLengths[k]);
          w.f32(1, 0.0f);
          w.i32(2, slotFrames ? k % 2 : 0);
          w.off(4, t);
          frames.push_back(w.end(f));
        }
        const Off frameVector = w.vec(frames);
        const Off nameOff = w.str(name);
        const Off tl = w.start();
        w.off(0, nameOff);
        w.off(3, frameVector);
        timelines.push_back(w.end(tl));
      };
      // Same order as the text: the slot's timeline first, then that of the bone with the same
      // number. From i = 100 on there is only the bone's, and it takes the slot-style keys, as it
      // does in the text.
      timeline(i < kSlots ? slotName(i) : boneName(i), true);
      if (i < kSlots) timeline(boneName(i), false);
    }
    const Off timelineVector = w.vec(timelines);
    const Off name = w.str("anim" + std::to_string(a));
    const Off anim = w.start();
    w.off(0, name);
    // Stores 24 where the text says 25.
    w.i32(1, kFrames - 1);
    w.f32(4, 1.0f);
    w.off(7, ownVector);
    w.off(8, timelineVector);
    animations.push_back(w.end(anim));
  }
  const Off boneVector = w.vec(bones);
  // The braces make a list of one element, the skin's offset, not a list of that length.
  const Off skinVector = w.vec({skinTable});
  const Off animationVector = w.vec(animations);
  const Off armatureName = w.str("hero");
  const Off armature = w.start();
  w.off(0, armatureName);
  w.off(1, boneVector);
  w.off(2, skinVector);
  w.off(3, animationVector);
  const Off armatureTable = w.end(armature);
  const Off armatures = w.vec({armatureTable});
  const Off version = w.str("5.0");
  const Off dataName = w.str("big");
  const Off root = w.start();
  w.off(0, version);
  w.off(1, dataName);
  w.off(2, armatures);
  return w.finish(w.end(root));
}

// Built once, on the first call, and kept until the program ends. The benchmarks fetch it before
// their loops, so building the input is never timed.
const std::string& xmlText() {
  static const std::string text = skeletonXml();
  return text;
}
const std::string& binaryBuffer() {
  static const std::string buffer = skeletonBinary();
  return buffer;
}

// The time column is the time of one read in microseconds.
void report(benchmark::State& state, size_t bytes) { state.counters["input_bytes"] = static_cast<double>(bytes); }

void BM_ReadXml(benchmark::State& state) {
  // The parser is created once, outside the loop, so its construction is not part of the time per
  // read.
  dragonBones::XMLDataParser parser;
  const std::string& text = xmlText();
  for (auto _ : state) {
    dragonBones::DragonBonesData* data = parser.parseDragonBonesData(text.c_str(), text.size(), 1.0f);
    // An armature that lacks some of the 200 bones marks the run as failed, so a reader that drops
    // data cannot report a good time.
    if (data == nullptr || data->getArmature("hero")->bones.size() != kBones) state.SkipWithError("bad read");
    // Part of the timed loop, so the figure covers handing the objects back as well as reading
    // them.
    data->returnToPool();
  }
  report(state, text.size());
}

void BM_ReadBinary(benchmark::State& state) {
  dragonBones::BinaryParser parser;
  const std::string& buffer = binaryBuffer();
  for (auto _ : state) {
    dragonBones::DragonBonesData* data = parser.parseDragonBonesData(buffer.data(), buffer.size(), 1.0f);
    if (data == nullptr || data->getArmature("hero")->bones.size() != kBones) state.SkipWithError("bad read");
    data->returnToPool();
  }
  report(state, buffer.size());
}

void BM_BaselineTinyxml2Parse(benchmark::State& state) {
  const std::string& text = xmlText();
  for (auto _ : state) {
    // A new document for each pass: the time includes allocating the nodes and freeing them again.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(doc.FirstChildElement());
  }
  report(state, text.size());
}

void BM_BaselineFlatbuffersVerify(benchmark::State& state) {
  const std::string& buffer = binaryBuffer();
  for (auto _ : state) {
    // A verifier counts the tables it has visited against a limit, so each pass starts with a
    // fresh one. The nullptr below skips the file identifier check, as finish() writes no
    // identifier.
    flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
    benchmark::DoNotOptimize(verifier.VerifyBuffer<dragonBones::binary::DragonBonesOption>(nullptr));
  }
  report(state, buffer.size());
}

// No ratio is computed here: the goals are judged by comparing the times of these four rows.
BENCHMARK(BM_ReadXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineTinyxml2Parse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineFlatbuffersVerify)->Unit(benchmark::kMicrosecond);

}  // namespace
