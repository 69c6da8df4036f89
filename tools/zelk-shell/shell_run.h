// Internal to the zelk-shell tool: one headless run of the game shell on
// the fake device - the Java side loads the library and reports a
// 1280 x 800 surface; the shell launches (logo scene, script host start,
// hot-fix scene) and runs the package's entry script - against the
// in-process game server on 127.0.0.1.
//
// The package's scripts learn the server and the battle configuration from
// three globals set before the entry script runs: ZELK_SERVER_HOST,
// ZELK_SERVER_PORT and ZELK_BATTLE_CONFIG (a directory ending in "/").
//
// The engine runs on virtual time (frameMs per frame) with a short sleep
// per frame, so the socket's replies arrive while the battle plays.
//
// With loopbackCdn the hot update runs for real against a gate host and a
// CDN on 127.0.0.1 (plain http allowed for them): the CDN's entry script is
// the package's with one line in front, so the update shows in the output.
// Every message dialog the run shows is confirmed, as a player would.
//
// Exit status: 0 when the scripts closed the application (CloseApp) with
// no script error and the server answered a verification; 1 for a script
// error or a close without verification; 3 when the frame bound passed; 2
// for a bad command line.
#pragma once

#include <string>

namespace zelkshell {

struct ShellOptions {
  std::string package = ZELK_SAMPLES_DIR "/app";
  std::string battle = ZELK_SAMPLES_DIR "/battles/quick_3v3.txtpb";
  std::string config = ZELK_SAMPLES_DIR "/config";
  int frameMs = 50;
  int maxFrames = 20000;
  int width = 1280;
  int height = 800;
  bool help = false;
  // A loopback gate host and CDN that offer one updated file (the entry
  // script) as resource version 2; the run's dialogs are confirmed.
  bool loopbackCdn = false;
};

bool parseCommandLine(int argc, char** argv, ShellOptions* out, std::string* error);
int run(const ShellOptions& options);

}  // namespace zelkshell
