// Public: `ResourceCipher`, the process-wide decryption of protected
// resource files: a fixed sign followed by XXTEA ciphertext of the
// plaintext's little-endian words and one word holding its length.
//
// The key is never part of the program: `configureFromEnvironment()` reads
// it from the environment variable "ZELK_RESOURCE_KEY" (the key bytes) or,
// when that is unset, from the file named by "ZELK_RESOURCE_KEY_FILE" (its
// bytes, one trailing line break dropped). With neither, decryption stays
// off (one log line says so) and every buffer is used as it is.
//
// installFileHook() puts the decryption under the engine's decrypting file
// readers (FileUtils::getDecryptedDataFromFile and what is built on it: the
// scripts' file reads, image decoding); configureFromEnvironment() installs
// it. Decryption itself still depends only on the key being set.
//
// Written once on the main thread before resources are read; read-only
// afterwards (loading threads may read it without a lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {
class Data;
}

class ResourceCipher {
 public:
  // The sign in front of every protected file; a format marker, not a secret.
  static constexpr const char* kSign = "eax.lssonjpy.vxbh";
  static constexpr const char* kKeyVariable = "ZELK_RESOURCE_KEY";
  static constexpr const char* kKeyFileVariable = "ZELK_RESOURCE_KEY_FILE";

  // Frees key and sign first; enables decryption only with both present
  // and non-empty.
  static void setKeyAndSign(const char* key, int keyLength, const char* sign, int signLength);
  static void cleanup();
  static bool enabled();
  // Reads the key setting (see above) and sets it with the standard sign.
  // True when decryption is on afterwards.
  static bool configureFromEnvironment();
  // The key setting's bytes ("" when neither variable gives one; a log line
  // says why), read without changing the cipher.
  static std::string keyFromSetting();
  static void installFileHook();

  // True when the buffer is protected (decryption on, longer than the sign,
  // starting with it); *out then holds the plaintext, or "" when the length
  // word is not valid (a wrong key or a damaged file). False leaves *out alone.
  static bool decryptData(const char* bytes, size_t size, std::string* out);
  // decryptData over the text; on true the text holds the result.
  static bool decryptString(std::string& text);
  // decryptData over a data object; on true *out holds the result.
  static bool decryptDataObject(const vx::Data& data, vx::Data* out);
  // Reads a file through the engine's search paths ("" when missing) and
  // decrypts it when protected. False, with *out empty and a log line, when
  // it was protected and did not decrypt (a wrong key or a damaged file).
  static bool readResource(const std::string& filename, std::string* out);

  // The file format itself, for the encrypt tool and tests: sign + XXTEA of
  // `plain` under the first 16 bytes of `key` (zero-filled).
  static std::string encrypt(const std::string& plain, const std::string& key, const std::string& sign = kSign);
  // The ciphertext after the sign; false when the length word is not valid.
  static bool decryptPayload(const char* bytes, size_t size, const std::string& key, std::string* out);
};

// `ScriptKeyHolder`: the key material from the launch to the script host
// start. The launch handler fills it from the key setting (the same one the
// cipher reads; no key is built into the program) and hands its bytes, with
// the sign, to ResourceCipher::setKeyAndSign; the script host start gives
// the same key and sign to the Lua host and then deletes the holder. While
// a holder exists, the script host start has not run yet.
class ScriptKeyHolder {
 public:
  explicit ScriptKeyHolder(std::string key) : key_(std::move(key)) {}
  static ScriptKeyHolder* fromSetting() { return new ScriptKeyHolder(ResourceCipher::keyFromSetting()); }
  const char* getKey() const { return key_.data(); }
  int getKeyLength() const { return static_cast<int>(key_.size()); }

 private:
  std::string key_;
};
