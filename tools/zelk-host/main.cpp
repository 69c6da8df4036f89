// zelk-host SCRIPT.lua [--max-seconds N] [--frame-ms N]
#include <cstdio>
#include <string>

#include "tools/zelk-host/desktop_host.h"

namespace {

const char kUsage[] =
    "usage: zelk-host SCRIPT.lua [--max-seconds N] [--frame-ms N]\n"
    "  Runs SCRIPT.lua with the registered modules and ticks the frame scheduler\n"
    "  until the script calls vx.exit(code).\n"
    "  --max-seconds  give up after N seconds, exit status 3 (default 60)\n"
    "  --frame-ms     milliseconds per frame, 1 to 60000 (default 16)\n"
    "Exit status: the script's code; 1 when the script raised an error; 2 for a\n"
    "bad command line; 3 when the time bound passed.\n";

}  // namespace

int main(int argc, char** argv) {
  // Line-buffered, so a reader of the pipe sees each printed line as it comes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zelkhost::HostOptions options;
  std::string error;
  if (!zelkhost::parseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zelk-host: %s (see 'zelk-host --help')\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return zelkhost::run(options);
}
