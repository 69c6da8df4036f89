// The battle script as a hostile author writes it: seeded scripts whose
// formulas are random sequences of snippets (objects kept past their call,
// loops past the budget, memory past the cap, the collector stopped, errors
// of every type, escapes from the limits, lists with huge borders, odd
// results, patterns that backtrack without end or nest past the C stack),
// called through every entry point with Properties that are the
// caller's stack locals. Every call returns with a result; none may crash,
// reach freed memory, hang or grow without bound (the sanitizers and the
// watchdog watch).
//
// A failing run names its seed: ZELK_FUZZ_SEED=<seed> runs that one alone,
// ZELK_FUZZ_SEEDS=<n> runs n seeds from 1 instead of the default set.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "tests/support/fuzz.h"

namespace zelkbattle {
namespace {

const char* const kSnippets[] = {
    "kept[#kept % 4 + 1] = a",
    "kept[#kept % 4 + 1] = cfg",
    "if kept[1] then kept[1]:set_ad(3) end",
    "if kept[2] then r = kept[2]:hp() end",
    "if type(a) == 'userdata' then r = a:getSkillsInCD() end",
    "if type(cfg) == 'userdata' then r = cfg:damage() + cfg:spar1() end",
    "while true do end",
    "local t = {} while true do t[#t + 1] = string.rep('x', 1000) .. #t end",
    "hog[#hog + 1] = string.rep('y', 100000)",
    "pcall(function() while true do hog[#hog + 1] = {} end end)",
    "collectgarbage()",
    "collectgarbage('stop')",
    "collectgarbage('restart')",
    "error('raised')",
    "error({})",
    "error(7)",
    "error()",
    "if debug.sethook then debug.sethook() end",
    "if coroutine then r = coroutine.wrap(function() while true do end end)() end",
    "if newproxy then getmetatable(newproxy(true)).__gc = function() while true do end end end",
    "pcall(function() SkillConfig.__parent = Property end)",
    "pcall(function() getmetatable(a).__gc = print end)",
    "if os.exit then os.exit(3) end",
    "r = sparse(20)",
    "r = sparse(3)",
    "r = { {501, 10, sparse(18)}, {502, 20, {1, 2}} }",
    "r = sparse({503, 10, {}}, 17)",
    "r = { {504, 10, {0/0, 1e300, -1e300, 'x'}, 0/0} }",
    "r = BattleRandN(0) + BattleRandRange(5, 1) + BattleRand10K(-1)",
    "r = BattleRandN(1e300)",
    "r = 0/0",
    "r = 1e300",
    "r = -math.huge",
    "r = '12'",
    "r = {}",
    "r = a",
    "pcall(string.rep, 'x', 2^30)",
    "r = #(string.match(string.rep('a', 2e5), string.rep('a?', 2e5)) or '')",
    "r = string.find(string.rep('a', 40), string.rep('a?', 40) .. string.rep('a', 40)) or 1",
    "r = select(2, pcall(string.gsub, string.rep('(', 2e5), '%b()', ''))",
    "for w in ('a b c'):gmatch('%a') do r = r + 1 end",
    "r = select(2, ('x1y22'):gsub('%d+', function(d) return d .. d end))",
    "_ALERT = nil",
    "_ALERT = function() while true do end end",
    "if type(a) == 'userdata' then a:setCurHp(0/0) a:set_ad(1e300) end",
};

class ScriptText : public FileLoader {
 public:
  std::string readFile(const std::string&) override { return text; }
  std::string text;
};

std::string scriptOf(std::mt19937& rng) {
  const size_t n = sizeof(kSnippets) / sizeof(kSnippets[0]);
  std::string s =
      "kept, hog = {}, {}\n"
      "local function sparse(v, k) if k == nil then v, k = 1, v end local t = {} "
      "for i = k, 1, -1 do t[2^i] = v end t[1] = v return t end\n";
  s += rng() % 6 == 0 ? "function get_battle_luafuns() local t = sparse('f1', 20) t[2] = 'f2' return t end\n"
                      : "function get_battle_luafuns() return { 'f1', 'f2', 'f3', 'f4', 'f5', 'f6' } end\n";
  for (int f = 1; f <= 6; ++f) {
    s += "function f" + std::to_string(f) + "(a, t, cfg, ...)\n  local r = 0\n";
    for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) s += std::string("  ") + kSnippets[rng() % n] + "\n";
    s += "  return r\nend\n";
  }
  return s;
}

// One call through an entry point, with Properties of its own frame.
void callOnce(std::mt19937& rng, SkillConfig& cfg) {
  Property caster, target, other;
  caster.set_ad(static_cast<int>(rng() % 1000));
  const std::string name = "f" + std::to_string(1 + rng() % 6);
  cfg.scriptName = name;
  switch (rng() % 7) {
    case 0: Script::RunSkill(&caster, &target, &cfg, 1 + static_cast<int>(rng() % 5), 10, 20, 30, 40); break;
    case 1: Script::DoBuffProperty(other, name.c_str(), {1, 2, 3}); break;
    case 2: {
      std::vector<ScriptBuff> out;
      Script::BuffAdd(out, &caster, &target, &cfg, 1, name, rng() % 2 ? &other : nullptr);
      for (const ScriptBuff& b : out) EXPECT_LE(b.pars.size(), size_t(ScriptManager::kMaxListEntries));
      break;
    }
    case 3: Script::DoGetSkillInCD(name, &caster); break;
    case 4: Script::CalculateSkillBeBrokenAccDamage(name, &caster, 5); break;
    case 5: Script::InitializeSummonUnitProperty(name, &caster, other); break;
    default: Script::CalculateProjectileDamageReduction(name, &caster, &target, 1, 2); break;
  }
}

TEST(BattleScriptFuzz, SeededHostileScriptsAnswerEveryCallAndNeverFault) {
  const ScriptManager::Limits saved = ScriptManager::limits();
  ScriptManager::Limits tight;
  tight.instructionsPerCall = 100000;
  tight.memoryBytes = size_t{4} << 20;
  ScriptManager::setLimits(tight);
  for (uint32_t seed : zelktest::fuzzSeeds(24)) {
    zelktest::FuzzGuard guard("battle script", seed, int64_t(1536) << 20, 60);
    guard.input(0);
    SCOPED_TRACE(zelktest::FuzzGuard::label());
    std::mt19937 rng(seed);
    ScriptText files;
    files.text = scriptOf(rng);
    ScriptManager::Instance()->load("fuzz/", &files);
    SkillConfig cfg;
    cfg.id = 900 + static_cast<int>(seed);
    for (int i = 0; i < 40; ++i) callOnce(rng, cfg);
    ScriptManager::Destroy();
  }
  ScriptManager::setLimits(saved);
}

}  // namespace
}  // namespace zelkbattle
