// zelk-host SCRIPT.lua [--max-seconds N] [--frame-ms N]
#include <cstdio>
#include <string>

#include "tools/zelk-host/desktop_host.h"

int main(int argc, char** argv) {
  // Line-buffered, so a reader of the pipe sees each printed line as it comes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zelkhost::HostOptions options;
  std::string error;
  if (!zelkhost::parseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zelk-host: %s\nusage: zelk-host SCRIPT.lua [--max-seconds N] [--frame-ms N]\n",
                 error.c_str());
    return 2;
  }
  return zelkhost::run(options);
}
