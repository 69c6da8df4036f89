// Internal: the desktop host program - it stands in for the activity and the
// engine's main loop.
//
// run() creates the script engine's Lua state, registers the engine's module
// `vx`, the modules built so far and the host's own functions in `vx`, runs
// the script, then runs the engine's main loop (the director's frame, on the
// time that passed) until the script calls vx.exit(code), the director ends
// (vx.Director:getInstance():endToLua(), status 0) or the time bound passes.
// The file layer's package root is the script's folder.
//
//   vx.exit(code)            ends the run with that status after the current call
//   vx.getTime()             seconds since the host started (monotonic)
//   vx.schedule(fn, secs)    calls fn(dt) every secs seconds (0: every frame); returns an id
//   vx.unschedule(id)
//   vx.readStartMessage(path) the binary bytes of the battle start message in
//                            the file (binary, or protobuf text format when
//                            the name ends in .txtpb) and its message name;
//                            nil and the reason when it does not read
//
// Exit status: the script's code; 1 when the script or a callback raised an
// error (the traceback goes to standard error); 3 when the time bound passed;
// 2 for a bad command line.
#pragma once

#include <string>

namespace zelkhost {

struct HostOptions {
  std::string script;
  double maxSeconds = 60.0;
  int frameMs = 16;
  bool help = false;  // --help: print the usage and run nothing
};

// Parses "SCRIPT.lua [--max-seconds N] [--frame-ms N]" (either option form);
// false, with a one-line reason naming the argument, for anything else.
bool parseCommandLine(int argc, char** argv, HostOptions* out, std::string* error);

int run(const HostOptions& options);

}  // namespace zelkhost
