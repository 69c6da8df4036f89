/*
 * Loads a whole file unchanged, in binary mode; one that cannot be opened gives the same result as
 * an empty file.
 */
#include "battle/support/file_loader.h"

#include <fstream>
#include <iterator>

namespace zelkbattle {

std::string PlainFileLoader::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zelkbattle
