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
#include "tools/cli/args.h"

namespace {

const char kUsage[] =
    "usage: zelk-encrypt IN OUT\n"
    "  Writes OUT as the protected form of the file IN, the way the client reads\n"
    "  protected resources (the resource sign, then XXTEA of the bytes and their\n"
    "  length).\n"
    "  The key comes from the environment, never from the command line:\n"
    "  ZELK_RESOURCE_KEY, or the file named by ZELK_RESOURCE_KEY_FILE.\n"
    "Exit status: 0 when OUT is written; 1 when IN cannot be read or OUT cannot\n"
    "be written; 2 for a bad command line or no key.\n";

int misuse(const std::string& problem) {
  std::fprintf(stderr, "zelk-encrypt: %s (see 'zelk-encrypt --help')\n", problem.c_str());
  return zelkcli::kUsageError;
}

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
  zelkcli::Parsed args;
  const std::string problem = zelkcli::parse(argc, argv, 1, {}, &args);
  if (!problem.empty()) return misuse(problem);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.positionals.size() < 2) return misuse(args.positionals.empty() ? "no IN given" : "no OUT given");
  if (args.positionals.size() > 2) return misuse("IN and OUT only, got '" + args.positionals[2] + "' too");
  const std::string inPath = args.positionals[0];
  const std::string outPath = args.positionals[1];
  std::string key;
  if (!readKey(&key)) {
    std::fprintf(stderr, "zelk-encrypt: no key: set %s or %s\n", ResourceCipher::kKeyVariable,
                 ResourceCipher::kKeyFileVariable);
    return 2;
  }
  std::ifstream in(inPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zelk-encrypt: cannot read %s\n", inPath.c_str());
    return 1;
  }
  std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  const std::string cipher = ResourceCipher::encrypt(plain, key);
  out.write(cipher.data(), static_cast<std::streamsize>(cipher.size()));
  // Bytes that fit the stream's buffer reach the file only here: a full
  // disk shows at the close, not at the write.
  out.close();
  if (!out) {
    std::fprintf(stderr, "zelk-encrypt: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}
