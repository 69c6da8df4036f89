// Internal: the switch from the installed version to a staged one, and its
// journal (the hot update's second phase).
//
// The staged tree holds every file of the new version that differs, the new
// "project.manifest" among them. The commit, in order:
//   1. the journal is written (to a temporary name, flushed, renamed): the
//      paths to set aside and the paths to install, state "begin";
//   2. each installed path in the way is moved to the backup folder: the
//      file a new file replaces, a folder of the same name as a new file, a
//      file (or link) where a new file needs a folder;
//   3. each staged file is moved into storage, "project.manifest" last;
//   4. the journal's state becomes "done" - the commit point;
//   5. the backup folder, the staged tree and the journal are removed.
// recover() reads a journal left by a process that stopped: before the
// commit point it moves the new files out and the set-aside ones back (the
// installed version, complete); after it, it only cleans up (the new one).
// Both steps can be repeated, so a stop during recovery is recovered too.
// All moves are renames within one file system: the staging, backup and
// journal paths sit beside the storage folder.
//
// Main thread or a worker, one at a time for one storage folder.
#pragma once

#include <string>

namespace vx {

struct CommitPaths {
  std::string storage;  // ending in "/"
  std::string staged;   // the staged tree, ending in "/"
  std::string backup;   // ending in "/"
  std::string journal;  // a file
};

struct CommitResult {
  bool ok = false;
  bool stopped = false;  // the test hook stopped it
  std::string error;
};

// Tests: stop after this many steps (each move, each journal write, each
// removal counts one), as a process killed there would; -1 never stops.
CommitResult commitStaged(const CommitPaths& paths, const std::string& manifestName, int stopAfter = -1);

// Finishes or rolls back a commit its journal records. Returns what it did
// ("" when there was no journal, "rolled back", "finished") and the reason
// of a failure in *error.
std::string recoverCommit(const CommitPaths& paths, std::string* error);

}  // namespace vx
