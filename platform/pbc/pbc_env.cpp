/*
 * Loads serialised schema sets into a protobuf pool and answers name and number lookups from
 * indexes filled at load time. Registration builds each file in the pool, then walks its messages
 * and enumerations recursively to copy their names out. Lookups read only those copies, never the
 * pool. The message-id check joins both indexes: it takes each registered message name and looks
 * it up as an enumeration value, so the dictionary enumeration has to be registered before the
 * check runs.
 */
#include "platform/pbc/pbc_env.h"

#include <cstdio>

#include <google/protobuf/descriptor.pb.h>

namespace pbc {
namespace {

class CollectErrors : public google::protobuf::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const google::protobuf::Message*,
                ErrorLocation, const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += filename + ": " + element + ": " + message;
  }
  std::string text;
};

}  // namespace

Env::Env() = default;
Env::~Env() = default;

bool Env::registerDescriptorSet(const char* bytes, size_t length, std::string* error) {
  google::protobuf::FileDescriptorSet set;
  // ParseFromArray takes an int, so a longer input is refused before the cast could narrow its
  // length.
  if (length > static_cast<size_t>(INT32_MAX) || !set.ParseFromArray(bytes, static_cast<int>(length))) {
    if (error) *error = "not a serialised FileDescriptorSet";
    return false;
  }
  for (const auto& fileProto : set.file()) {
    // The name alone decides: a changed schema under a registered file name leaves the old types
    // in place.
    if (files_.count(fileProto.name()) != 0) continue;
    CollectErrors errors;
    // Imports resolve against files already in the pool, so a file placed ahead of its dependency
    // fails here.
    const google::protobuf::FileDescriptor* file = pool_.BuildFileCollectingErrors(fileProto, &errors);
    if (file == nullptr) {
      if (error) *error = errors.text.empty() ? "cannot build " + fileProto.name() : errors.text;
      return false;
    }
    // Recorded only after a successful build, so a file that failed can be offered again later.
    files_.insert(fileProto.name());
    for (int i = 0; i < file->enum_type_count(); ++i) indexEnum(file->enum_type(i));
    for (int i = 0; i < file->message_type_count(); ++i) indexMessage(file->message_type(i));
  }
  return true;
}

void Env::indexMessage(const google::protobuf::Descriptor* message) {
  // The set filters duplicates while the vector keeps registration order.
  if (messageSet_.insert(message->full_name()).second) messages_.push_back(message->full_name());
  for (int i = 0; i < message->enum_type_count(); ++i) indexEnum(message->enum_type(i));
  for (int i = 0; i < message->nested_type_count(); ++i) indexMessage(message->nested_type(i));
}

void Env::indexEnum(const google::protobuf::EnumDescriptor* type) {
  Enum& e = enums_[type->full_name()];
  // With A = 1 and B = 1, names holds 1 -> A, while numbers holds both A -> 1 and B -> 1.
  for (int i = 0; i < type->value_count(); ++i) {
    const auto* value = type->value(i);
    e.names.emplace(value->number(), value->name());  // the first name of a number stays
    e.numbers.emplace(value->name(), value->number());
  }
}

int Env::enumId(std::string_view enumType, std::string_view valueName) const {
  auto type = enums_.find(enumType);
  if (type == enums_.end()) return -1;
  auto value = type->second.numbers.find(valueName);
  return value == type->second.numbers.end() ? -1 : value->second;
}

const char* Env::enumName(std::string_view enumType, int value) const {
  auto type = enums_.find(enumType);
  if (type == enums_.end()) return nullptr;
  auto name = type->second.names.find(value);
  // The pointer refers to the string stored in the map; entries are never erased, so it lasts as
  // long as the Env.
  return name == type->second.names.end() ? nullptr : name->second.c_str();
}

bool Env::hasMessage(std::string_view fullName) const { return messageSet_.count(fullName) != 0; }

const char* env_enum_name_of_value(const Env* env, std::string_view enumType, int value) {
  return env != nullptr ? env->enumName(enumType, value) : nullptr;
}

void check_message_id(const Env* env, const std::string& messageType) {
  if (messageType.find("C2S_") == std::string::npos && messageType.find("S2C_") == std::string::npos) return;
  // A string, not a fixed buffer: long names are looked up whole.
  std::string key = messageType;
  // "battle2.C2S_InputCommand" is looked up as "battle2_C2S_InputCommand", since an enumeration
  // value name cannot contain a dot.
  for (char& c : key) {
    if (c == '.') c = '_';
  }
  if (env == nullptr || env->enumId("dict.EDict", key) == -1) {
    std::printf("!!!!!!!!!!!please put %s to dict.proto\n", messageType.c_str());
    std::fflush(stdout);
  }
}

void env_check_message_ids(const Env* env) {
  if (env == nullptr) return;
  for (const std::string& type : env->messageTypes()) check_message_id(env, type);
}

}  // namespace pbc
