/*
 * Switches a staged tree into the storage folder by renames, with a journal on disk that lets an
 * interrupted switch be settled later. The commit records its plan as "begin", moves the old
 * occupants to the backup folder, moves the staged files in, and rewrites the journal as "done"
 * before cleaning up. Recovery reads that state: "begin" puts the old files back, "done" only
 * completes the cleanup. The folders must share one file system, since a rename cannot cross to
 * another.
 */
#include "platform/assets/staged_commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace vx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMagic = "zelk-hot-update-journal 1";

// Paths are relative, so one entry names the same file in the staged, storage and backup folders.
// The journal holds one per line, so a name must not contain a line break.
struct Journal {
  std::string state;  // "begin" or "done"
  std::vector<std::string> backups;
  std::vector<std::string> installs;
};

// Looks at the link itself, so a dangling link still counts as present. A path that cannot be
// examined counts as absent.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Writes and syncs a temporary file, then renames it over the journal, so a process stopped midway
// leaves the previous journal in place, not half of a new one. A short write counts as a failure.
bool writeJournal(const std::string& path, const Journal& j, std::string* error) {
  std::string text = std::string(kMagic) + "\nstate " + j.state + "\n";
  for (const std::string& b : j.backups) text += "backup " + b + "\n";
  for (const std::string& i : j.installs) text += "install " + i + "\n";
  text += "end\n";
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) {
    // The call stands before "&& ok" so that it runs even after a failed write; the same order
    // below makes sure the descriptor is closed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
  }
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) *error = "cannot write the journal " + path;
  return ok;
}

// False when there is no whole journal (a torn one has no "end").
bool readJournal(const std::string& path, Journal* j) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return false;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    if (line.rfind("state ", 0) == 0) j->state = line.substr(6);
    else if (line.rfind("backup ", 0) == 0) j->backups.push_back(line.substr(7));
    else if (line.rfind("install ", 0) == 0) j->installs.push_back(line.substr(8));
  }
  return ended && (j->state == "begin" || j->state == "done");
}

// Folders are not listed, so an empty one is not installed; move() creates the parents that files
// need.
void listFiles(const fs::path& root, std::vector<std::string>* out) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory()) out->push_back(fs::relative(it->path(), root).generic_string());
  }
}

void removeAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// The result of creating the parent is overwritten on purpose of the rename's: a parent that could
// not be made shows up as a failed rename.
bool move(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::rename(from, to, ec);
  if (ec) *error = "cannot move " + from.string() + " to " + to.string() + ": " + ec.message();
  return !ec;
}

// Decides from what stands in the folders, not from how far the commit got, so it works after a
// stop at any move and can be run again.
std::string rollBack(const CommitPaths& paths, const Journal& j, std::string* error) {
  const std::set<std::string> backedUp(j.backups.begin(), j.backups.end());
  // New files out: whatever stands at an install path is new once its old
  // occupant is in the backup folder, or when it had none.
  for (auto it = j.installs.rbegin(); it != j.installs.rend(); ++it) {
    const fs::path target = fs::path(paths.storage) / *it;
    if (!present(target)) continue;
    if (backedUp.count(*it) != 0 && !present(fs::path(paths.backup) / *it)) continue;  // still the old one
    removeAll(target);
  }
  bool ok = true;
  for (const std::string& b : j.backups) {
    const fs::path saved = fs::path(paths.backup) / b;
    if (!present(saved)) continue;  // never moved
    // An install of "a/b" over an old file "a" has left a folder at "a", and a file cannot be
    // renamed onto a folder.
    removeAll(fs::path(paths.storage) / b);
    ok = move(saved, fs::path(paths.storage) / b, error) && ok;
  }
  // The journal and backup stay, so the next recovery can try the remaining files again.
  if (!ok) return "rollback failed";
  removeAll(paths.staged);
  removeAll(paths.backup);
  std::remove(paths.journal.c_str());
  return "rolled back";
}

// The journal goes last: a stop before that leaves "done" on disk, and the next recovery repeats
// the cleanup.
std::string finish(const CommitPaths& paths) {
  removeAll(paths.backup);
  removeAll(paths.staged);
  std::remove(paths.journal.c_str());
  return "finished";
}

}  // namespace

CommitResult commitStaged(const CommitPaths& paths, const std::string& manifestName, int stopAfter) {
  CommitResult result;
  int steps = 0;
  const auto stop = [&] {
    // With 0 the first check already stops, before the journal is written; with 1 the commit stops
    // right after writing it, with nothing moved.
    if (stopAfter >= 0 && ++steps > stopAfter) {
      result.stopped = true;
      return true;
    }
    return false;
  };
  Journal j;
  j.state = "begin";
  listFiles(paths.staged, &j.installs);
  std::sort(j.installs.begin(), j.installs.end());
  const auto manifest = std::find(j.installs.begin(), j.installs.end(), manifestName);
  // For example "a", "project.manifest", "z" becomes "a", "z", "project.manifest", so storage does
  // not name the new version before its other files are in.
  if (manifest != j.installs.end()) std::rotate(manifest, manifest + 1, j.installs.end());  // last
  std::set<std::string> seen;
  // For "ui/a.png", a file at "ui" is set aside while a folder there stays, then "ui/a.png" itself
  // if it exists. The set keeps a prefix shared by several installs from being listed twice.
  for (const std::string& install : j.installs) {
    // A file or link where a folder is needed, then the path itself.
    for (size_t slash = install.find('/'); slash != std::string::npos; slash = install.find('/', slash + 1)) {
      const std::string prefix = install.substr(0, slash);
      std::error_code ec;
      const fs::file_status st = fs::symlink_status(fs::path(paths.storage) / prefix, ec);
      if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::directory && seen.insert(prefix).second)
        j.backups.push_back(prefix);
    }
    if (present(fs::path(paths.storage) / install) && seen.insert(install).second) j.backups.push_back(install);
  }
  // Rollback takes whatever is in the backup folder as this commit's old files, so leftovers must
  // go first. An interrupted commit therefore needs recoverCommit() before a new one starts, or
  // its saved files are lost here.
  removeAll(paths.backup);
  std::remove((paths.journal + ".tmp").c_str());
  if (stop()) return result;
  // Must be on disk before the first move, since recovery knows the moved files only from it. A
  // failure here leaves storage untouched.
  if (!writeJournal(paths.journal, j, &result.error)) return result;
  for (const std::string& b : j.backups) {
    if (stop()) return result;
    if (!move(fs::path(paths.storage) / b, fs::path(paths.backup) / b, &result.error)) {
      // The rollback's own error is dropped so that the result keeps the reason the move failed.
      std::string ignored;
      rollBack(paths, j, &ignored);
      return result;
    }
  }
  for (const std::string& i : j.installs) {
    if (stop()) return result;
    if (!move(fs::path(paths.staged) / i, fs::path(paths.storage) / i, &result.error)) {
      std::string ignored;
      rollBack(paths, j, &ignored);
      return result;
    }
  }
  if (stop()) return result;
  // This is the turning point: until the new journal replaces the old one a stop is rolled back,
  // afterwards the new version stands.
  j.state = "done";
  if (!writeJournal(paths.journal, j, &result.error)) {
    std::string ignored;
    rollBack(paths, j, &ignored);
    return result;
  }
  if (stop()) return result;
  removeAll(paths.backup);
  if (stop()) return result;
  removeAll(paths.staged);
  if (stop()) return result;
  std::remove(paths.journal.c_str());
  result.ok = true;
  return result;
}

std::string recoverCommit(const CommitPaths& paths, std::string* error) {
  std::remove((paths.journal + ".tmp").c_str());
  Journal j;
  if (!present(paths.journal)) {
    // Stopped before the journal was whole: nothing was moved yet.
    if (present(paths.backup)) removeAll(paths.backup);
    return "";
  }
  if (!readJournal(paths.journal, &j)) {
    *error = "unreadable journal " + paths.journal;
    std::remove(paths.journal.c_str());
    return "";
  }
  // A failed rollback reports its reason through error as well as in the returned text.
  return j.state == "done" ? finish(paths) : rollBack(paths, j, error);
}

}  // namespace vx
