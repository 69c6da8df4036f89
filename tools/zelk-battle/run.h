// Internal to the zelk-battle tool: the `run` subcommand, which plays a
// battle from its start message to its end as the game scripts would.
//
//   zelk-battle run FILE [--config DIR] [--in-place] [--frame-ms N]
//                   [--commands FILE] [--ack-delay MS] [--rollback-window MS]
//                   [--events] [--json] [--sync-test]
#pragma once

namespace zelktool {

// argv[0] is the subcommand's own name. Exit status 0 on a finished battle,
// 3 when the sync test finds a step that plays differently a second time,
// 1 when an input cannot be read or parsed, the configuration does not load
// or the battle does not finish, 2 on a usage error.
int runCommand(int argc, char** argv);

}  // namespace zelktool
