// Internal to tools/: the command-line reading every zelk tool shares.
//
// One table of options per command; `--name value` and `--name=value` mean
// the same; `--help` and `-h` are always understood. A problem is reported
// as one line that names the argument, so the tools can print it with a
// hint to `--help` and exit 2 instead of dumping their whole usage.
#pragma once

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelkcli {

constexpr int kUsageError = 2;

struct Option {
  const char* name;  // with its dashes: "--frame-ms"
  bool takesValue;
};

struct Parsed {
  bool help = false;
  std::map<std::string, std::string> values;  // options with a value, the last one given
  std::set<std::string> flags;                // options without one
  std::vector<std::string> positionals;

  bool has(const std::string& name) const { return flags.count(name) != 0 || values.count(name) != 0; }
};

// Reads argv[first..argc). Returns "" when every argument was understood,
// else the one-line problem ("unknown option '--x'").
inline std::string parse(int argc, char** argv, int first, std::initializer_list<Option> options,
                         Parsed* out) {
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      out->positionals.push_back(arg);
      continue;
    }
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const Option* option = nullptr;
    for (const Option& o : options) {
      if (name == o.name) option = &o;
    }
    if (option == nullptr) return "unknown option '" + name + "'";
    if (!option->takesValue) {
      if (eq != std::string::npos) return "option '" + name + "' takes no value";
      out->flags.insert(name);
    } else if (eq != std::string::npos) {
      out->values[name] = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      out->values[name] = argv[++i];
    } else {
      return "option '" + name + "' needs a value";
    }
  }
  return "";
}

// A whole decimal number within [min, max]; "" when it is one, else the
// problem naming the option and the range.
inline std::string readInt(const std::string& name, const std::string& text, long long min, long long max,
                           int* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < min || v > max) {
    return "option '" + name + "' wants a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + text + "'";
  }
  *out = static_cast<int>(v);
  return "";
}

// A positive number, fractions allowed.
inline std::string readPositive(const std::string& name, const std::string& text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(v > 0)) {
    return "option '" + name + "' wants a positive number, not '" + text + "'";
  }
  *out = v;
  return "";
}

}  // namespace zelkcli
