// What the two schema files register at start-up: descriptor bytes, the
// declaration order of messages, enumerations, fields and enumerators, and
// the options the wire format depends on. The server's schema is the same
// text, so any drift here is a silent wire incompatibility.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "proto/base.pb.h"
#include "proto/battle2.pb.h"

namespace {

namespace pb = google::protobuf;

// Compares the descriptors registered by the generated code for base.proto and battle2.proto with
// literal names, numbers, sizes and types. Two accessors reach each file's descriptor through one
// of its messages, and two helpers turn a file's messages and enumerations into name lists that
// can be compared whole. Most tests only walk descriptors; the last two use the generated classes
// themselves, for default instances and for a class derived from CommProp. The tests share no
// changing state, so their order doesn't matter, but an intended schema change needs the matching
// literals changed here too.
const pb::FileDescriptor* baseFile() { return base::UserBaseInfo::descriptor()->file(); }
const pb::FileDescriptor* battleFile() { return battle2::BattleDesc::descriptor()->file(); }

// Lists top-level messages in declaration order; a message nested in another would not appear.
std::vector<std::string> messageNames(const pb::FileDescriptor* f) {
  std::vector<std::string> names;
  for (int i = 0; i < f->message_type_count(); ++i) names.push_back(f->message_type(i)->name());
  return names;
}

// Same for enumerations: only those declared at file level are listed.
std::vector<std::string> enumNames(const pb::FileDescriptor* f) {
  std::vector<std::string> names;
  for (int i = 0; i < f->enum_type_count(); ++i) names.push_back(f->enum_type(i)->name());
  return names;
}

// Two independent checks for each file: the registered byte count against a literal, then the
// bytes themselves against what the descriptor pool built from them.
TEST(SchemaRegistration, SerialisedDescriptorsHaveTheServerSizesAndMatchThePool) {
  struct Case {
    const pb::internal::DescriptorTable& table;
    const pb::FileDescriptor* file;
    int size;
  } cases[] = {
      {descriptor_table_base_2eproto, baseFile(), 879},
      {descriptor_table_battle2_2eproto, battleFile(), 11842},
  };
  for (const Case& c : cases) {
    // Adds the file name to failures in this pass, since the checks below don't print it.
    SCOPED_TRACE(c.file->name());
    EXPECT_EQ(c.table.size, c.size);
    // The pool's descriptors are built from exactly the registered bytes.
    pb::FileDescriptorProto fromPool;
    // Turns the built descriptor back into its message form, so that it can be serialised and
    // compared with the registered bytes.
    c.file->CopyTo(&fromPool);
    // The explicit size matters: the descriptor is binary, and a string built from the pointer
    // alone would stop at the first zero byte.
    EXPECT_EQ(fromPool.SerializeAsString(), std::string(c.table.descriptor, c.table.size));
  }
}

TEST(SchemaRegistration, FilesPackagesAndOptions) {
  EXPECT_EQ(baseFile()->name(), "base.proto");
  EXPECT_EQ(baseFile()->package(), "base");
  EXPECT_EQ(baseFile()->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(baseFile()->dependency_count(), 0);
  EXPECT_EQ(baseFile()->enum_type_count(), 0);

  EXPECT_EQ(battleFile()->name(), "battle2.proto");
  EXPECT_EQ(battleFile()->package(), "battle2");
  EXPECT_EQ(battleFile()->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
  // ASSERT, because the next line reads dependency 0 and must not run on an empty list.
  ASSERT_EQ(battleFile()->dependency_count(), 1);
  // Compares pointers: the import must resolve to the very descriptor object that baseFile()
  // returns, not just to a file of the same name.
  EXPECT_EQ(battleFile()->dependency(0), baseFile());
  EXPECT_EQ(battleFile()->options().java_package(), "com.zelk.message");
  EXPECT_EQ(battleFile()->options().java_outer_classname(), "BattleProtocol");
  EXPECT_EQ(battleFile()->service_count(), 0);
  EXPECT_EQ(baseFile()->service_count(), 0);
}

// Whole lists are compared, so a moved name fails just as a missing or added one does, even when
// the count stays the same.
TEST(SchemaRegistration, MessagesAndEnumerationsInDeclarationOrder) {
  EXPECT_EQ(messageNames(baseFile()),
            (std::vector<std::string>{"PartnerBaseInfo", "UserBaseInfo", "GuildBaseInfo"}));
  EXPECT_EQ(messageNames(battleFile()),
            (std::vector<std::string>{
                "Ping", "Pong", "ComboSkill", "Skill", "StartBuff", "BattleBuff", "Equip",
                "CommProp", "Unit", "MonsterStru", "Command", "BattleEnv", "SummonGroup",
                "EndCond", "BattleTarget", "Formation", "RefreshBattle", "NextRefreshNpc",
                "BattleDesc", "KilledUnit", "BattleAuth", "G2B_BattleStart", "BattleResult",
                "C2S_Start", "S2C_Start", "C2S_Ready", "S2C_Ready", "ReadyState",
                "S2C_UpdateReadyState", "S2C_Enter", "C2S_InputCommand", "S2C_InputCommand",
                "C2S_SwitchAutoBattle", "S2C_SwitchAutoBattle", "S2C_ErrorMessage", "UnitVerify",
                "StateVerify", "C2S_Verify", "S2C_Verify", "StatInfo", "StatBuff", "StatUnit",
                "EvtKill", "EvtBreak", "UnitSync", "ReviveTimes", "S2C_SyncState",
                "S2S_CrossBattleError", "S2C_SingleBattleStart", "C2S_SingleBattleVerify",
                "S2C_SingleBattleVerify", "C2S_SingleBattleEscape", "S2C_SingleBattleEscape",
                "G2B_BattleVerify", "BattleReport", "C2S_BattleReport", "S2C_BattleReport",
                "S2C_QuickBattle", "C2S_QuickBattleResult", "S2C_QuickBattleResult"}));
  EXPECT_EQ(enumNames(battleFile()),
            (std::vector<std::string>{"EBattleType", "EUnitKind", "TeamId", "ENpcKind", "CmdID",
                                      "TargetType", "BlockType", "ProjectileBlockType",
                                      "EBuffTarget", "FixType"}));
}

// The order is that of the declaration, not of the numbers: 501 comes after 904, and 307 and 308
// come last.
TEST(SchemaRegistration, EnumeratorsKeepDeclarationOrderAndValidityIsExact) {
  const pb::EnumDescriptor* type = battle2::EBattleType_descriptor();
  std::vector<int> order;
  for (int i = 0; i < type->value_count(); ++i) order.push_back(type->value(i)->number());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 5, 6, 301, 302, 306, 904, 501, 307, 308}));

  // The sweep covers each declared number (the largest is 904), the gaps between them and two
  // negatives. IsValid has to agree with the descriptor both ways: 5 is declared and must pass, 4
  // is not and must fail.
  for (int v = -2; v < 1000; ++v) {
    bool declared = type->FindValueByNumber(v) != nullptr;
    ASSERT_EQ(battle2::EBattleType_IsValid(v), declared) << v;
  }
  EXPECT_FALSE(battle2::BlockType_IsValid(7));
  // 20 and 21 straddle the upper end of the range, so an added or removed last command shows up
  // here.
  EXPECT_TRUE(battle2::CmdID_IsValid(20));
  EXPECT_FALSE(battle2::CmdID_IsValid(21));
  EXPECT_FALSE(battle2::ProjectileBlockType_IsValid(2));
  // value(3) takes a position in the declaration, not an enumerator's number.
  EXPECT_EQ(battle2::FixType_descriptor()->value(3)->name(), "DamageReduction");
  EXPECT_EQ(battle2::CmdID_Name(battle2::Cmd_finishChantCharge), "Cmd_finishChantCharge");
  EXPECT_EQ(battle2::EBuffTarget_descriptor()->FindValueByName("BuffTarget_RefreshNpc")->number(), 5);
}

TEST(SchemaRegistration, CommPropHas247Int32FieldsInServerOrder) {
  const pb::Descriptor* prop = battle2::CommProp::descriptor();
  // ASSERT, because the anchors below index up to 246, the last position when there are 247
  // fields.
  ASSERT_EQ(prop->field_count(), 247);
  for (int i = 0; i < prop->field_count(); ++i) {
    const pb::FieldDescriptor* f = prop->field(i);
    ASSERT_EQ(f->type(), pb::FieldDescriptor::TYPE_INT32) << f->name();
    ASSERT_FALSE(f->is_repeated()) << f->name();
    ASSERT_FALSE(f->has_presence()) << f->name();  // proto3 scalar, never `optional`
  }
  // Anchors of the declaration order that differs from the numeric order.
  struct Anchor {
    // Position in the declaration, from 0; number is the field number used on the wire. The two
    // run apart: position 24 holds number 1036, between 35 at position 23 and 36 at position 25.
    int index;
    const char* name;
    int number;
  } anchors[] = {{0, "level", 1},      {23, "ar", 35},         {24, "atarp", 1036},
                 {25, "rarp1", 36},    {34, "mr", 45},         {35, "atmrp", 1045},
                 {232, "factor5", 3069}, {233, "power", 300},  {246, "custom9", 313}};
  // Checks name and number at one position, so swapping two neighbouring fields fails even though
  // the count and types still fit.
  for (const Anchor& a : anchors) {
    EXPECT_EQ(prop->field(a.index)->name(), a.name) << a.index;
    EXPECT_EQ(prop->field(a.index)->number(), a.number) << a.name;
  }
}

// Collects the fields that could be packed but aren't. Proto3 packs repeated numeric fields by
// default, so a field lands here only when its declaration turns packing off. Losing that option
// would change the bytes written for the field.
TEST(SchemaRegistration, OnlyTheThreeDeclaredFieldsAreUnpacked) {
  std::vector<std::string> unpacked;
  // The expected list relies on this order: base first, then battle2, with messages and fields as
  // declared, which puts Unit before NextRefreshNpc.
  for (const pb::FileDescriptor* file : {baseFile(), battleFile()}) {
    for (int m = 0; m < file->message_type_count(); ++m) {
      const pb::Descriptor* d = file->message_type(m);
      for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor* f = d->field(i);
        if (f->is_packable() && !f->is_packed()) unpacked.push_back(f->full_name());
      }
    }
  }
  EXPECT_EQ(unpacked, (std::vector<std::string>{"base.UserBaseInfo.fashionIDs", "battle2.Unit.groups",
                                                "battle2.NextRefreshNpc.formationIds"}));
}

// Looks fields up by number and then compares the spelling, so a renamed field and a renumbered
// one both fail. Odd spellings such as "highestCombatPowr" are part of the schema and must stay.
TEST(SchemaRegistration, FieldNamesAreCaseExact) {
  struct Case {
    const pb::Descriptor* message;
    int number;
    const char* name;
  } cases[] = {
      {base::PartnerBaseInfo::descriptor(), 1, "ID"},
      {base::PartnerBaseInfo::descriptor(), 2, "RaceId"},
      {base::UserBaseInfo::descriptor(), 4, "raceID"},
      {base::UserBaseInfo::descriptor(), 93, "Speed"},
      {base::GuildBaseInfo::descriptor(), 29, "highestCombatPowr"},
      {battle2::Unit::descriptor(), 36, "HPRemain"},
      {battle2::Unit::descriptor(), 28, "specialHPMax"},
      {battle2::Command::descriptor(), 11, "InstanceID"},
      {battle2::Command::descriptor(), 14, "CollectResID"},
      {battle2::BattleDesc::descriptor(), 102, "BattleTimes"},
      {battle2::BattleDesc::descriptor(), 103, "ServerrefreshUnits"},
      {battle2::BattleDesc::descriptor(), 104, "IsOpenDensefog"},
      {battle2::C2S_Start::descriptor(), 1, "battleID"},
      {battle2::S2C_ErrorMessage::descriptor(), 11, "code"},
      {battle2::G2B_BattleVerify::descriptor(), 4, "uid"},
  };
  for (const Case& c : cases) {
    const pb::FieldDescriptor* f = c.message->FindFieldByNumber(c.number);
    // Stops before f is dereferenced and prints the message and number that found nothing.
    ASSERT_NE(f, nullptr) << c.message->name() << " " << c.number;
    EXPECT_EQ(f->name(), c.name);
  }
  // Gaps stay gaps.
  EXPECT_EQ(battle2::BattleDesc::descriptor()->FindFieldByNumber(20), nullptr);
  // A number counts as a gap when the lookup returns null; a field added under one of these
  // numbers fails here.
  EXPECT_EQ(battle2::Unit::descriptor()->FindFieldByNumber(9), nullptr);
  EXPECT_EQ(battle2::Equip::descriptor()->FindFieldByNumber(2), nullptr);
  EXPECT_EQ(battle2::S2C_Start::descriptor()->FindFieldByNumber(2), nullptr);
  // The only 32-bit user id of the schema, and the only bytes field.
  EXPECT_EQ(battle2::G2B_BattleVerify::descriptor()->FindFieldByName("uid")->type(),
            pb::FieldDescriptor::TYPE_INT32);
  EXPECT_EQ(battle2::S2C_BattleReport::descriptor()->FindFieldByName("data")->type(),
            pb::FieldDescriptor::TYPE_BYTES);
  // Unsigned, so seeds above 2147483647 keep their value.
  EXPECT_EQ(battle2::BattleDesc::descriptor()->FindFieldByName("seed")->type(),
            pb::FieldDescriptor::TYPE_UINT32);
}

// Reading a sub-message that isn't set gives the shared default instance of its type, never null.
// Comparing addresses proves it is that instance and not an equal copy.
TEST(SchemaRegistration, DefaultInstancesPointAtTheFieldTypesDefaults) {
  const battle2::Unit& unit = battle2::Unit::default_instance();
  EXPECT_FALSE(unit.has_prop());
  EXPECT_EQ(&unit.prop(), &battle2::CommProp::default_instance());
  EXPECT_EQ(&unit.userbaseinfo(), &base::UserBaseInfo::default_instance());
  EXPECT_EQ(&battle2::BattleDesc::default_instance().env(), &battle2::BattleEnv::default_instance());
  // Reads through an unset sub-message: no presence check is needed, and the result is the scalar
  // default, 0.
  EXPECT_EQ(unit.userbaseinfo().uid(), 0);
}

// The core's attribute record derives from the generated block.
class DerivedProp : public battle2::CommProp {};
// Both conditions are checked at compile time, so a regenerated header with the wrong `final`
// stops the build instead of failing a test.
static_assert(!std::is_final<battle2::CommProp>::value, "CommProp must stay derivable");
static_assert(std::is_final<battle2::Unit>::value, "only the listed classes lose `final`");

TEST(SchemaRegistration, DerivedAttributeRecordBehavesAsTheBlock) {
  DerivedProp derived;
  // The only field set. Proto3 leaves out scalars that are zero, so the bytes checked below hold
  // this field alone.
  derived.set_hpmax(1000);
  battle2::CommProp copy;
  copy.CopyFrom(derived);  // the typed merge through the base class
  EXPECT_EQ(copy.hpmax(), 1000);
  // 0x38 is field 7 with wire type 0 (7 * 8 + 0). 1000 is 7 * 128 + 104, so the varint is 104 with
  // the continuation bit, 0xE8, and then 0x07.
  EXPECT_EQ(derived.SerializeAsString(), std::string("\x38\xE8\x07", 3));
}

}  // namespace
