/*
 * Keeps methods in maps keyed by class, name and signature, and runs a call only after its
 * arguments match the parsed signature. Native code goes from getStaticMethodInfo, which hands out
 * a class reference and a raw entry pointer, to callStaticMethod, which checks both against the
 * current registry; callNative serves the other direction straight from the key. Calls that fail
 * these checks add a text to the error list and answer a default value. Strings and class
 * references share one number sequence and stay live until deleteLocalRef or reset.
 */
#include "platform/device/java_vm.h"

#include <iterator>
#include <utility>

#include <utf8.h>

namespace device {

namespace {
JavaVM* g_vm = nullptr;

const char* kindName(JValue::Kind kind) {
  switch (kind) {
    case JValue::Kind::Void: return "void";
    case JValue::Kind::Boolean: return "boolean";
    case JValue::Kind::Int: return "int";
    case JValue::Kind::String: return "java.lang.String";
  }
  return "?";
}

// One type of a signature at text[*pos]; false for a type the bridge cannot carry.
bool parseType(const std::string& text, size_t* pos, bool allowVoid, JValue::Kind* out) {
  // *pos moves only when a type is accepted, so a failure leaves it at the offending character.
  if (*pos >= text.size()) return false;
  const char c = text[*pos];
  if (c == 'V' && allowVoid) {
    *out = JValue::Kind::Void;
    ++*pos;
    return true;
  }
  if (c == 'Z' || c == 'I') {
    *out = c == 'Z' ? JValue::Kind::Boolean : JValue::Kind::Int;
    ++*pos;
    return true;
  }
  static const std::string kString = "Ljava/lang/String;";
  if (text.compare(*pos, kString.size(), kString) == 0) {
    *out = JValue::Kind::String;
    *pos += kString.size();
    return true;
  }
  return false;
}
}  // namespace

bool Signature::parse(const std::string& text, Signature* out) {
  Signature sig;
  size_t pos = 0;
  if (text.empty() || text[pos++] != '(') return false;
  while (pos < text.size() && text[pos] != ')') {
    JValue::Kind kind;
    // V is refused here: void is a result, never an argument.
    if (!parseType(text, &pos, false, &kind)) return false;
    sig.args.push_back(kind);
  }
  if (pos >= text.size()) return false;
  ++pos;  // ')'
  // Text after the result type fails too. *out is written only after this last check, so a failed
  // parse leaves it untouched.
  if (!parseType(text, &pos, true, &sig.result) || pos != text.size()) return false;
  *out = std::move(sig);
  return true;
}

JavaVM& JavaVM::instance() {
  if (g_vm == nullptr) g_vm = new JavaVM();
  return *g_vm;
}

void JavaVM::reset() {
  // This ends method ids, local references and the object behind a kept instance() reference; the
  // next VM numbers its references from 1 again.
  delete g_vm;
  g_vm = nullptr;
}

bool JavaVM::registerStaticMethod(const std::string& className, const std::string& name,
                                  const std::string& signature, Method body) {
  auto entry = std::make_shared<MethodEntry>();
  if (!Signature::parse(signature, &entry->parsed)) {
    error("RegisterStatic: unsupported signature " + signature + " of " + className + "." + name);
    return false;
  }
  entry->className = className;
  entry->name = name;
  entry->signature = signature;
  entry->body = std::move(body);
  std::shared_ptr<MethodEntry>& slot = methods_[Key(className, name, signature)];
  // The replaced entry is kept alive because a jmethodID is a raw pointer to it. callStaticMethod
  // can then still read its names, sees another entry under the key and reports the old id as
  // stale.
  if (slot) retired_.push_back(std::move(slot));
  slot = std::move(entry);
  return true;
}

void JavaVM::unregisterClass(const std::string& className) {
  for (auto it = methods_.begin(); it != methods_.end();) {
    if (std::get<0>(it->first) == className) {
      retired_.push_back(std::move(it->second));  // method ids handed out stay readable
      it = methods_.erase(it);
    }
    else
      ++it;
  }
}

bool JavaVM::hasClass(const std::string& className) const {
  // A class has no record of its own: it exists while at least one static method is registered
  // under its name.
  for (const auto& [key, entry] : methods_)
    if (std::get<0>(key) == className) return true;
  return false;
}

bool JavaVM::registerNative(const std::string& className, const std::string& name, const std::string& signature,
                            Method body) {
  auto entry = std::make_shared<MethodEntry>();
  if (!Signature::parse(signature, &entry->parsed)) {
    error("RegisterNatives: unsupported signature " + signature + " of " + className + "." + name);
    return false;
  }
  entry->className = className;
  entry->name = name;
  entry->signature = signature;
  entry->body = std::move(body);
  // Nothing is retired here: callers reach natives by key and are never given a pointer to the
  // entry.
  natives_[Key(className, name, signature)] = std::move(entry);
  return true;
}

bool JavaVM::hasNative(const std::string& className, const std::string& name, const std::string& signature) const {
  return natives_.count(Key(className, name, signature)) != 0;
}

JValue JavaVM::callNative(const std::string& className, const std::string& name, const std::string& signature,
                          const std::vector<JValue>& args) {
  auto it = natives_.find(Key(className, name, signature));
  if (it == natives_.end()) {
    error("UnsatisfiedLinkError: " + className + "." + name + signature);
    Signature sig;
    return Signature::parse(signature, &sig) ? zeroOf(sig.result) : JValue();
  }
  // The entry may re-register natives while it runs: hold it.
  std::shared_ptr<MethodEntry> entry = it->second;
  if (!checkArgs(*entry, args, "native call")) return zeroOf(entry->parsed.result);
  return entry->body(args);
}

bool JavaVM::getStaticMethodInfo(StaticMethodInfo* info, const std::string& className, const std::string& name,
                                 const std::string& signature) {
  if (!hasClass(className)) return false;  // ClassNotFoundException, cleared by the caller's helper
  auto it = methods_.find(Key(className, name, signature));
  if (it == methods_.end()) return false;  // NoSuchMethodError, likewise
  // Each successful lookup creates a new reference, even for a class already looked up, so each
  // needs its own deleteLocalRef.
  const jobject ref = nextRef();
  classes_[ref] = className;
  info->classID = ref;
  info->methodID = it->second.get();
  return true;
}

JValue JavaVM::callStaticMethod(jclass cls, jmethodID method, const std::vector<JValue>& args) {
  auto c = classes_.find(cls);
  if (c == classes_.end() || method == nullptr) {
    error("CallStatic: invalid class reference");
    return method != nullptr ? zeroOf(method->parsed.result) : JValue();
  }
  // The method must still be registered: a class unloaded since the lookup
  // has no code to run.
  auto m = methods_.find(Key(method->className, method->name, method->signature));
  // The pointer comparison catches a method registered again under the same key, and the last test
  // an id paired with another class's reference.
  if (m == methods_.end() || m->second.get() != method || method->className != c->second) {
    error("CallStatic: stale method " + method->className + "." + method->name);
    return JValue();
  }
  std::shared_ptr<MethodEntry> entry = m->second;
  if (!checkArgs(*entry, args, "CallStatic")) return zeroOf(entry->parsed.result);
  JValue result = entry->body(args);
  if (result.kind() != entry->parsed.result) {
    error("CallStatic: " + entry->name + " answered " + kindName(result.kind()) + ", declared " +
          kindName(entry->parsed.result));
    return zeroOf(entry->parsed.result);
  }
  return result;
}

jstring JavaVM::newStringUTF(const std::string& utf8) {
  if (!utf8::is_valid(utf8.begin(), utf8.end())) {
    error("NewStringUTF: input is not valid UTF-8");
    return 0;
  }
  const jstring ref = nextRef();
  strings_[ref] = utf8::utf8to16(utf8);
  return ref;
}

std::string JavaVM::getStringUTFChars(jstring s) const {
  auto it = strings_.find(s);
  return it == strings_.end() ? std::string() : utf8::utf16to8(it->second);
}

void JavaVM::deleteLocalRef(jobject ref) {
  if (ref == 0) return;
  // Both maps draw their numbers from nextRef(), so a reference is in at most one of them and the
  // order of the two erases does not matter. Deleting twice finds neither and is recorded.
  if (strings_.erase(ref) == 0 && classes_.erase(ref) == 0) error("DeleteLocalRef: unknown reference");
}

// Counting up before use makes the first reference 1 and leaves 0 to mean null.
jobject JavaVM::nextRef() { return ++lastRef_; }

JValue JavaVM::zeroOf(JValue::Kind kind) const {
  switch (kind) {
    case JValue::Kind::Boolean: return JValue::boolean(false);
    case JValue::Kind::Int: return JValue::integer(0);
    case JValue::Kind::String: return JValue::string(0);
    case JValue::Kind::Void: break;
  }
  return JValue();
}

bool JavaVM::checkArgs(const MethodEntry& entry, const std::vector<JValue>& args, const char* what) {
  bool ok = args.size() == entry.parsed.args.size();
  // A wrong count has already cleared ok, so the loop never indexes past the shorter list.
  for (size_t i = 0; ok && i < args.size(); ++i) ok = args[i].kind() == entry.parsed.args[i];
  if (!ok) error(std::string(what) + ": arguments do not match " + entry.className + "." + entry.name + entry.signature);
  return ok;
}

void JavaVM::error(std::string message) { errors_.push_back("JNI ERROR: " + std::move(message)); }

std::string toValidUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The result can outgrow the reserved size: a lone 0xFF byte becomes the three bytes of U+FFFD.
  utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(out));
  return out;
}

jstring toJavaString(const std::string& bytes) {
  // Asset ids and server texts are bytes, not always UTF-8: a checking VM
  // would abort the process on them.
  if (utf8::is_valid(bytes.begin(), bytes.end())) return JavaVM::instance().newStringUTF(bytes);
  return JavaVM::instance().newStringUTF(toValidUtf8(bytes));
}

}  // namespace device
