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

// Starts the zelk-host program on small Lua scripts and compares what they print with fixed
// expectations. A test first writes its data files into a directory of its own, then hands the
// script to run(), which stores it as main.lua, starts the host through a shell pipe and waits for
// it to end. Lines tagged "lua:" come back as the result, while the whole output is kept for
// failure messages and for texts that span several lines. The scripts end the host themselves with
// vx.exit(0), and any other way of ending fails the test.
class ZelkHostDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs that happen side by side out of each other's
    // files.
    dir_ = ::testing::TempDir() + "zelk_db_host_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    // Process ids come round again, so files left by an earlier run that did not reach TearDown
    // are removed before the directory is made.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before the host is started. Binary mode keeps the line breaks as given.
    std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc) << text;
  }
  // The script's "lua:" lines (tab-separated values joined by one blank).
  std::vector<std::string> run(const std::string& script, std::string* output) {
    write("main.lua", script);
    // Standard error is joined to standard output, so a message that the host or the shell writes
    // there also shows up in the text printed on failure.
    const std::string command = ZELK_BINARY_DIR "/tools/zelk-host/zelk-host " + dir_ + "main.lua --max-seconds 20 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lua;
    // No failure is raised here. The callers expect at least one line, so the empty result fails
    // their comparison.
    if (pipe == nullptr) return lua;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text(line);
      *output += text;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // rfind with position 0 can match at the start of the line only, which makes it a prefix
      // test. Lines without the tag stay out of the result, including the second half of a message
      // that contains a line break.
      if (text.rfind("lua:\t", 0) != 0) continue;
      // Five characters are the tag "lua:" and the tab that print puts after it.
      text = text.substr(5);
      // For example "lua:", 35, 202 is printed with tabs between the values and becomes "35 202".
      // An empty string among the values leaves two blanks in a row, which some expectations rely
      // on.
      for (char& c : text) c = c == '\t' ? ' ' : c;
      lua.push_back(text);
    }
    // pclose waits for the host and returns a wait status, not an exit code, so WIFEXITED has to
    // hold before WEXITSTATUS means anything. A host ended by a signal therefore fails here.
    const int raw = pclose(pipe);
    // EXPECT rather than ASSERT: the lines read so far are still returned, and the caller's
    // comparison reports them as well.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << *output;
    return lua;
  }

  // Ends with a slash, so file names are appended to it directly.
  std::string dir_;
};

// The table as Lua data: {field, luaType, base, {names}}.
std::string tableAsLua() {
  // If the file cannot be opened the loop does not run and the Lua table is empty. The script
  // would then count 0 names, and the test that uses the table fails.
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/app/custom/dragonbones/db_class_table.txt");
  std::string line;
  std::string lua = "local expected = {\n";
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # carry no class.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string field, luaType, base, name;
    // The first three words are fixed and the rest of the line is function names: "F T B n1 n2"
    // becomes {"F", "T", "B", {"n1", "n2", }}. Lua accepts the trailing comma. A base of "-" makes
    // the script skip its base check.
    words >> field >> luaType >> base;
    lua += "  {\"" + field + "\", \"" + luaType + "\", \"" + base + "\", {";
    while (words >> name) lua += "\"" + name + "\", ";
    lua += "}},\n";
  }
  return lua + "}\n";
}

// The comparison goes both ways. The script collects a class's functions in a set, crosses off the
// expected ones and prints whatever is left as extra. Any missing or extra name adds an output
// line, so the single line expected at the end also proves that there was no mismatch.
TEST_F(ZelkHostDb, EveryClassAndFunctionOfTheTableIsThereAndNothingElse) {
  // The generated table ends with a line break, so the script can follow it directly. Each class
  // must be the same table in db and in the registry under its type name, and its metatable must
  // be the registered base. pairs sees a class's own keys only, so inherited functions are not
  // counted; keys starting with "__" or "." are skipped.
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
  // 35 is the number of entries in db and 202 the number of expected names found. A class missing
  // from the text file still raises the first number. Adding to the module means changing both the
  // text file and these numbers.
  EXPECT_EQ(run(script, &output), (std::vector<std::string>{"35 202"})) << output;
}

TEST_F(ZelkHostDb, CountAndTypeErrorsHaveTheirExactTexts) {
  // Each call sits in a function of its own so that a failing method lookup, as with
  // db.Armature:new, is caught by pcall too. The pattern removes a leading "file:line: " position,
  // and the parentheses around string.gsub drop its second result, the number of replacements.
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
  // The order is that of the script's prints. The name in a message is not always the name called:
  // registerEventHandler reports addEvent, gotoAndPlay reports play and CustomData:new reports
  // CustomData. Some messages end in a blank and a line break, others in a line break and a blank,
  // and both forms are compared as they stand. "0 0 0" is getIntValue's result followed by the two
  // coordinates for an unknown bone.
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
      "db.BaseFactory:replaceSlotDisplay has wrong number of arguments: 0, was expecting 5 \n",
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
  // A text ending in "1 \n" gives "1 ||": one bar for its own line break and one for the end of
  // the entry. The output loop below produces the same two bars, from the text line and the empty
  // line after it.
  for (char c : want) flat += c == '\n' ? '|' : c;
  std::string got;
  std::istringstream raw(output);
  std::string line;
  while (std::getline(raw, line)) {
    // The raw output is read again because run() leaves out lines without the tag, and here those
    // hold the second part of a message.
    if (line.rfind("lua:\t", 0) == 0) {
      got += line.substr(5) + "|";
    } else if (!got.empty()) {
      // Whatever the host prints before the first tagged line is ignored. After it, every untagged
      // line counts as part of a message.
      got += line + "|";  // the rest of a message after its line break
    }
  }
  for (char& c : got) c = c == '\t' ? ' ' : c;
  // The last message marks the end of the comparison, so host output that follows it does not
  // matter.
  const std::string last = "object is gone|";
  // If the marker is missing, rfind returns npos and the unsigned sum wraps to 14. The 14
  // characters left cannot equal the expected text, so the test fails as it should.
  EXPECT_EQ(got.substr(0, got.rfind(last) + last.size()), flat) << output;
}

// Objects made with `new` belong to the collector until a runtime object
// takes them: an armature added to a data set is deleted once, by the set.
// (The sanitizer build stops at a number cast out of range.)
TEST_F(ZelkHostDb, NewObjectsGoWithTheCollectorOrWithWhatTookThem) {
  // The data set takes the armature, nobody takes the custom data, and adding nil returns false
  // without an error. The locals are set to nil because they would otherwise keep the objects
  // reachable. Two collections are run since Lua frees an object with a finalizer only in a cycle
  // after the finalizer ran. A second delete of the armature could show as a host that does not
  // exit with 0.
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
  // libpng's simplified interface expects the structure zeroed, with only the version and the
  // image description filled in.
  std::memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = 4;
  img.height = 4;
  img.format = PNG_FORMAT_RGBA;
  // 4 x 4 pixels of 4 bytes make 64. Every byte is 200, the alpha bytes included.
  std::vector<unsigned char> pixels(64, 200);
  // A row stride of 0 lets libpng work out tightly packed rows from the width and the format,
  // which matches the vector.
  png_image_write_to_file(&img, path.c_str(), 0, pixels.data(), 0, nullptr);
}

TEST_F(ZelkHostDb, AScriptLoadsAsynchronouslyBuildsPlaysAndHearsItsEvents) {
  // The three event texts cover a plain event, a sound and a particle. The arm's y of -5 is read
  // back by the script as 5, because getBonePosition gives it with the opposite sign.
  write("skeleton.xml", R"(<dragonBones name="rig" frameRate="24"><armature name="hero">
  <bone name="root"/><bone name="arm" parent="root"><transform x="10" y="-5"/></bone>
  <skin name=""><slot name="body" parent="root"><display name="a"/></slot></skin>
  <animation name="run" duration="5" loop="1">
    <frame duration="1" event="step"/><frame duration="1" event="sound_hit"/><frame duration="2" event="p_dust"/>
    <timeline name="body"><frame duration="4"/></timeline>
  </animation>
</armature></dragonBones>)");
  // The region's name has to match the display name "a" in the skeleton, and its size is that of
  // the PNG written below.
  write("texture.xml", R"(<TextureAtlas name="rigAtlas" imagePath="texture.png">
  <SubTexture name="a" x="0" y="0" width="4" height="4"/></TextureAtlas>)");
  writePng(dir_ + "texture.png");
  // The table watch has weak keys, so once the script drops onLoaded only the host's reference
  // keeps the function alive. An empty table after a collection proves that the host let go of it.
  // The variable kept is global on purpose of use: the event handler sets it and the scheduled
  // function reads it. The handler is registered before play, so "start" is heard.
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
  // The first "true" is the return value of the load call. That it comes before "loaded true"
  // shows that the callback runs after the call has returned.
  const std::vector<std::string> expected = {"true",           "loaded true",    "start run",
                                             "10 5",           "frameEvent step", "soundEvent hit",
                                             "loopComplete run", "complete run",  "callback released",
                                             "db.Bone:getVisible: the db.Bone object is gone"};
  std::vector<std::string> lines = run(script, &output);
  // The release check runs on the frame after the load; the events follow
  // the animation's frames: the release line may come anywhere after "start".
  EXPECT_EQ(lines.size(), expected.size()) << output;
  // Sorting both sides checks that every line appears the right number of times, wherever the
  // release line fell.
  std::vector<std::string> sortedGot = lines;
  std::vector<std::string> sortedWant = expected;
  std::sort(sortedGot.begin(), sortedGot.end());
  std::sort(sortedWant.begin(), sortedWant.end());
  EXPECT_EQ(sortedGot, sortedWant) << output;
  std::vector<std::string> events;
  for (const std::string& l : lines) {
    // With the one line of uncertain place taken out, the rest must match in exact order.
    if (l != "callback released") events.push_back(l);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"true", "loaded true", "start run", "10 5", "frameEvent step",
                                              "soundEvent hit", "loopComplete run", "complete run",
                                              "db.Bone:getVisible: the db.Bone object is gone"}))
      << "in order; the particle event does not reach the handler";
}

// The factory's replacements from a script: what each changes on the
// armature, and bad arguments giving false or an argument error - also
// under a storm of random arguments.
TEST_F(ZelkHostDb, ReplacementsChangeTheArmatureAndRefuseBadArguments) {
  // Each armature has one animation with a name of its own: run, taunt, shine and chop. The names
  // a script prints therefore tell which armature they came from. The hero shows an image on body
  // and a sword on hand, and the villain an axe on both.
  write("skeleton.xml", R"(<dragonBones name="rig" frameRate="24">
<armature name="hero"><bone name="root"/>
  <skin name=""><slot name="body" parent="root"><display name="a"/></slot>
    <slot name="hand" parent="root"><display name="sword" type="armature"/></slot></skin>
  <animation name="run" duration="2"><frame duration="2"/><timeline name="root"><frame duration="2"/></timeline></animation></armature>
<armature name="villain"><bone name="root"/>
  <skin name=""><slot name="body" parent="root"><display name="axe" type="armature"/></slot>
    <slot name="hand" parent="root"><display name="axe" type="armature"/></slot></skin>
  <animation name="taunt" duration="2"><frame duration="2"/><timeline name="root"><frame duration="2"/></timeline></animation></armature>
<armature name="sword"><bone name="root"/>
  <animation name="shine" duration="2"><frame duration="2"/><timeline name="root"><frame duration="2"/></timeline></animation></armature>
<armature name="axe"><bone name="root"/>
  <animation name="chop" duration="2"><frame duration="2"/><timeline name="root"><frame duration="2"/></timeline></animation></armature>
</dragonBones>)");
  write("texture.xml", R"(<TextureAtlas name="rigAtlas" imagePath="texture.png">
  <SubTexture name="a" x="0" y="0" width="4" height="4"/></TextureAtlas>)");
  writePng(dir_ + "texture.png");
  // Replacements change the armature, so most checks build a fresh hero. The ignore list is state
  // of the shared factory and is emptied after use. The random sequence has a fixed seed and
  // repeats in each run. unpack gets the count explicitly so that nil arguments are passed on, and
  // the results of the random calls are dropped: the host only has to survive them. Every display
  // is kept in built, to be disposed at the end.
  const std::string script = R"(
local f = db.VxFactory:getInstance()
f:loadDragonBonesData("skeleton.xml", "rig")
f:loadTextureAtlasData("texture.xml", "rig", 0, false)
local built = {}
local function build()
  built[#built + 1] = f:buildArmatureDisplay("hero", "rig")
  return built[#built]:getArmature()
end
local function child(armature, slot)
  local c = armature:getSlot(slot):getChildArmature()
  return c and c:getName() or "-"
end
local function names(armature) return table.concat(armature:getAnimation():getAnimationNames(), ",") end
local a = build()
print("lua:", "display", f:replaceSlotDisplay("rig", "villain", "hand", "axe", a:getSlot("hand")),
      child(a, "hand"), child(a, "body"), a:getSlot("hand"):getDisplayIndex())
print("lua:", "display bad", f:replaceSlotDisplay("rig", "villain", "hand", "nobody", a:getSlot("body")),
      f:replaceSlotDisplay("rig", "villain", "hand", "sword", nil),
      f:replaceSlotDisplay("rig", "villain", "hand", "sword", a:getSlot("body"), 7), child(a, "body"))
a = build()
print("lua:", "list", f:replaceSlotDisplayList("rig", "villain", "body", a:getSlot("body")), child(a, "body"),
      f:replaceSlotDisplayList("rig", "nobody", "body", a:getSlot("hand")), child(a, "hand"))
a = build()
print("lua:", "slot", f:replaceArmatureSlot(a, "hand", "villain", "rig"), child(a, "hand"), child(a, "body"),
      f:replaceArmatureSlot(a, "nobody", "villain"), f:replaceArmatureSlot(nil, "hand", "villain"))
a = build()
print("lua:", "ignore", f:setIgnoreSlotsWhenReplacing({"hand"}) == f, f:replaceArmatureDisplay(a, "villain"),
      child(a, "body"), child(a, "hand"))
f:setIgnoreSlotsWhenReplacing({})
a = build()
print("lua:", "all", f:replaceArmatureDisplay(a, "villain", "rig"), child(a, "body"), child(a, "hand"),
      f:replaceArmatureDisplay(a, "nobody"))
local b = build()
print("lua:", "copy", f:copyAnimationsToArmature(b, "villain", "", "rig", false), names(b),
      names(b:getSlot("hand"):getChildArmature()))
b:getAnimation():play()
print("lua:", "copy", f:copyAnimationsToArmature(b, "villain"), names(b), b:getAnimation():getLastAnimationName(),
      names(b:getSlot("hand"):getChildArmature()))
b:getAnimation():play()
print("lua:", "copy", b:getAnimation():getLastAnimationName(), f:copyAnimationsToArmature(b, "nobody"),
      f:copyAnimationsToArmature(nil, "villain"), names(b))
local function try(fn, ...)
  local ok, e = pcall(fn, f, ...)
  print("lua:", ok and "ok" or (string.gsub(tostring(e), "^[^:]*:%d+: ", "")))
end
try(f.setIgnoreSlotsWhenReplacing, {"hand", 3})
try(f.setIgnoreSlotsWhenReplacing, "hand")
try(f.replaceArmatureDisplay, "villain", "villain")
try(f.replaceSlotDisplay, "rig", "villain", "hand", "sword", a)
try(f.copyAnimationsToArmature)
-- Random arguments: every call ends in a result or a Lua error.
local values = {nil, false, true, 0, -1, 2^31, 1e300, 0 / 0, "", "rig", "villain", "hero", "hand", "body", "sword",
                {}, {"hand"}, a, a:getSlot("body"), f, a:getAnimation(), db.CustomData:new()}
local calls = {"copyAnimationsToArmature", "replaceArmatureDisplay", "replaceArmatureSlot", "replaceSlotDisplay",
               "replaceSlotDisplayList", "setIgnoreSlotsWhenReplacing"}
local seed, done = 20260105, 0
local function rand(n) seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n + 1 end
for i = 1, 3000 do
  local args = {}
  local count = rand(8) - 1
  for k = 1, count do args[k] = values[rand(#values + 1)] end
  pcall(f[calls[rand(#calls)]], f, unpack(args, 1, count))
  done = done + 1
end
f:setIgnoreSlotsWhenReplacing({})
for _, display in ipairs(built) do display:dispose() end
print("lua:", "storm", done)
vx.exit(0)
)";
  std::string output;
  // child() prints "-" for a slot without a child armature, so "true axe - 0" means the hand
  // changed and the body did not. With the ignore list the hand keeps its sword. The first copy
  // passes false and adds animations, giving "run,taunt"; the second leaves only "taunt", and the
  // empty last animation name makes the two blanks. The count error has no line break here because
  // run() removes it.
  EXPECT_EQ(run(script, &output),
            (std::vector<std::string>{
                "display true axe - 0",
                "display bad false false false -",
                "list true axe false sword",
                "slot true axe - false false",
                "ignore true true axe sword",
                "all true axe axe false",
                "copy true run,taunt chop,shine",
                "copy true taunt  chop",
                "copy taunt false false taunt",
                "invalid arguments in function 'lua_dragonbones_BaseFactory_setIgnoreSlotsWhenReplacing'",
                "invalid arguments in function 'lua_dragonbones_BaseFactory_setIgnoreSlotsWhenReplacing'",
                "invalid arguments in function 'lua_dragonbones_BaseFactory_replaceArmatureDisplay'",
                "invalid arguments in function 'lua_dragonbones_BaseFactory_replaceSlotDisplay'",
                "db.BaseFactory:copyAnimationsToArmature has wrong number of arguments: 0, was expecting 2 ",
                "storm 3000",
            }))
      << output;
}

}  // namespace
