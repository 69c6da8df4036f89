// The Lua module db under zelk-host: every class and function name of the
// module's table (db_class_table.txt, written from the module's description,
// not from the binding tables), the exact error texts, and a script that
// loads a skeleton asynchronously, builds a display, plays it and receives
// its events.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ZelkHostDb : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "zelk_db_host_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc) << text;
  }
  // The script's "lua:" lines (tab-separated values joined by one blank).
  std::vector<std::string> run(const std::string& script, std::string* output) {
    write("main.lua", script);
    const std::string command = ZELK_BINARY_DIR "/tools/zelk-host/zelk-host " + dir_ + "main.lua --max-seconds 20 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lua;
    if (pipe == nullptr) return lua;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text(line);
      *output += text;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.rfind("lua:\t", 0) != 0) continue;
      text = text.substr(5);
      for (char& c : text) c = c == '\t' ? ' ' : c;
      lua.push_back(text);
    }
    const int raw = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << *output;
    return lua;
  }

  std::string dir_;
};

// The table as Lua data: {field, luaType, base, {names}}.
std::string tableAsLua() {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/app/custom/dragonbones/db_class_table.txt");
  std::string line;
  std::string lua = "local expected = {\n";
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string field, luaType, base, name;
    words >> field >> luaType >> base;
    lua += "  {\"" + field + "\", \"" + luaType + "\", \"" + base + "\", {";
    while (words >> name) lua += "\"" + name + "\", ";
    lua += "}},\n";
  }
  return lua + "}\n";
}

TEST_F(ZelkHostDb, EveryClassAndFunctionOfTheTableIsThereAndNothingElse) {
  const std::string script = tableAsLua() + R"(
local registry = debug.getregistry()
local classes, names = 0, 0
for _ in pairs(db) do classes = classes + 1 end
for _, c in ipairs(expected) do
  local t = db[c[1]]
  if t == nil or registry[c[2]] ~= t then
    print("lua:", "missing class", c[1])
  else
    if c[3] ~= "-" and registry[c[3]] ~= nil and getmetatable(t) ~= registry[c[3]] then
      print("lua:", "wrong base", c[1])
    end
    local seen = {}
    for k, v in pairs(t) do
      if type(v) == "function" and k:sub(1, 2) ~= "__" and k:sub(1, 1) ~= "." then seen[k] = true end
    end
    for _, n in ipairs(c[4]) do
      if seen[n] then names = names + 1 else print("lua:", "missing", c[1] .. ":" .. n) end
      seen[n] = nil
    end
    for n in pairs(seen) do print("lua:", "extra", c[1] .. ":" .. n) end
  end
end
print("lua:", classes, names)
vx.exit(0)
)";
  std::string output;
  EXPECT_EQ(run(script, &output), (std::vector<std::string>{"35 202"})) << output;
}

TEST_F(ZelkHostDb, CountAndTypeErrorsHaveTheirExactTexts) {
  const std::string script = R"(
local function try(f, ...)
  local ok, e = pcall(f, ...)
  print("lua:", ok and "ok" or (string.gsub(tostring(e), "^[^:]*:%d+: ", "")))
end
local f = db.VxFactory:getInstance()
local d = db.VxArmatureDisplay:create()
try(function() return f:buildArmatureDisplay() end)
try(function() return f:buildArmatureDisplay("a", {}) end)
try(function() return db.VxArmatureDisplay:create(1) end)
try(function() return db.CustomData:new(1) end)
try(function() return d:registerEventHandler() end)
try(function() return d:setOutlineColor(1, 2) end)
try(function() return d.setOutlineSize(f, 1) end)
try(function() return d:getBonePosition({}) end)
try(function() return f:loadDragonBonesAsync("a") end)
try(function() return db.Animation.gotoAndPlay(f) end)
try(function() return db.Animation.play(d, "a", 1, 2) end)
try(function() return db.Armature:new() end)
try(function() return db.Slot.getRawDisplay(f) end)
try(function() return db.BaseFactory.replaceSlotDisplay(f) end)
print("lua:", db.CustomData:new():getIntValue(), d:getBonePosition("nobody"))
print("lua:", db.VxFactory:releaseInstance() == db.VxFactory)
try(function() return f:disposeUnused() end)
vx.exit(0)
)";
  std::string output;
  const std::vector<std::string> expected = {
      "db.VxFactory:buildArmatureDisplay has wrong number of arguments: 0, was expecting 1 \n",
      "invalid arguments in function 'lua_dragonbones_VxFactory_buildArmatureDisplay'",
      "db.VxArmatureDisplay:create has wrong number of arguments: 1, was expecting 0\n ",
      "db.CustomData:CustomData has wrong number of arguments: 1, was expecting 0\n ",
      "db.VxArmatureDisplay:addEvent has wrong number of arguments: 0, was expecting 1 \n",
      "db.VxArmatureDisplay:setOutlineColor has wrong number of arguments: 2, was expecting 3 \n",
      "db.VxArmatureDisplay:setOutlineSize: the receiver is a db.VxFactory, not a db.VxArmatureDisplay",
      "invalid arguments in function 'lua_dragonbones_VxArmatureDisplay_getBonePosition'",
      "db.VxFactory:loadDragonBonesAsync has wrong number of arguments: 1, was expecting 2 \n",
      "db.Animation:play: the receiver is a db.VxFactory, not a db.Animation",
      "db.Animation:play: the receiver is a db.VxArmatureDisplay, not a db.Animation",
      "attempt to call method 'new' (a nil value)",
      "db.Slot:getRawDisplay: the receiver is a db.VxFactory, not a db.Slot",
      "db.BaseFactory:replaceSlotDisplay is not bound yet (no binding of dragonBones::BaseFactory::replaceSlotDisplay)",
      "0 0 0",
      "true",
      "db.VxFactory:disposeUnused: the db.VxFactory object is gone",
  };
  // Messages end with their line breaks: compare the raw output lines joined.
  std::vector<std::string> lines = run(script, &output);
  std::string joined;
  for (const std::string& l : lines) joined += l + "|";
  std::string want;
  for (const std::string& e : expected) want += e + "|";
  // A message's own line break splits it over two output lines.
  std::string flat;
  for (char c : want) flat += c == '\n' ? '|' : c;
  std::string got;
  std::istringstream raw(output);
  std::string line;
  while (std::getline(raw, line)) {
    if (line.rfind("lua:\t", 0) == 0) {
      got += line.substr(5) + "|";
    } else if (!got.empty()) {
      got += line + "|";  // the rest of a message after its line break
    }
  }
  for (char& c : got) c = c == '\t' ? ' ' : c;
  const std::string last = "object is gone|";
  EXPECT_EQ(got.substr(0, got.rfind(last) + last.size()), flat) << output;
}

// Objects made with `new` belong to the collector until a runtime object
// takes them: an armature added to a data set is deleted once, by the set.
// (The sanitizer build stops at a number cast out of range.)
TEST_F(ZelkHostDb, NewObjectsGoWithTheCollectorOrWithWhatTookThem) {
  const std::string script = R"(
local data = db.DragonBonesData:new()
local armature = db.ArmatureData:new()
local kept = db.CustomData:new()
print("lua:", data:addArmature(armature), data:addArmature(nil), kept:getStringValue(3) == "")
print("lua:", db.BaseObject.getClassTypeIndex(data) == db.DragonBonesData:getTypeIndex(),
      db.BoneFrameData:getClassTypeIndex() == db.BoneFrameData:getTypeIndex())
-- Numbers out of range are clamped, never cast out of range.
db.BaseObject:setMaxCount(-1, 1e300)
db.BaseObject:clearPool(1e300)
local shown = db.VxArmatureDisplay:create()
print("lua:", kept:getIntValue(-3), shown:setFBOOpacity(1e300) == shown, shown:setOutlineColor(-1e300, 0 / 0, 1e300) == shown)
data, armature, kept, shown = nil, nil, nil, nil
collectgarbage("collect")
collectgarbage("collect")
print("lua:", "collected")
vx.exit(0)
)";
  std::string output;
  EXPECT_EQ(run(script, &output), (std::vector<std::string>{"true false true", "true true", "0 true true", "collected"}))
      << output;
}

// A 4x4 opaque PNG.
void writePng(const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = 4;
  img.height = 4;
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(64, 200);
  png_image_write_to_file(&img, path.c_str(), 0, pixels.data(), 0, nullptr);
}

TEST_F(ZelkHostDb, AScriptLoadsAsynchronouslyBuildsPlaysAndHearsItsEvents) {
  write("skeleton.xml", R"(<dragonBones name="rig" frameRate="24"><armature name="hero">
  <bone name="root"/><bone name="arm" parent="root"><transform x="10" y="-5"/></bone>
  <skin name=""><slot name="body" parent="root"><display name="a"/></slot></skin>
  <animation name="run" duration="5" loop="1">
    <frame duration="1" event="step"/><frame duration="1" event="sound_hit"/><frame duration="2" event="p_dust"/>
    <timeline name="body"><frame duration="4"/></timeline>
  </animation>
</armature></dragonBones>)");
  write("texture.xml", R"(<TextureAtlas name="rigAtlas" imagePath="texture.png">
  <SubTexture name="a" x="0" y="0" width="4" height="4"/></TextureAtlas>)");
  writePng(dir_ + "texture.png");
  const std::string script = R"(
local scene = vx.Scene:create()
vx.Director:getInstance():runWithScene(scene)
local factory = db.VxFactory:getInstance()
local watch = setmetatable({}, {__mode = "k"})
local loaded = false
local function onLoaded(ok)
  print("lua:", "loaded", ok)
  loaded = true
  local display = factory:buildArmatureDisplay("hero", "rig")
  scene:addChild(display)
  display:registerEventHandler(function(kind, name)
    print("lua:", kind, name)
    if kind == "start" then print("lua:", display:getBonePosition("arm")) end
    if kind == "complete" then
      -- The armature goes back to its pool (after this event): what the
      -- script kept of it reads as gone.
      kept = display:getArmature():getBone("arm")
      display:dispose()
    end
  end)
  display:getAnimation():play("run")
end
watch[onLoaded] = true
print("lua:", factory:loadDragonBonesAsync("skeleton.xml", "texture.xml", "rig", "rig", onLoaded) == factory)
onLoaded = nil
vx.schedule(function()
  if kept then
    local ok, e = pcall(kept.getVisible, kept)
    print("lua:", (string.gsub(tostring(e), "^[^:]*:%d+: ", "")))
    vx.exit(0)
  end
  if loaded then
    collectgarbage("collect")
    if next(watch) == nil then print("lua:", "callback released") end
    loaded = false
  end
end, 0)
)";
  std::string output;
  const std::vector<std::string> expected = {"true",           "loaded true",    "start run",
                                             "10 5",           "frameEvent step", "soundEvent hit",
                                             "loopComplete run", "complete run",  "callback released",
                                             "db.Bone:getVisible: the db.Bone object is gone"};
  std::vector<std::string> lines = run(script, &output);
  // The release check runs on the frame after the load; the events follow
  // the animation's frames: the release line may come anywhere after "start".
  EXPECT_EQ(lines.size(), expected.size()) << output;
  std::vector<std::string> sortedGot = lines;
  std::vector<std::string> sortedWant = expected;
  std::sort(sortedGot.begin(), sortedGot.end());
  std::sort(sortedWant.begin(), sortedWant.end());
  EXPECT_EQ(sortedGot, sortedWant) << output;
  std::vector<std::string> events;
  for (const std::string& l : lines) {
    if (l != "callback released") events.push_back(l);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"true", "loaded true", "start run", "10 5", "frameEvent step",
                                              "soundEvent hit", "loopComplete run", "complete run",
                                              "db.Bone:getVisible: the db.Bone object is gone"}))
      << "in order; the particle event does not reach the handler";
}

}  // namespace
