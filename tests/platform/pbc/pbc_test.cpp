// The protobuf-for-Lua environment: descriptor sets, enumeration names and
// the message-id check, from Lua.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <google/protobuf/descriptor.pb.h>

#include "platform/pbc/lua_protobuf.h"
#include "platform/pbc/pbc_env.h"
#include "platform/scripthost/lua_stack.h"

namespace {

using google::protobuf::DescriptorProto;
using google::protobuf::FileDescriptorProto;
using google::protobuf::FileDescriptorSet;

// dict.EDict names two of the message types below; the others have no number.
std::string schemaBytes() {
  // Three files go into the set: the dictionary enumeration, a package with one-part names and a
  // nested type, and a package whose own name contains a dot. Between them they give numbered,
  // unnumbered and unchecked message types.
  FileDescriptorSet set;
  FileDescriptorProto* dict = set.add_file();
  dict->set_name("dict.proto");
  dict->set_package("dict");
  auto* edict = dict->add_enum_type();
  edict->set_name("EDict");
  auto addValue = [&](const char* name, int number) {
    auto* v = edict->add_value();
    v->set_name(name);
    v->set_number(number);
  };
  addValue("DICT_NONE", 0);
  // An entry is the message's full name with every dot turned into an underscore:
  // battle2.C2S_InputCommand becomes battle2_C2S_InputCommand, and the nested
  // battle2.Outer.S2C_Inner becomes battle2_Outer_S2C_Inner.
  addValue("battle2_C2S_InputCommand", 1);
  addValue("a_b_S2C_Two", 2);
  addValue("battle2_Outer_S2C_Inner", 3);

  FileDescriptorProto* game = set.add_file();
  game->set_name("game.proto");
  game->set_package("battle2");
  game->add_message_type()->set_name("C2S_InputCommand");   // has a number
  game->add_message_type()->set_name("S2C_Missing");        // has none
  game->add_message_type()->set_name("Plain");              // not checked
  DescriptorProto* outer = game->add_message_type();
  outer->set_name("Outer");
  outer->add_nested_type()->set_name("S2C_Inner");          // nested: battle2.Outer.S2C_Inner
  game->add_message_type()->set_name("C2S_" + std::string(300, 'L'));  // longer than 255 bytes

  FileDescriptorProto* dotted = set.add_file();
  dotted->set_name("ab.proto");
  dotted->set_package("a.b");
  dotted->add_message_type()->set_name("S2C_Two");          // two dots, both replaced
  dotted->add_message_type()->set_name("X_C2S_Late");       // "C2S_" anywhere counts
  return set.SerializeAsString();
}

// Runs the library as a script would: each test starts with the Lua globals pc, env and schema,
// env already holding the schema. Errors reported by the script stack end up in error_, which the
// tests read after a failed run.
class PbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed first, so that a failure in the setup chunk below also has a message to show.
    stack_.setErrorReporter([this](const char* m) { error_ = m; });
    pbc_preload(stack_.state());
    std::string bytes = schemaBytes();
    // Pushed with an explicit length because serialized descriptors are binary and may contain
    // zero bytes.
    lua_pushlstring(stack_.state(), bytes.data(), bytes.size());
    lua_setglobal(stack_.state(), "schema");
    ASSERT_TRUE(stack_.executeString(
        "pc = require 'protobuf.c' env = pc._env_new() assert(pc._env_register(env, schema))", "=setup"))
        << error_;
  }

  // The leading = makes Lua use the rest of the chunk name as it stands, so messages start with
  // "t:1:", as the expected texts below do.
  bool run(const char* code) { return stack_.executeString(code, "=t"); }

  scripthost::LuaStack stack_;
  std::string error_;
};

TEST_F(PbcTest, EnumNamesAndIds) {
  // Comparing with nil cannot tell a nil result from no result, so select('#') also checks that an
  // unknown number returns nothing at all. The last assertion checks that loading the module
  // creates no global of its own.
  EXPECT_TRUE(run("assert(pc._env_enum_name(env, 'dict.EDict', 1) == 'battle2_C2S_InputCommand')"
                  "assert(pc._env_enum_name(env, 'dict.EDict', 99) == nil)"
                  "assert(select('#', pc._env_enum_name(env, 'dict.EDict', 99)) == 0)"
                  "assert(pc._env_enum_name(env, 'no.Such', 1) == nil)"
                  "assert(pc._env_enum_id(env, 'dict.EDict', 'a_b_S2C_Two') == 2)"
                  "assert(pc._env_enum_id(env, 'dict.EDict', 'nope') == nil)"
                  "assert(pc._env_type(env, 'battle2.Outer.S2C_Inner'))"
                  "assert(rawget(_G, 'protobuf') == nil)"))
      << error_;
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"pc._env_enum_name(env, nil, 1)", "t:1: bad argument #2 to '_env_enum_name' (string expected, got nil)"},
      {"pc._env_enum_name(env, 'dict.EDict', 'x')", "t:1: bad argument #3 to '_env_enum_name' (number expected, got string)"},
      {"pc._env_enum_name({}, 'dict.EDict', 1)", "t:1: bad argument #1 to '_env_enum_name' (pbc.env expected, got table)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(run(c.code)) << c.code;
    EXPECT_EQ(error_, c.error) << c.code;
  }
  // Bytes that do not parse are an ordinary failure: false and a reason are returned and no Lua
  // error is raised, unlike the wrong argument types above.
  EXPECT_TRUE(run("local ok, why = pc._env_register(env, 'not a descriptor set') assert(ok == false and why)"))
      << error_;
}

// Other user data given the environment's metatable (the debug library can
// do that) are still not environments: not to the functions, not to the
// collector reached through the metatable.
TEST_F(PbcTest, OnlyAnEnvironmentIsAnEnvironment) {
  lua_State* L = stack_.state();
  // As large as an environment's datum, its bytes a forger's choice.
  auto* forged = static_cast<unsigned char*>(lua_newuserdata(L, 2 * sizeof(void*)));
  // Nonzero filler means a pointer read from this block would not be null, so a null check alone
  // could not tell it from a real environment.
  for (size_t i = 0; i < 2 * sizeof(void*); ++i) forged[i] = 0xA5;
  lua_setglobal(L, "forged");
  // The three differ in kind: a library's own user data, an empty proxy, and a block of the size
  // given above. All of them carry the genuine metatable, so comparing metatables is not enough to
  // recognise an environment.
  ASSERT_TRUE(run("meta = getmetatable(env)"
                  "file = io.tmpfile() debug.setmetatable(file, meta)"
                  "proxy = newproxy(true) debug.setmetatable(proxy, meta)"
                  "debug.setmetatable(forged, meta)"))
      << error_;
  for (const char* impostor : {"file", "proxy", "forged"}) {
    for (const char* call : {"pc._env_enum_name(%s, 'dict.EDict', 1)", "pc._env_check_msg(%s)",
                             "pc._env_register(%s, schema)"}) {
      char code[160];
      std::snprintf(code, sizeof code, call, impostor);
      EXPECT_FALSE(run(code)) << code;
      EXPECT_NE(error_.find("pbc.env expected, got userdata"), std::string::npos) << code << ": " << error_;
    }
    std::string gc = std::string("meta.__gc(") + impostor + ")";
    // Called directly, the finalizer has to ignore a foreign value without raising an error. The
    // check after the loop shows that the real environment still works.
    EXPECT_TRUE(run(gc.c_str())) << gc << ": " << error_;
  }
  EXPECT_TRUE(run("assert(pc._env_enum_name(env, 'dict.EDict', 1) == 'battle2_C2S_InputCommand')")) << error_;
}

TEST_F(PbcTest, CheckMessageIdsPrintsEveryTypeWithoutANumber) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(run("pc._env_check_msg(env)")) << error_;
  std::string out = testing::internal::GetCapturedStdout();
  // The lines follow the order of registration. Types with a dictionary entry are missing from the
  // output, and so are Plain and Outer, whose names contain neither prefix. The 300-letter name
  // must come out whole.
  EXPECT_EQ(out,
            "!!!!!!!!!!!please put battle2.S2C_Missing to dict.proto\n"
            "!!!!!!!!!!!please put battle2.C2S_" + std::string(300, 'L') + " to dict.proto\n"
            "!!!!!!!!!!!please put a.b.X_C2S_Late to dict.proto\n");
}

TEST(PbcEnv, WithoutTheDictionaryEveryCheckedTypePrints) {
  FileDescriptorSet set;
  FileDescriptorProto* game = set.add_file();
  game->set_name("only.proto");
  game->set_package("p");
  game->add_message_type()->set_name("C2S_A");
  game->add_message_type()->set_name("B");
  std::string bytes = set.SerializeAsString();
  pbc::Env env;
  std::string error;
  ASSERT_TRUE(env.registerDescriptorSet(bytes.data(), bytes.size(), &error)) << error;
  // The second registration succeeds but adds nothing, so the count below stays at 2.
  ASSERT_TRUE(env.registerDescriptorSet(bytes.data(), bytes.size(), &error)) << "a file registered twice is skipped";
  EXPECT_EQ(env.messageTypes().size(), 2u);
  testing::internal::CaptureStdout();
  // No dictionary enumeration is registered here, so p.C2S_A has no number and is printed, while B
  // is still passed over because its name lacks the prefix.
  pbc::env_check_message_ids(&env);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!!!!!!!!!!please put p.C2S_A to dict.proto\n");
}

}  // namespace
