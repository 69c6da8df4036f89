// Test support: the engine side of the runtime stand-in, headless - a
// factory whose armatures report to one recording display and whose slots
// count what the runtime asks of them. Images all show one "engine
// display"; armature displays become child armatures, as the engine's
// factory builds them.
#pragma once

#include <string>
#include <vector>

#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/base_factory.h"
#include "platform/dragonbones/event_object.h"
#include "platform/dragonbones/slot.h"

namespace dbtest {

using dragonBones::Animation;
using dragonBones::Armature;
using dragonBones::BaseFactory;
using dragonBones::BaseObject;
using dragonBones::BuildArmaturePackage;
using dragonBones::DisplayData;
using dragonBones::EventObject;
using dragonBones::IArmatureDisplay;
using dragonBones::kTypeIndexMask;
using dragonBones::Slot;
using dragonBones::SlotDisplayDataSet;
using dragonBones::TextureAtlasData;
using dragonBones::TextureData;

class TestTexture final : public TextureData {
  DRAGONBONES_BIND_CLASS_TYPE(TestTexture)
 public:
  TestTexture() { _onClear(); }
};

class TestAtlas final : public TextureAtlasData {
  DRAGONBONES_BIND_CLASS_TYPE(TestAtlas)
 public:
  TestAtlas() { _onClear(); }
  TextureData* generateTexture() const override { return BaseObject::borrowObject<TestTexture>(); }
};

// Counts what the runtime asks of the engine side.
class TestSlot final : public Slot {
  DRAGONBONES_BIND_CLASS_TYPE(TestSlot)
 public:
  TestSlot() { _onClear(); }
  int frames = 0;
  int disposed = 0;
  void _initDisplay(void*) override {}
  void _disposeDisplay(void*) override { ++disposed; }
  void _onUpdateDisplay() override {}
  void _addDisplay() override {}
  void _replaceDisplay(void*, bool) override {}
  void _removeDisplay() override {}
  void _updateZOrder() override {}
  void _updateVisible() override {}
  void _updateBlendMode() override {}
  void _updateColor() override {}
  void _updateFrame() override { ++frames; }
  void _updateTransform() override {}

 protected:
  void _onClear() override {
    Slot::_onClear();
    frames = 0;
  }
};

class TestDisplay final : public IArmatureDisplay {
 public:
  std::vector<std::string> events;
  Armature* armature = nullptr;
  bool cleared = false;
  void _onClear() override { cleared = true; }
  void _dispatchEvent(EventObject* e) override { events.push_back(e->type + ":" + e->name); }
  bool hasEvent(const std::string&) const override { return true; }
  void dispose() override {}
  void advanceTimeBySelf(bool) override {}
  Armature* getArmature() const override { return armature; }
  Animation* getAnimation() const override { return armature->getAnimation(); }
};

inline int g_image = 0;  // the one "engine display" every test slot shows

class TestFactory final : public BaseFactory {
 public:
  TestDisplay display;

 protected:
  TextureAtlasData* _generateTextureAtlasData(TextureAtlasData* atlas, void*) const override {
    return atlas != nullptr ? atlas : BaseObject::borrowObject<TestAtlas>();
  }
  Armature* _generateArmature(const BuildArmaturePackage& p) override {
    Armature* armature = BaseObject::borrowObject<Armature>();
    armature->_init(p.armature, p.skin, &display);
    display.armature = armature;
    return armature;
  }
  // Images show the one engine display; armature displays are child
  // armatures, built as the engine's factory builds them.
  Slot* _generateSlot(const BuildArmaturePackage& p, SlotDisplayDataSet& set) override {
    TestSlot* slot = BaseObject::borrowObject<TestSlot>();
    slot->_init(&set, &g_image, nullptr);
    Slot::DisplayList list;
    for (DisplayData* display : set.displays) list.push_back(_replaceSlotDisplay(p, *display, *slot));
    slot->setDisplayList(list);
    return slot;
  }
};

}  // namespace dbtest
