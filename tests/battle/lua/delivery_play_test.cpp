// The delivery sample's battle read from Lua: its projectiles every frame,
// the archer player's shop purchases and money.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <google/protobuf/text_format.h>

#include "battle/config/config_skill.h"
#include "battle/driver/battle_creator.h"
#include "battle/framework/command.h"
#include "battle/world/battle_core.h"
#include "battle/world/projectile.h"
#include "battle/world/state.h"
#include "proto/battle2.pb.h"
#include "tests/battle/lua/lua_fixture.h"

namespace {

const std::string kDelivery = std::string(ZELK_SOURCE_DIR) + "/samples/delivery/";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sample's description and commands as the module takes them.
std::string descBytes() {
  battle2::BattleDesc desc;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(readFile(kDelivery + "delivery_2v3.txtpb"), &desc));
  return desc.SerializeAsString();
}

battle2::C2S_SingleBattleVerify sampleCommands() {
  battle2::C2S_SingleBattleVerify v;
  EXPECT_TRUE(
      google::protobuf::TextFormat::ParseFromString(readFile(kDelivery + "commands_delivery_2v3.txtpb"), &v));
  return v;
}

// One line per projectile and frame: what a view reads of it.
std::string projectileLine(int time, const zelkbattle::Projectile& p) {
  std::string hits;
  for (int id = 1; id <= 4; ++id) hits += p.hasIntersectedWith(id) ? "1" : "0";
  return std::to_string(time) + " " + std::to_string(p.getId()) + " " + p.tag() + " " +
         std::to_string(p.getCasterId()) + ">" + std::to_string(p.getTargetId()) + " @" +
         std::to_string(p.getTargetPoint()) + " v" + std::to_string(p.speed()) + " d" + std::to_string(p.distance()) +
         " c" + std::to_string(p.cfg() ? p.cfg()->getId() : -1) + " s" +
         std::to_string(p.skillCfg() ? p.skillCfg()->getId() : -1) + " m" + std::to_string(p.calMovePos(50)) + " " +
         hits + "\n";
}

// Every frame of 50 ms the view reads each projectile of the newest state;
// the commands go in at the first frame.
const char kWatch[] = R"(
  local core, commands = ...
  local lines, frames = {}, 0
  for _, c in ipairs(commands) do
    core:enqueue(battle.Command:create(c[1], c[2], c[3], c[4], c[5], c[6], 0, c[7], c[8], c[9], 0, 0, 0, 0, 0, 0))
  end
  while frames < 2000 do
    frames = frames + 1
    local r = core:progress(50)
    local s = r:getState() or core:lastState()
    local ids = {}
    for id, e in pairs(s:getEntities()) do
      if getmetatable(e) == battle.Projectile then ids[#ids + 1] = id end
    end
    table.sort(ids)
    for _, id in ipairs(ids) do
      local p = s:getEntities()[id]
      local hits = ""
      for u = 1, 4 do hits = hits .. (p:hasIntersectedWith(u) and "1" or "0") end
      lines[#lines + 1] = string.format("%d %d %s %d>%d @%d v%d d%d c%d s%d m%d %s\n", s:currentTime(), p:getId(),
        p:tag(), p:getCasterId(), p:getTargetId(), p:getTargetPoint(), p:speed(), p:distance(),
        p:cfg() and p:cfg():getId() or -1, p:skillCfg() and p:skillCfg():getId() or -1, p:calMovePos(50), hits)
    end
    if r:getFinished() then break end
  end
  return table.concat(lines) .. "frames " .. frames .. " verify " .. core:lastState():genStateVerify()
)";

class DeliveryPlayTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    LuaModuleTest::SetUp();
    run("battle.BattleResConfig:getInstance():load('" + kDelivery + "')");
    const std::string bytes = descBytes();
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "desc");
  }
  void TearDown() override {
    run("battle.BattleResConfig:getInstance():destroy()");
    LuaModuleTest::TearDown();
  }

  // The same reads natively.
  static std::string nativeWatch(const std::string& bytes) {
    zelkbattle::BattleCore* core =
        BattleCreator::createBattleCoreByDesc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    core->createUnitsByDesc(core->lastState());
    const battle2::C2S_SingleBattleVerify commands = sampleCommands();
    for (const auto& c : commands.commands()) {
      core->enqueue(zelkbattle::Command::create(c.unitid(), c.seq(), static_cast<zelkbattle::CmdID>(c.cmdid()),
                                                c.skillid(), static_cast<zelkbattle::TargetType>(c.targettype()),
                                                c.targetvalue(), 0, c.actualtime(), c.content(), c.flagid(), 0, 0,
                                                0, 0, 0, 0));
    }
    std::string out;
    int frames = 0;
    while (frames < 2000) {
      ++frames;
      zelkbattle::ProgressResult* r = core->progress(50);
      zelkbattle::State* s = r->getState() != nullptr ? r->getState() : core->lastState();
      std::map<int, zelkbattle::Entity*> sorted;
      for (const auto& [id, e] : s->getEntities()) sorted[id] = e;
      for (const auto& [id, e] : sorted) {
        if (e->kind() == zelkbattle::EntityKind_Projectile) {
          out += projectileLine(s->currentTime(), *static_cast<zelkbattle::Projectile*>(e));
        }
      }
      if (r->getFinished()) break;
    }
    out += "frames " + std::to_string(frames) + " verify " + std::to_string(core->lastState()->genStateVerify());
    zelkbattle::BattleCore::release(core);
    return out;
  }
};

// The piercing shot, the heavy bolt turned back by the mirror and the
// meteors, read every frame from Lua exactly as natively; reading changes
// nothing.
TEST_F(DeliveryPlayTest, ProjectilesReadEveryFrameMatchTheNativeBattle) {
  lua_newtable(L);
  int i = 0;
  const battle2::C2S_SingleBattleVerify commands = sampleCommands();
  for (const auto& c : commands.commands()) {
    lua_newtable(L);
    const int values[] = {c.unitid(), c.seq(), c.cmdid(), c.skillid(), c.targettype(), c.targetvalue(), c.actualtime()};
    for (int k = 0; k < 7; ++k) {
      lua_pushinteger(L, values[k]);
      lua_rawseti(L, -2, k + 1);
    }
    lua_pushstring(L, c.content().c_str());
    lua_rawseti(L, -2, 8);
    lua_pushinteger(L, c.flagid());
    lua_rawseti(L, -2, 9);
    lua_rawseti(L, -2, ++i);
  }
  lua_setglobal(L, "commands");
  ASSERT_EQ(luaL_loadstring(L, kWatch), 0);
  run("core = battle.BattleCreator:createBattleCoreByDesc(desc, #desc) core:createUnitsByDesc(core:lastState())");
  lua_getglobal(L, "core");
  lua_getglobal(L, "commands");
  ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << lua_tostring(L, -1);
  const std::string lua = lua_tostring(L, -1);
  lua_pop(L, 1);
  run("core:release()");
  EXPECT_EQ(lua, nativeWatch(descBytes()));
  // What the rows must show: the shot at the caster player, carried by its
  // skill; the bolt aimed at the mirror comes back with the mirror as its
  // caster.
  EXPECT_NE(lua.find(" 10014-0 1>4 "), std::string::npos) << lua;
  EXPECT_NE(lua.find(" s10014 "), std::string::npos);
  EXPECT_NE(lua.find(" 10015-0 3>1 "), std::string::npos) << "the turned bolt";
}

// Money and the shop on the archer player (unit 1): each purchase's result,
// the money left and the items held; refusals change nothing.
TEST_F(DeliveryPlayTest, ShopPurchasesSpendMoneyAndRefusalsChangeNothing) {
  run("core = battle.BattleCreator:createBattleCoreByDesc(desc, #desc) core:createUnitsByDesc(core:lastState()) core:progress(50)"
      " s = core:lastState() u = s:getUnitById(1) npc = s:getUnitById(2)"
      " cmd = battle.Command:create(1, 1, 13, 0, 0, 0, 0, 50, '', 0, 0, 501, 1, 0, 0, 0)"
      " function buy(who, id, n, c) return who:buyItem(id, n, s:currentTime(), 0, c, 1) end"
      " function held() return table.concat(u:getBuyedItemsByType(1), ',') .. '/' .."
      " table.concat(u:getBuyedItemsByType(2), ',') end");
  const struct {
    const char* code;
    const char* value;
  } cases[] = {
      {"u:getMoney()", "0"},
      {"u:setMoney(120):getMoney()", "120"},
      {"u:addMoney(30):getMoney()", "150"},
      {"buy(u, 501, 1, cmd) .. ' ' .. u:getMoney() .. ' ' .. held()", "1 50 1/"},
      {"u:isItemFull(1, 1)", "true"},
      {"u:getItemIdByInstanceID(1)", "501"},
      {"u:getItemIdByInstanceID(9)", "0"},
      {"buy(u, 501, 1, cmd) .. ' ' .. u:getMoney()", "-1 50"},        // one rally scroll at a time
      {"buy(u, 601, 2, cmd) .. ' ' .. u:getMoney()", "-1 50"},        // 2 × 50 is more than 50
      {"buy(u, 999, 1, cmd) .. ' ' .. u:getMoney()", "-1 50"},        // no such item
      {"buy(u, 601, 0, cmd) .. ' ' .. u:getMoney()", "-1 50"},        // a count below 1
      {"buy(u, 601, 100, cmd) .. ' ' .. u:getMoney()", "-1 50"},      // above the bound
      {"buy(u, 601, 1, nil) .. ' ' .. u:getMoney()", "-1 50"},        // no command
      {"npc:setMoney(500) return buy(npc, 601, 1, cmd) .. ' ' .. npc:getMoney()", "-1 500"},  // NPCs do not buy
      {"buy(u, 601, 1, cmd) .. ' ' .. u:getMoney() .. ' ' .. held()", "1 0 1/2"},
      {"u:isItemFull(2, 1)", "true"},
      {"u:isItemFull(2, 2)", "false"},
      // Ending an item's skill keeps the held item.
      {"u:removeItemSkill(1):delItemSkill(1):getItemIdByInstanceID(1)", "501"},
      {"u:isItemFull(1, 1)", "true"},
      {"u:setMoney(4294967295):getMoney()", "4294967295"},  // the amount reads back unsigned
      {"u:setMoney(1):addMoney(4294967295):getMoney()", "0"},  // and wraps like it
      {"u:createItemSkill(10011, 7, 1, s:currentTime(), 0):id()", "10011"},
      {"u:removeItemSkillBySkillId(10011):getSummonResourceNpcCount()", "0"},
      {"u:handleItemBuff(10012, 8, nil)", "-1"},
  };
  for (const auto& c : cases) {
    const std::string code = c.code;
    EXPECT_EQ(eval(code.find("return") == std::string::npos ? "return " + code : code), c.value) << c.code;
  }
  run("cmd:release() core:release()");  // a created command is the script's to end
}

// The buy command takes the same path and tells the player why through a
// tips event: not enough money, then bought.
TEST_F(DeliveryPlayTest, BuyCommandReportsItsTipsThroughAnEvent) {
  run("core = battle.BattleCreator:createBattleCoreByDesc(desc, #desc) core:createUnitsByDesc(core:lastState()) core:progress(50)"
      " function tipsAfter() local out = {}"
      "   for _ = 1, 6 do for _, e in ipairs(core:progress(50):getEvents()) do"
      "     if e:getName() == 'tips' then out[#out + 1] = e:getUnitId() .. ':' .. e:getTipsType() end end end"
      "   return table.concat(out, ',') end");
  EXPECT_EQ(eval("core:enqueue(battle.Command:create(1, 1, 13, 0, 0, 0, 0, 100, '', 0, 0, 501, 1, 0, 0, 0))"
                 " return tipsAfter()"),
            "1:4");
  EXPECT_EQ(eval("core:lastState():getUnitById(1):setMoney(100)"
                 " local at = core:lastState():currentTime() + 50"  // ahead: a rewind would undo setMoney
                 " core:enqueue(battle.Command:create(1, 2, 13, 0, 0, 0, 0, at, '', 0, 0, 501, 1, 0, 0, 0))"
                 " local t = tipsAfter() return t .. ' ' .. core:lastState():getUnitById(1):getMoney()"),
            "1:1 0");
  run("core:release()");
}

}  // namespace
