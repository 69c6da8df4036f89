// Public: the device's Java side, headless - a JNI-shaped registry in which
// the "Java" classes are native functions keyed by class, method and
// signature.
//
// Two directions, as on the phone:
//   - native code calls Java: it looks a static method up by class name,
//     method name and JNI signature (getStaticMethodInfo), calls it with
//     Java values, and deletes the local references it was handed. A fake
//     activity or SDK registers those methods (registerStaticMethod); a
//     class that was never registered, or unregistered since, is missing,
//     exactly like a build without that Java class.
//   - Java calls native code: the shell registers its native entries
//     (registerNative, the RegisterNatives of JNI) and the fake activity
//     calls them (callNative).
//
// Java strings are UTF-16, as in a VM. newStringUTF checks its bytes the way
// a checking VM does: bytes that are not well-formed UTF-8 are a JNI error
// (recorded in jniErrors(), null returned) where a phone would abort the
// process. toJavaString is the safe conversion every caller uses: it first
// replaces each ill-formed sequence by U+FFFD.
//
// Calls are checked against the signature (argument kinds and count, result
// kind); a mismatch is recorded as a JNI error and the call answers the
// result kind's zero.
//
// Local references (classes and strings handed to native code) are counted
// so tests can see that every wrapper deletes what it was given.
//
// Main thread only, as the shell's JNI calls are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace device {

// A local reference: 0 is null.
using jobject = uint32_t;
using jclass = jobject;
using jstring = jobject;
struct MethodEntry;
using jmethodID = const MethodEntry*;

// One Java value crossing the bridge: void (a method's absent result),
// boolean, int or a string reference.
class JValue {
 public:
  enum class Kind { Void, Boolean, Int, String };

  JValue() = default;
  static JValue boolean(bool b) { return JValue(Kind::Boolean, b ? 1 : 0); }
  static JValue integer(int32_t i) { return JValue(Kind::Int, i); }
  static JValue string(jstring s) { return JValue(Kind::String, static_cast<int64_t>(s)); }

  Kind kind() const { return kind_; }
  bool asBoolean() const { return kind_ == Kind::Boolean && bits_ != 0; }
  int32_t asInt() const { return kind_ == Kind::Int ? static_cast<int32_t>(bits_) : 0; }
  jstring asString() const { return kind_ == Kind::String ? static_cast<jstring>(bits_) : 0; }

 private:
  JValue(Kind kind, int64_t bits) : kind_(kind), bits_(bits) {}
  Kind kind_ = Kind::Void;
  int64_t bits_ = 0;
};

// A parsed JNI method signature of the kinds above: "(ILjava/lang/String;)Z".
struct Signature {
  std::vector<JValue::Kind> args;
  JValue::Kind result = JValue::Kind::Void;
  // False for a signature with other types or malformed text.
  static bool parse(const std::string& text, Signature* out);
};

// A static Java method or a native entry: arguments in, result out. String
// arguments are local references owned by the caller; a string result is a
// new local reference handed to the caller.
using Method = std::function<JValue(const std::vector<JValue>& args)>;

struct MethodEntry {
  std::string className;
  std::string name;
  std::string signature;
  Signature parsed;
  Method body;
};

// What getStaticMethodInfo gives: the class as a local reference (the
// caller deletes it) and the method.
struct StaticMethodInfo {
  jclass classID = 0;
  jmethodID methodID = nullptr;
};

class JavaVM {
 public:
  static JavaVM& instance();
  // Forgets every class, native, string and recorded error (tests).
  static void reset();

  // -- Java classes (registered by the fake activity and SDK) -------------
  // False (nothing registered) for a signature the bridge cannot carry.
  bool registerStaticMethod(const std::string& className, const std::string& name, const std::string& signature,
                            Method body);
  void unregisterClass(const std::string& className);
  bool hasClass(const std::string& className) const;

  // -- native entries (registered by the shell, called by Java) -----------
  bool registerNative(const std::string& className, const std::string& name, const std::string& signature,
                      Method body);
  bool hasNative(const std::string& className, const std::string& name, const std::string& signature) const;
  // Calls the entry with Java-side values; the Void result when none is
  // registered (recorded as a JNI error: an UnsatisfiedLinkError).
  JValue callNative(const std::string& className, const std::string& name, const std::string& signature,
                    const std::vector<JValue>& args);

  // -- the JNI calls of native code -----------------------------------------
  // False when the class or the method with that signature is missing.
  bool getStaticMethodInfo(StaticMethodInfo* info, const std::string& className, const std::string& name,
                           const std::string& signature);
  JValue callStaticMethod(jclass cls, jmethodID method, const std::vector<JValue>& args);
  // The bytes must be well-formed UTF-8; otherwise a JNI error and null.
  jstring newStringUTF(const std::string& utf8);
  // The string's text as UTF-8 ("" for null).
  std::string getStringUTFChars(jstring s) const;
  void deleteLocalRef(jobject ref);

  // -- diagnostics ----------------------------------------------------------
  size_t liveLocalRefs() const { return strings_.size() + classes_.size(); }
  const std::vector<std::string>& jniErrors() const { return errors_; }
  void clearJniErrors() { errors_.clear(); }

 private:
  JavaVM() = default;
  using Key = std::tuple<std::string, std::string, std::string>;
  jobject nextRef();
  JValue zeroOf(JValue::Kind kind) const;
  bool checkArgs(const MethodEntry& entry, const std::vector<JValue>& args, const char* what);
  void error(std::string message);

  std::map<Key, std::shared_ptr<MethodEntry>> methods_;
  std::map<Key, std::shared_ptr<MethodEntry>> natives_;
  // Replaced and unregistered methods: their ids may still be held.
  std::vector<std::shared_ptr<MethodEntry>> retired_;
  std::map<jobject, std::u16string> strings_;
  std::map<jobject, std::string> classes_;
  std::vector<std::string> errors_;
  jobject lastRef_ = 0;
};

// The safe string conversion to Java: ill-formed UTF-8 sequences become
// U+FFFD, then a new local reference (the caller deletes it).
jstring toJavaString(const std::string& bytes);
// The same replacement on its own.
std::string toValidUtf8(const std::string& bytes);
// A Java string's text, deleting nothing.
inline std::string fromJavaString(jstring s) { return JavaVM::instance().getStringUTFChars(s); }

}  // namespace device
