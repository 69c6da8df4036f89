// Loading a generated configuration of about 5 MB, in MB/s, next to the bare
// JSON parse of the same text as the baseline.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>

#include "battle/config/battle_config.h"

namespace zelkbattle {
namespace {

// Stands in for disk access: the path is ignored and the held text is returned by value, so each
// read copies the full text, and that copy counts towards the time of the load that asked for it.
class TextLoader : public FileLoader {
 public:
  explicit TextLoader(const std::string& text) : text_(text) {}
  std::string readFile(const std::string&) override { return text_; }

 private:
  // Only a reference is kept, so the string must outlive the loader; the static text from
  // config5MB does.
  const std::string& text_;
};

// Every section a battle uses, with the shapes of real records: skills with
// level tables, animations, damage definitions and projectiles, buffs with
// events, AIs with phases.
std::string makeConfig(size_t targetBytes) {
  std::string out = R"({"checksum": "bench", "effects": [{"_id": "fx"}], "skilllevelup": [)";
  int count = 0;
  std::string levels, skillText, buffs, ais;
  // The size is tested before each round and leaves out the opening and closing JSON, so the
  // result ends somewhat above targetBytes, by at most one round of records plus that wrapping.
  while (levels.size() + skillText.size() + buffs.size() + ais.size() < targetBytes) {
    // Ids run upward from 10000 without gaps, and one id serves a round's skill, its five level
    // rows, its buff and its AI. BM_LoadConfig looks up 10000, the id of the first round.
    const std::string id = std::to_string(10000 + count);
    for (int lv = 1; lv <= 5; ++lv) {
      // The comma goes before every element but the first, since a trailing comma would make the
      // JSON invalid.
      if (!levels.empty()) levels += ",";
      levels += R"({"skillId": )" + id + R"(, "skillLv": )" + std::to_string(lv) +
                R"(, "buffCh1": 5000, "buffTime1": 3000, "manacost": 20, "cd": 6000, "damage": 150})";
    }
    if (!skillText.empty()) skillText += ",";
    skillText += R"({"_id": )" + id + R"(, "name": "skill )" + id + R"(", "kind": "skill", "range": 600,
      "target": {"type": "follow-party", "party": [{"who": "foe"}], "sort": [{"by": "nearer"}]},
      "animations": [{"ID": 1, "chant": "cast", "release": "shoot", "chantD": 300, "prepareD": 100,
                      "releaseD": 200, "releaseFinishD": 100, "recoverD": 300}],
      "damageDef": [{"amount": 120, "kind": "GTAoE", "range": 250, "school": "magic",
                     "knockBack": {"duration": 300, "distance": 40}}],
      "projectiles": [{"_id": 1, "object_": "arrow", "distance": 900, "speed": 1200, "effects": ["fx"],
                       "summonEffect": "", "damageDef": [{"amount": 80, "kind": "direct"}]}],
      "effects": ["fx"], "buffId1": )" + id + R"(, "buffScript1": "s", "mana_cost": 25, "cdD": 7000})";
    if (!buffs.empty()) buffs += ",";
    buffs += R"({"_id": )" + id + R"(, "name": "b", "type1": 1, "layerMax": 3, "immunity": "1;2;3",
      "events": [{"eventId": 1, "skillKind": "attack;skill", "buffId": "1;2", "chance": 5000}]})";
    if (!ais.empty()) ais += ",";
    ais += R"({"_id": )" + id + R"(, "phases": [{"phaseIndex": 1, "aiSkill": [{"skillId": "1|40;2|60"}]}],
      "ai_target": [{"skillId": "1;2", "target1": "1;2", "type": "healer"}]})";
    ++count;
  }
  // Each round adds to all four arrays, so they grow in separate strings and are joined here,
  // where each must be contiguous.
  out += levels + R"(], "skills": [)" + skillText + R"(], "buffs": [)" + buffs + R"(], "ais": [)" + ais +
         R"(], "k_v_pairs": [{"key": "bot_skill_tick", "value": "500-1500"}]})";
  return out;
}

const std::string& config5MB() {
  // Built once, on the first call, with a target of 5 * 1,048,576 = 5,242,880 bytes. Both
  // benchmarks call this before their timed loop, so generation is not measured.
  static const std::string text = makeConfig(5u << 20);
  return text;
}

void BM_ParseOnly(benchmark::State& state) {
  const std::string& text = config5MB();
  for (auto _ : state) {
    // A new document per iteration puts its allocation and destruction inside the measured time.
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_LoadConfig(benchmark::State& state) {
  const std::string& text = config5MB();
  // Declared before config, which is given only a pointer to it, so the loader is destroyed last.
  TextLoader loader(text);
  BattleConfig config;
  config.setFileLoader(&loader);
  for (auto _ : state) {
    config.load("");
    benchmark::DoNotOptimize(config.getSkillConfig(10000));
  }
  // Read after the loop, so it costs no measured time; a load that stored no skills would show
  // here as 0.
  state.counters["skills"] = static_cast<double>(config.getSkillConfigs().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelkbattle
