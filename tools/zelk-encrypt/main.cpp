// zelk-encrypt: writes a protected resource file the way the client reads
// them (the resource sign, then XXTEA of the bytes and their length).
//
//   zelk-encrypt IN OUT
//
// The key comes from the same setting the client reads: the environment
// variable ZELK_RESOURCE_KEY, or the file named by ZELK_RESOURCE_KEY_FILE.
// It is never given on the command line (command lines are visible to every
// user of the machine).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/resource_cipher.h"

namespace {

bool readKey(std::string* key) {
  if (const char* k = std::getenv(ResourceCipher::kKeyVariable); k != nullptr && k[0] != '\0') {
    *key = k;
    return true;
  }
  const char* path = std::getenv(ResourceCipher::kKeyFileVariable);
  if (path == nullptr || path[0] == '\0') return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  key->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!key->empty() && key->back() == '\n') key->pop_back();
  if (!key->empty() && key->back() == '\r') key->pop_back();
  return !key->empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelk-encrypt IN OUT (key in %s or the file named by %s)\n",
                 ResourceCipher::kKeyVariable, ResourceCipher::kKeyFileVariable);
    return 2;
  }
  std::string key;
  if (!readKey(&key)) {
    std::fprintf(stderr, "zelk-encrypt: no key: set %s or %s\n", ResourceCipher::kKeyVariable,
                 ResourceCipher::kKeyFileVariable);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zelk-encrypt: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  const std::string cipher = ResourceCipher::encrypt(plain, key);
  out.write(cipher.data(), static_cast<std::streamsize>(cipher.size()));
  if (!out) {
    std::fprintf(stderr, "zelk-encrypt: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
