// Public: the protobuf-for-Lua environment - the message and enumeration
// types that the scripts' schema files declare, loaded from serialised
// FileDescriptorSet bytes through the protobuf runtime.
//
// No encoding or decoding lives here: the environment answers what a type
// is called and which number an enumeration value has. Types are kept by
// full name ("battle2.C2S_InputCommand"), nested types included, in the
// order their files were registered. For an enumeration with aliases the
// first value declared for a number names it.
//
// The two message-id checks print to standard output, as the library's
// other diagnostics do.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

namespace pbc {

class Env {
 public:
  Env();
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // Adds every file of the set (dependencies first, as protoc writes them
  // with --include_imports). A file already registered is skipped. False,
  // with the reason, when the bytes do not parse or a file does not build;
  // the files before it stay registered.
  bool registerDescriptorSet(const char* bytes, size_t length, std::string* error);

  // The number of a value, -1 for an unknown enumeration or value name.
  int enumId(std::string_view enumType, std::string_view valueName) const;
  // The name of a number, nullptr when unknown.
  const char* enumName(std::string_view enumType, int value) const;
  bool hasMessage(std::string_view fullName) const;
  const std::vector<std::string>& messageTypes() const { return messages_; }

 private:
  struct Enum {
    std::map<int, std::string> names;
    std::map<std::string, int, std::less<>> numbers;
  };
  void indexMessage(const google::protobuf::Descriptor* message);
  void indexEnum(const google::protobuf::EnumDescriptor* type);

  google::protobuf::DescriptorPool pool_;
  std::set<std::string> files_;
  std::map<std::string, Enum, std::less<>> enums_;
  std::vector<std::string> messages_;
  std::set<std::string, std::less<>> messageSet_;
};

// The name of an enumeration value, or nullptr.
const char* env_enum_name_of_value(const Env* env, std::string_view enumType, int value);
// For a type whose full name contains "C2S_" or "S2C_": looks the name, with
// every "." turned into "_", up as a value of "dict.EDict" and prints
// "!!!!!!!!!!!please put <full name> to dict.proto" when it has no number.
void check_message_id(const Env* env, const std::string& messageType);
// check_message_id for every registered message type.
void env_check_message_ids(const Env* env);

}  // namespace pbc
