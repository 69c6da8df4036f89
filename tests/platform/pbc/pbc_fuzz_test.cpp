// Schema files from the package, mutated from a seed: registering a
// descriptor set either adds its files or says why not, and the lookups
// over whatever was registered answer. The corpus is the game's own battle
// schema. ZELK_FUZZ_SEED and ZELK_FUZZ_ITERATIONS replay a seed or run longer.
#include <gtest/gtest.h>
#include <google/protobuf/descriptor.pb.h>

#include <string>
#include <vector>

#include "platform/pbc/pbc_env.h"
#include "proto/battle2.pb.h"
#include "tests/support/fuzz.h"

namespace {

// The battle schema as protoc writes it with --include_imports: the
// imported file first.
std::string battleSchema() {
  google::protobuf::FileDescriptorSet set;
  const google::protobuf::FileDescriptor* battle = battle2::BattleDesc::descriptor()->file();
  for (int i = 0; i < battle->dependency_count(); ++i) battle->dependency(i)->CopyTo(set.add_file());
  battle->CopyTo(set.add_file());
  return set.SerializeAsString();
}

TEST(PbcFuzz, MutatedSchemasRegisterOrSayWhyAndTheLookupsAnswer) {
  const std::string schema = battleSchema();
  {
    pbc::Env env;
    std::string error;
    ASSERT_TRUE(env.registerDescriptorSet(schema.data(), schema.size(), &error)) << error;
    ASSERT_TRUE(env.hasMessage("battle2.BattleDesc"));
    ASSERT_EQ(env.enumId("battle2.EBattleType", "BtType_Kof"), 2);
  }
  zelktest::fuzzCorpus("schemas", 11, 300, {zelktest::bytesOf(schema)}, [](const zelktest::Bytes& input) {
    pbc::Env env;
    std::string error;
    const char* bytes = reinterpret_cast<const char*>(input.data());
    if (!env.registerDescriptorSet(bytes, input.size(), &error)) {
      EXPECT_FALSE(error.empty()) << "a refusal says why";
    }
    // Registering again skips the files it has and changes nothing.
    const size_t types = env.messageTypes().size();
    env.registerDescriptorSet(bytes, input.size(), &error);
    EXPECT_EQ(env.messageTypes().size(), types);
    for (const std::string& type : env.messageTypes()) EXPECT_TRUE(env.hasMessage(type)) << type;
    const int kof = env.enumId("battle2.EBattleType", "BtType_Kof");
    if (kof >= 0) {
      EXPECT_NE(env.enumName("battle2.EBattleType", kof), nullptr);
    }
  });
}

}  // namespace
