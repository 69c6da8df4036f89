// Test support: runs a command line through the shell and keeps what it
// wrote to standard output and how it ended, for the tests that drive the
// project's tools as a user would.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zelktest {

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not start or did not exit
  std::string out;  // standard output, whole
};

// `command` goes to /bin/sh as it is: redirect its standard error there.
inline CommandResult runCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace zelktest
