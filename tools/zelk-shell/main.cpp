// zelk-shell [PACKAGE_DIR] [--battle FILE] [--config DIR] [--frame-ms N] [--max-frames N] [--loopback-cdn]
#include <cstdio>
#include <string>

#include "tools/zelk-shell/shell_run.h"

namespace {

// The frame-time range and the exit statuses repeat what parseCommandLine and run() enforce, so a
// change there needs one here.
const char kUsage[] =
    "usage: zelk-shell [PACKAGE_DIR] [--battle FILE] [--config DIR] [--frame-ms N] [--max-frames N]\n"
    "                  [--loopback-cdn]\n"
    "  Runs the game shell headless on the fake device: load, a 1280x800 surface,\n"
    "  the logo, the script host start, the hot-fix scene, then the package's entry\n"
    "  script, against an in-process game server on 127.0.0.1 that sends the start\n"
    "  message, acknowledges commands and answers the verification.\n"
    "  PACKAGE_DIR   the application package (default: the shipped samples/app)\n"
    "  --battle      the start message the server sends (default samples/battles/quick_3v3.txtpb)\n"
    "  --config      the battle configuration directory (default samples/config)\n"
    "  --frame-ms    virtual milliseconds per engine frame, 1 to 1000 (default 50)\n"
    "  --max-frames  give up after N frames, exit status 3 (default 20000)\n"
    "  --loopback-cdn  run the hot update against a gate host and CDN on 127.0.0.1\n"
    "                that offer an updated entry script (dialogs are confirmed)\n"
    "Exit status: 0 once the scripts printed the result and closed the shell after\n"
    "the server's verdict; 1 on a script error or an early close; 2 for a bad\n"
    "command line; 3 when the frame bound passed.\n";

}  // namespace

// Status 2 is given here alone; 0, 1 and 3 come back from run(), apart from the 0 after the help
// text.
int main(int argc, char** argv) {
  // Has to come before the first output on stdout. The server thread prints to the same stream,
  // and line buffering passes its report lines on as they are finished.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zelkshell::ShellOptions options;
  std::string error;
  // A failed parse leaves options at its defaults and puts the reason in error.
  if (!zelkshell::parseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zelk-shell: %s (see 'zelk-shell --help')\n", error.c_str());
    return 2;
  }
  // Requested help goes to standard output, while complaints about the command line go to standard
  // error.
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Blocks until the shell has closed or given up and everything is torn down.
  return zelkshell::run(options);
}
