/*
 * Recognises buffers that begin with a sign, decrypts what follows with XXTEA and can also produce
 * that format. The key and sign sit in one process-wide state: configureFromEnvironment fills it
 * through setKeyAndSign, and decryptData reads it. The file hook, readResource, decryptString and
 * decryptDataObject all go through decryptData, which reports whether a buffer was protected, not
 * whether its decryption succeeded; a failure shows as an empty result. decryptPayload and encrypt
 * take the key as an argument and leave the state alone.
 */
#include "app/resource_cipher.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"

namespace {

struct CipherState {
  std::string key;
  std::string sign;
  bool enabled = false;
};
CipherState& state() {
  static CipherState s;
  return s;
}

constexpr uint32_t kDelta = 0x9e3779b9u;

// Packs the key little-endian into four words: bytes past the sixteenth are ignored and a shorter
// key is padded with zeros, so "ab" gives k[0] = 0x6261 and three zero words.
void keyWords(const std::string& key, uint32_t k[4]) {
  unsigned char bytes[16] = {0};
  std::memcpy(bytes, key.data(), key.size() < 16 ? key.size() : 16);
  for (int i = 0; i < 4; ++i) {
    // The top byte is made unsigned first, since a value of 128 or more shifted by 24 does not fit
    // an int.
    k[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) | (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
  }
}

// Little-endian words, a partial last word zero-filled.
std::vector<uint32_t> toWords(const char* bytes, size_t size) {
  std::vector<uint32_t> w((size + 3) / 4, 0);
  for (size_t i = 0; i < size; ++i) w[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
  return w;
}

std::string toBytes(const std::vector<uint32_t>& w, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((w[i / 4] >> (8 * (i % 4))) & 0xff);
  return out;
}

// Uses the y, z, sum, p, e and k of the function it expands in, so both loops must keep these
// names and set them before each use.
#define ZELK_XXTEA_MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)))

// The corrected block TEA over n >= 2 words.
void xxteaEncrypt(std::vector<uint32_t>& v, const uint32_t k[4]) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  // Fewer words get more rounds: n = 3 gives 6 + 17 = 23, and from n = 53 on it is 6.
  uint32_t rounds = 6 + 52 / n, sum = 0, z = v[n - 1], y, p, e;
  while (rounds-- > 0) {
    sum += kDelta;
    e = (sum >> 2) & 3;
    for (p = 0; p < n - 1; ++p) {
      y = v[p + 1];
      z = v[p] += ZELK_XXTEA_MX;
    }
    y = v[0];
    z = v[n - 1] += ZELK_XXTEA_MX;
  }
}

void xxteaDecrypt(std::vector<uint32_t>& v, const uint32_t k[4]) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  // Starts from the sum that encryption ended with, wrapping modulo 2^32, and undoes the words
  // from last to first.
  uint32_t rounds = 6 + 52 / n, sum = rounds * kDelta, y = v[0], z, p, e;
  while (rounds-- > 0) {
    e = (sum >> 2) & 3;
    for (p = n - 1; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= ZELK_XXTEA_MX;
    }
    z = v[n - 1];
    y = v[0] -= ZELK_XXTEA_MX;
    sum -= kDelta;
  }
}

#undef ZELK_XXTEA_MX

}  // namespace

void ResourceCipher::cleanup() {
  state().key.clear();
  state().sign.clear();
}

void ResourceCipher::setKeyAndSign(const char* key, int keyLength, const char* sign, int signLength) {
  cleanup();
  state().enabled = false;
  if (key == nullptr || sign == nullptr || keyLength <= 0 || signLength <= 0) return;
  state().key.assign(key, static_cast<size_t>(keyLength));
  state().sign.assign(sign, static_cast<size_t>(signLength));
  state().enabled = true;
}

bool ResourceCipher::enabled() { return state().enabled; }

std::string ResourceCipher::keyFromSetting() {
  std::string key;
  if (const char* k = std::getenv(kKeyVariable); k != nullptr && k[0] != '\0') {
    key = k;
  } else if (const char* path = std::getenv(kKeyFileVariable); path != nullptr && path[0] != '\0') {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      vx::log("===>ResourceCipher: cannot read the key file named by %s; decryption is off", kKeyFileVariable);
    } else {
      key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // Line feed first, then carriage return, so a file ending in either LF or CRLF gives the
      // same key.
      if (!key.empty() && key.back() == '\n') key.pop_back();
      if (!key.empty() && key.back() == '\r') key.pop_back();
    }
  }
  // Said once per process: a host configures every Lua state it makes.
  static std::atomic<bool> saidNoKey{false};
  // exchange returns the old value, so only the first caller without a key prints.
  if (key.empty() && !saidNoKey.exchange(true)) {
    std::fprintf(stderr, "ResourceCipher: no key set (%s or %s); protected resources are not decrypted\n",
                 kKeyVariable, kKeyFileVariable);
  }
  return key;
}

bool ResourceCipher::configureFromEnvironment() {
  // Installed even without a key; the hook then returns false for each buffer because decryption
  // is off.
  installFileHook();
  const std::string key = keyFromSetting();
  if (key.empty()) {
    setKeyAndSign(nullptr, 0, nullptr, 0);
    return false;
  }
  setKeyAndSign(key.data(), static_cast<int>(key.size()), kSign, static_cast<int>(std::strlen(kSign)));
  return true;
}

bool ResourceCipher::decryptDataObject(const vx::Data& data, vx::Data* out) {
  std::string plain;
  if (!decryptData(reinterpret_cast<const char*>(data.getBytes()), data.getSize(), &plain)) return false;
  out->copy(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  return true;
}

void ResourceCipher::installFileHook() {
  vx::FileUtils::getInstance()->setDecryptor([](const unsigned char* bytes, size_t size, vx::Data* out) {
    std::string plain;
    if (!decryptData(reinterpret_cast<const char*>(bytes), size, &plain)) return false;
    out->copy(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    return true;
  });
}

bool ResourceCipher::readResource(const std::string& filename, std::string* out) {
  std::string bytes = vx::FileUtils::getInstance()->getStringFromFile(filename);
  const bool protectedFile = decryptString(bytes);
  // decryptString returns true even when decryption fails and leaves the text empty, which tells a
  // bad key from an unprotected file.
  const bool undecryptable = protectedFile && bytes.empty();
  if (undecryptable) vx::log("===>cannot decrypt %s: wrong key or damaged file", filename.c_str());
  *out = std::move(bytes);
  return !undecryptable;
}

bool ResourceCipher::decryptPayload(const char* bytes, size_t m, const std::string& key, std::string* out) {
  std::vector<uint32_t> v = toWords(bytes, m);
  if (v.size() >= 2) {
    uint32_t k[4];
    keyWords(key, k);
    xxteaDecrypt(v, k);
  }
  // A single word is not decrypted: only its length check applies.
  if (v.empty()) return false;
  const int64_t length = v.back();
  const int64_t mm = static_cast<int64_t>(m);
  // Padding adds at most 3 bytes and the length word 4, so 12 bytes of ciphertext allow a length
  // of 5 to 8. The comparison is signed because mm - 7 can be negative, and the upper bound keeps
  // toBytes inside v.
  if (length < mm - 7 || length > mm - 4) return false;
  *out = toBytes(v, static_cast<size_t>(length));
  return true;
}

bool ResourceCipher::decryptData(const char* bytes, size_t size, std::string* out) {
  const CipherState& s = state();
  // The size is checked before memcmp, which may read the sign's full length from the buffer.
  if (!s.enabled || bytes == nullptr || size <= s.sign.size()) return false;
  if (std::memcmp(bytes, s.sign.data(), s.sign.size()) != 0) return false;
  std::string plain;
  if (!decryptPayload(bytes + s.sign.size(), size - s.sign.size(), s.key, &plain)) plain.clear();
  *out = std::move(plain);
  return true;
}

bool ResourceCipher::decryptString(std::string& text) {
  std::string out;
  if (!decryptData(text.data(), text.size(), &out)) return false;
  text = std::move(out);
  return true;
}

std::string ResourceCipher::encrypt(const std::string& plain, const std::string& key, const std::string& sign) {
  std::vector<uint32_t> v = toWords(plain.data(), plain.size());
  // Added before encryption, so it is scrambled with the text: "hello" becomes two words plus the
  // length 5, which makes 12 bytes after the sign.
  v.push_back(static_cast<uint32_t>(plain.size()));
  uint32_t k[4];
  keyWords(key, k);
  xxteaEncrypt(v, k);  // always two words or more: the length word is added
  return sign + toBytes(v, v.size() * 4);
}
