// The hot update against a hostile or unlucky CDN on 127.0.0.1: each fault
// it must survive - JSON nested without end, a zip bomb and a zip that lies
// about its sizes, a refused zip entry after good ones, a file replacing a
// folder, an asset under the old temporary folder's name, a slow but steady
// link, a stall, a dropped connection resumed with a range request (and a
// server that ignores ranges), a body over its size or over 64 MiB, an HTTP
// error - and a process stopped at every step of the commit. After each,
// storage is checked file by file: the installed version complete, or the
// new one, and the outcome reported matches.
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "tests/platform/assets/assets_fixture.h"

namespace {

using namespace vx;
using namespace assets_test;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// A zip whose one entry holds `actual` bytes of zeros (deflated) and whose
// directory declares `declared` bytes: the archive's sizes are claims.
std::string lyingZip(const std::string& name, size_t actual, uint64_t declared) {
  // compressBound gives the worst case for one-shot deflate and 64 spare bytes come on top, so the
  // single Z_FINISH call below has room to write the whole stream.
  std::string raw(compressBound(actual) + 64, '\0');
  const std::string zeros(actual, '\0');
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and trailer, which is the form a
  // zip entry stores.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(raw.data());
  z.avail_out = static_cast<uInt>(raw.size());
  deflate(&z, Z_FINISH);
  // total_out has to be read before deflateEnd releases the stream. The string shrinks from its
  // worst-case length to the bytes really written.
  raw.resize(z.total_out);
  deflateEnd(&z);
  // The checksum is that of the real zeros, so the declared size is the only false claim in the
  // entry.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  // The process id in the name keeps test processes running side by side from writing over each
  // other's archive.
  const std::string path = "/tmp/zelk_lying_zip_" + std::to_string(::getpid()) + ".zip";
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  // The last argument, 1, asks for raw mode: minizip stores the bytes as they come and does not
  // compress them again. It also leaves the uncompressed size and the CRC to the caller, who gives
  // them at the raw close below, and that is where a false size can enter.
  zipOpenNewFileInZip2(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 1);
  zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size()));
  zipCloseFileInZipRaw(zip, static_cast<uLong>(declared), crc);
  zipClose(zip, nullptr);
  const std::string data = FileUtils::getInstance()->getStringFromFile(path);
  std::remove(path.c_str());
  return data;
}

// Adds to the base fixture a way to lay down an installed version, to read storage back as a map
// of path to bytes, and to keep the last message of each event code. A typical test calls install,
// then serveRemote, then updating and checkUpdate, waits for an event, compares storage() and
// storedVersion(), and ends with drop. Only one manager may live at a time, because extra holds a
// single listener.
class HostileCdnTest : public AssetsManagerTest {
 protected:
  // The installed version: its files and its manifest in storage, as an
  // earlier update left them.
  void install(const std::string& version, const Files& files) {
    // The same paths and bytes go to the files and to the manifest, so the installed version
    // starts out consistent.
    std::vector<Asset> assets;
    for (const auto& [path, bytes] : files) {
      assets.push_back({path, bytes});
      const fs::path target = fs::path(root + "store/") / path;
      // Paths such as dir/b.txt need their folder before the file can be written.
      fs::create_directories(target.parent_path());
      FileUtils::getInstance()->writeStringToFile(bytes, target.string());
    }
    FileUtils::getInstance()->writeStringToFile(manifestJson(version, assets), root + "store/project.manifest");
  }
  // Every file in storage, the manifest aside, with its bytes.
  Files storage() const {
    Files out;
    std::error_code ec;
    // With the error code overload a missing storage folder gives the end iterator instead of an
    // exception, so the result is then an empty map. Tests that expect nothing in storage rely on
    // this.
    for (auto it = fs::recursive_directory_iterator(root + "store/", ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string rel = fs::relative(it->path(), root + "store/").generic_string();
      // Folders are left out, so an empty folder does not show in the map. The name is relative to
      // storage, so only the manifest at its top is skipped, not a file of the same name deeper
      // down.
      if (!it->is_directory() && rel != "project.manifest")
        out[rel] = FileUtils::getInstance()->getStringFromFile(it->path().string());
    }
    return out;
  }
  // Reads the manifest on disk afresh rather than asking a manager. One that does not parse gives
  // "(none)", which fails a comparison with a readable value.
  std::string storedVersion() const {
    Manifest m;
    return m.parse(stored("project.manifest")) ? m.version() : "(none)";
  }
  // Beside storage only the staging folder may stay (downloads kept for the
  // next attempt); no backup, no journal.
  std::set<std::string> besideStorage() const {
    // Lists one level only, by name, with storage itself and the bundle folder among the entries.
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(root)) out.insert(entry.path().filename().string());
    return out;
  }
  // Makes a manager that goes on to the update by itself as soon as a new version is found. The
  // caller still has to start it with checkUpdate, and a test that needs its own handler must set
  // it after this call, which overwrites the old one.
  AssetsManager* updating(const std::string& remote) {
    AssetsManager* manager = makeManager(remote);
    on = [](AssetsManagerEvent* e) {
      if (e->code == AssetsManagerEvent::NEW_VERSION_FOUND) e->manager->update();
    };
    return manager;
  }
  // The map outlives codes.clear(), so a message from an earlier round stays until the same code
  // comes again. Wait for the event first, then read its message.
  std::string lastMessage(int code) const { return lastMessages.count(code) ? lastMessages.at(code) : "(none)"; }
  void SetUp() override {
    AssetsManagerTest::SetUp();
    on = nullptr;
  }
  // Hides the base fixture's function of the same name and adds a second listener beside it, so
  // that the text of an event can be looked up by its code.
  AssetsManager* makeManager(const std::string& remote) {
    AssetsManager* manager = AssetsManagerTest::makeManager(remote);
    extra = createAssetsManagerListener(manager, [this](AssetsManagerEvent* e) { lastMessages[e->code] = e->message; });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(extra, 2);
    return manager;
  }
  // The second listener is removed before the base class drops the manager, since it was created
  // for that manager. Each makeManager needs this call before the next one, or extra would lose
  // the earlier listener.
  void drop(AssetsManager* manager) {
    director->getEventDispatcher()->removeEventListener(extra);
    AssetsManagerTest::drop(manager);
  }
  EventListenerCustom* extra = nullptr;
  std::map<int, std::string> lastMessages;
};

// The paths are chosen for later tests: data is a folder here and becomes a file in version 3, and
// gone.txt is left out of some newer manifests.
const Files kV2{{"a.txt", "a2"}, {"dir/b.txt", "b2"}, {"data/x.lua", "x2"}, {"gone.txt", "g2"}};

TEST_F(HostileCdnTest, JsonNestedWithoutEndIsRefusedNotACrash) {
  // 204800 opening brackets: a parser that recursed once for each of them without a limit could
  // run out of stack.
  const std::string deep(200 * 1024, '[');
  Manifest manifest;
  EXPECT_FALSE(manifest.parse(deep));
  EXPECT_NE(manifest.error().find("nested deeper than"), std::string::npos) << manifest.error();
  // Only the refusal is checked here, not the reason, because a second brace straight after the
  // first is a syntax error as well.
  EXPECT_FALSE(manifest.parse(std::string(200 * 1024, '{')));

  // The same text again, now through the download, to show that the parser's reason reaches the
  // event's message.
  web.answer("/cdn/manifest/2/project.manifest", 200, deep);
  AssetsManager* manager = makeManager("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_PARSE_MANIFEST));
  EXPECT_NE(lastMessage(AssetsManagerEvent::ERROR_PARSE_MANIFEST).find("nested deeper"), std::string::npos);
  drop(manager);
}

TEST_F(HostileCdnTest, AZipBombIsRefusedAndReportedAndNothingIsInstalled) {
  install("2", kV2);
  // 2.5 GiB declared in a few kilobytes: refused before a byte is written.
  serveRemote("3", {{"bomb.zip", lyingZip("huge.bin", 1 << 20, uint64_t{5} << 29), true}, {"a.txt", "a3"}});
  AssetsManager* manager = updating("1.0.0.3");
  manager->checkUpdate();
  // Waiting for either outcome lets a wrongly accepted archive fail at once on the next check
  // instead of running into the time limit.
  ASSERT_TRUE(runUntil([&] { return seen(AssetsManagerEvent::ERROR_DECOMPRESS) || seen(AssetsManagerEvent::UPDATE_FINISHED); }, 30));
  EXPECT_FALSE(seen(AssetsManagerEvent::UPDATE_FINISHED));
  EXPECT_NE(lastMessage(AssetsManagerEvent::ERROR_DECOMPRESS).find("too large"), std::string::npos)
      << lastMessage(AssetsManagerEvent::ERROR_DECOMPRESS);
  EXPECT_EQ(storage(), kV2);
  EXPECT_EQ(storedVersion(), "2");
  drop(manager);

  // An entry that yields more than it declares is cut off there.
  codes.clear();
  // The entry really holds 4194304 zeros and claims 1000. The codes are cleared before each new
  // round, or the previous ERROR_DECOMPRESS would end the wait at once.
  serveRemote("3", {{"bomb.zip", lyingZip("huge.bin", 4 << 20, 1000), true}});
  manager = updating("1.0.0.3");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_DECOMPRESS, 30));
  // minizip stops at the declared size itself and the CRC fails; the
  // unpacker's own cut-off is the second guard.
  EXPECT_NE(lastMessage(AssetsManagerEvent::ERROR_DECOMPRESS).find("huge.bin"), std::string::npos)
      << lastMessage(AssetsManagerEvent::ERROR_DECOMPRESS);
  EXPECT_EQ(storage(), kV2);
  drop(manager);

  // An honest archive over the total setting.
  codes.clear();
  // Here the sizes are true: 3 MiB unpacked against a limit of 1 MiB, so only the setting can
  // refuse it.
  serveRemote("3", {{"big.zip", zipOf({{"big.bin", std::string(3 << 20, 'z')}}), true}});
  manager = updating("1.0.0.3");
  manager->setMaxUnpackedBytes(1 << 20);
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_DECOMPRESS, 30));
  EXPECT_NE(lastMessage(AssetsManagerEvent::ERROR_DECOMPRESS).find("too large"), std::string::npos);
  EXPECT_EQ(storage(), kV2);
  EXPECT_EQ(storedVersion(), "2");
  drop(manager);
}

TEST_F(HostileCdnTest, ARefusedZipEntryLeavesNoEarlierEntryLive) {
  install("2", kV2);
  // The order matters: two good entries come before the one that climbs out, so an unpacker that
  // wrote straight into storage would already have replaced a.txt and dir/b.txt.
  serveRemote("3", {{"pack.zip", zipOf({{"a.txt", "a3"}, {"dir/b.txt", "b3"}, {"../../zipped.txt", "z"}}), true}});
  AssetsManager* manager = updating("1.0.0.3");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::ERROR_DECOMPRESS));
  EXPECT_NE(lastMessage(AssetsManagerEvent::ERROR_DECOMPRESS).find("refused name"), std::string::npos);
  EXPECT_EQ(storage(), kV2) << "the entries before the refused one are not live";
  EXPECT_EQ(storedVersion(), "2");
  // From a folder two levels below root the refused name would land exactly here.
  EXPECT_FALSE(fs::exists(root + "zipped.txt"));
  drop(manager);
}

TEST_F(HostileCdnTest, AFileReplacingAFolderInstallsAndTheOldFolderIsGone) {
  install("2", kV2);
  // Version 2 has data/x.lua, so data must stop being a folder before a file of that name can take
  // its place.
  serveRemote("3", {{"a.txt", "a3"}, {"data", "now a file"}, {"dir/b.txt", "b2"}});
  AssetsManager* manager = updating("1.0.0.3");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  // data/x.lua goes with its folder, while gone.txt stays although the new manifest does not list
  // it.
  EXPECT_EQ(storage(), (Files{{"a.txt", "a3"}, {"data", "now a file"}, {"dir/b.txt", "b2"}, {"gone.txt", "g2"}}));
  EXPECT_EQ(storedVersion(), "3");
  // After a finished update not even the staging folder is left.
  EXPECT_EQ(besideStorage(), (std::set<std::string>{"bundle", "store"}));
  drop(manager);
}

TEST_F(HostileCdnTest, AnAssetUnderTheOldTemporaryFolderNameStaysAndFailuresLeaveStorageAlone) {
  serveRemote("2", {{"_tmp/keep.lua", "kept"}, {"main.lua", "print('new')"}});
  // Replaces the good answer that serveRemote set up, so one of the two assets fails while the
  // other can be fetched.
  web.answer("/cdn/res/main.lua", 404, "");
  AssetsManager* manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  EXPECT_EQ(storage(), Files{}) << "a failed round writes nothing into storage";
  EXPECT_FALSE(fs::exists(root + "store/_tmp"));
  codes.clear();
  web.answer("/cdn/res/main.lua", 200, "print('new')");
  // The retry runs on the same manager, without another checkUpdate, once the server answers
  // properly.
  manager->downloadFailedAssets();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  EXPECT_EQ(storage(), (Files{{"_tmp/keep.lua", "kept"}, {"main.lua", "print('new')"}}));
  EXPECT_EQ(besideStorage(), (std::set<std::string>{"bundle", "store"}));
  drop(manager);
}

TEST_F(HostileCdnTest, EachDownloadFailureSaysWhy) {
  install("2", kV2);
  serveRemote("3", {{"a.txt", "a3"}, {"md5.txt", "right"}, {"big.txt", "small"}, {"missing.txt", "m"}, {"broken.txt", "b"}});
  // serveRemote wrote the manifest for the right bytes, and the answers are spoiled afterwards.
  // "right" and "wrong" both have 5 bytes, so the size fits and only the checksum can tell them
  // apart. "small" also has 5, but the answer for big.txt is 18 bytes long.
  web.answer("/cdn/res/md5.txt", 200, "wrong");
  web.answer("/cdn/res/big.txt", 200, "far too many bytes");
  web.answer("/cdn/res/missing.txt", 404, "");
  web.answer("/cdn/res/broken.txt", 500, "");
  AssetsManager* manager = updating("1.0.0.3");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  // Downloads may fail in any order, so the messages are sorted before they are compared. a.txt is
  // not among them because its answer is correct.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"big.txt: too large: more than 5 bytes", "broken.txt: HTTP status 500",
                                                std::string("md5.txt: ") + AssetsManager::kVerifyFailed,
                                                "missing.txt: HTTP status 404"}));
  // a.txt could be fetched, yet it is not installed: one failed asset keeps the whole round out of
  // storage.
  EXPECT_EQ(storage(), kV2);
  EXPECT_EQ(storedVersion(), "2");
  drop(manager);
}

TEST_F(HostileCdnTest, SizesPastAnyFileFailTheirAssetsAndTheTotalsStayDefined) {
  install("2", kV2);
  // Claims past a signed 64-bit count, past a float, and at a double's end.
  const std::vector<std::pair<std::string, std::string>> claims = {
      {"a.txt", "1e19"}, {"b.txt", "1e300"}, {"c.txt", "1.7976931348623157e308"}};
  // The manifest is put together by hand so that the size texts reach the parser exactly as
  // written. Added up as plain doubles, the three would pass the largest double and become
  // infinite.
  std::string json = R"({"version":"3","packageUrl":"res/","assets":{)";
  for (const auto& [id, size] : claims) {
    // Each body is the asset's own name and the checksum matches it, so the size is the only thing
    // wrong.
    json += (id == claims.front().first ? "\"" : ",\"") + id + R"(":{"md5":")" + ui::md5Hex(id) + R"(","size":)" + size + "}";
    web.answer("/cdn/res/" + id, 200, id);
  }
  web.answer("/cdn/manifest/3/project.manifest", 200, json + "}}");
  AssetsManager* manager = updating("1.0.0.3");
  float patch = -1;
  int64_t total = -1;
  // Replaces the handler that updating has just set, and therefore has to call update itself. The
  // patch size is read before that call.
  on = [&](AssetsManagerEvent* e) {
    if (e->code == AssetsManagerEvent::NEW_VERSION_FOUND) {
      patch = e->manager->getPatchSize();
      e->manager->update();
    }
    if (e->code == AssetsManagerEvent::UPDATE_FAILED) total = e->total;
  };
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  EXPECT_TRUE(std::isfinite(patch)) << patch;
  // The start value of -1 fails here, so this also shows that the event came, besides showing that
  // the sum did not wrap to a negative number.
  EXPECT_GT(total, 0);
  ASSERT_EQ(messages.size(), claims.size());
  for (const std::string& m : messages) EXPECT_NE(m.find("size mismatch"), std::string::npos) << m;
  EXPECT_EQ(storage(), kV2);
  EXPECT_EQ(storedVersion(), "2");
  drop(manager);
}

TEST_F(HostileCdnTest, ASlowSteadyLinkSucceedsAndAStallFailsAtTheIdleTimeOut) {
  // The client is one shared instance, so this value holds until it is set back at the end of the
  // test.
  HttpClient::getInstance()->setTimeoutForRead(1);  // the idle time-out, 1 s
  const std::string body(300 * 1024, 's');
  serveRemote("2", {{"slow.bin", body}});
  LoopbackWeb::Serving steady;
  // 300 KiB in pieces of 10 KiB makes 30 pieces, each 100 ms apart.
  steady.chunkBytes = 10 * 1024;
  steady.chunkDelayMs = 100;  // 3 s in all, never 1 s without a byte
  web.answer("/cdn/res/slow.bin", 200, body, 0, steady);
  AssetsManager* manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntil([&] { return seen(AssetsManagerEvent::UPDATE_FINISHED) || seen(AssetsManagerEvent::UPDATE_FAILED); }, 30));
  EXPECT_TRUE(seen(AssetsManagerEvent::UPDATE_FINISHED)) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(stored("slow.bin"), body);
  drop(manager);

  codes.clear();
  messages.clear();
  // Without this the new version would already be installed and the second round would have
  // nothing to fetch.
  FileUtils::getInstance()->removeDirectory(root + "store/");
  LoopbackWeb::Serving stall;
  // The gap of 2.5 s between two pieces is longer than the idle limit of 1 s.
  stall.chunkBytes = 100 * 1024;
  stall.chunkDelayMs = 2500;
  web.answer("/cdn/res/slow.bin", 200, body, 0, stall);
  manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED, 30));
  EXPECT_EQ(messages, std::vector<std::string>{"slow.bin: time-out: no data for 1 s"});
  // Puts the shared client's time-out back for the tests that follow.
  HttpClient::getInstance()->setTimeoutForRead(60);
  drop(manager);
}

TEST_F(HostileCdnTest, ADroppedDownloadIsResumedWithARange) {
  std::string body(200 * 1024, '\0');
  // i * 7 alone repeats every 256 bytes, and the term i / 251 breaks that: byte 0 is 0 while byte
  // 256 is 1793, cut to 1. A piece joined at a wrong offset therefore shows up in the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  serveRemote("2", {{"big.bin", body}});
  LoopbackWeb::Serving cut;
  cut.chunkBytes = 16 * 1024;
  // The connection closes after 120 KiB of 200 KiB, which leaves a part to resume from.
  cut.cutAfter = 120 * 1024;
  web.answer("/cdn/res/big.bin", 200, body, 0, cut);
  AssetsManager* manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("truncated"), std::string::npos) << messages[0];
  codes.clear();
  web.answer("/cdn/res/big.bin", 200, body);
  // The same manager has to be used, since its count of resumed downloads is checked below.
  manager->downloadFailedAssets();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  const std::vector<std::string> ranges = web.ranges("/cdn/res/big.bin");
  ASSERT_EQ(ranges.size(), 2u);
  // The first request asked for the whole file. The second must ask for a range that starts past
  // byte 0, or nothing would have been resumed.
  EXPECT_EQ(ranges[0], "");
  EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u) << ranges[1];
  EXPECT_NE(ranges[1], "bytes=0-");
  EXPECT_EQ(manager->resumedDownloads(), 1) << "a 206 continued the file";
  EXPECT_EQ(stored("big.bin"), body);
  drop(manager);

  // A server that ignores the range sends it all again, and that works too.
  codes.clear();
  messages.clear();
  FileUtils::getInstance()->removeDirectory(root + "store/");
  web.answer("/cdn/res/big.bin", 200, body, 0, cut);
  manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FAILED));
  codes.clear();
  LoopbackWeb::Serving noRanges;
  // The server answers the range request with the whole body.
  noRanges.ranges = false;
  web.answer("/cdn/res/big.bin", 200, body, 0, noRanges);
  manager->downloadFailedAssets();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  // Nothing counts as resumed, and the stored file must equal the body: adding the full answer to
  // the kept part would make it too long.
  EXPECT_EQ(manager->resumedDownloads(), 0);
  EXPECT_EQ(stored("big.bin"), body);
  drop(manager);
}

TEST_F(HostileCdnTest, AnAssetOver64MiBUpdates) {
  // 67112960 bytes, which is 4096 more than 64 MiB.
  const std::string body((size_t{64} << 20) + 4096, 'L');
  serveRemote("2", {{"large.bin", body}});
  AssetsManager* manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntil([&] { return seen(AssetsManagerEvent::UPDATE_FINISHED) || seen(AssetsManagerEvent::UPDATE_FAILED); }, 120));
  EXPECT_TRUE(seen(AssetsManagerEvent::UPDATE_FINISHED)) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(fs::file_size(root + "store/large.bin"), body.size());
  drop(manager);
}

// The process stopped at every step of the commit (simulated by stopping the
// commit there), then the next start: storage holds one whole version.
TEST_F(HostileCdnTest, AStopAtEveryStepOfTheCommitLeavesOneWholeVersion) {
  // Covers a changed file, a folder turned into a file, a new folder and an unchanged file. The
  // archive's two entries are added to the expected result below, while z.zip itself is not
  // expected in storage.
  const Files v3{{"a.txt", "a3"}, {"dir/b.txt", "b3"}, {"data", "file now"}, {"new/c.txt", "c3"}, {"gone.txt", "g2"}};
  const Files zipped{{"z/one.txt", "1"}, {"z/two.txt", "2"}};
  Files expected3 = v3;
  expected3.insert(zipped.begin(), zipped.end());
  std::set<std::string> outcomes;
  bool finished = false;
  // Each turn stops the commit one step later, until a turn gets through without being stopped.
  // The bound of 100 only keeps a commit that never finishes from looping forever.
  for (int stop = 0; !finished && stop < 100; ++stop) {
    codes.clear();
    FileUtils::getInstance()->removeDirectory(root + "store/");
    // Staged downloads from the previous turn are removed too, so that every turn starts from the
    // same state.
    FileUtils::getInstance()->removeDirectory(root + "store.staging/");
    install("2", kV2);
    serveRemote("3", {{"a.txt", "a3"}, {"dir/b.txt", "b3"}, {"data", "file now"}, {"new/c.txt", "c3"},
                      {"gone.txt", "g2"}, {"z.zip", zipOf({{"z/one.txt", "1"}, {"z/two.txt", "2"}}), true}});
    AssetsManager* manager = updating("1.0.0.3");
    manager->setCommitStopForTest(stop);
    manager->checkUpdate();
    // The state is watched as well as the events, so a commit that stops without sending either
    // event still ends the wait.
    ASSERT_TRUE(runUntil([&] {
      return seen(AssetsManagerEvent::UPDATE_FINISHED) || seen(AssetsManagerEvent::UPDATE_FAILED) ||
             (manager->getState() == AssetsManager::FAIL_TO_UPDATE);
    })) << stop;
    finished = seen(AssetsManagerEvent::UPDATE_FINISHED);
    drop(manager);
    // The next start.
    AssetsManager* next = makeManager("1.0.0.3");
    const std::string version = storedVersion();
    // Either version is a correct result, but the files have to be exactly those of the version
    // that the stored manifest names.
    if (version == "2") {
      EXPECT_EQ(storage(), kV2) << "stopped after " << stop << " steps";
    } else {
      EXPECT_EQ(version, "3") << stop;
      EXPECT_EQ(storage(), expected3) << "stopped after " << stop << " steps";
    }
    // The manager's view in memory must agree with what is on disk after the recovery.
    EXPECT_EQ(next->localManifest().version(), version);
    EXPECT_FALSE(fs::exists(next->journalPath())) << stop;
    EXPECT_FALSE(fs::exists(next->backupPath())) << stop;
    outcomes.insert(version);
    drop(next);
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(outcomes, (std::set<std::string>{"2", "3"})) << "both sides of the commit point were tried";
}

TEST_F(HostileCdnTest, AssetsComeFromTheLocalManifestsPackageUrlBelowTheCdn) {
  std::string remote = manifestJson("2", {{"main.lua", "print('new')"}});
  // 19 is the length of the text being replaced, "packageUrl":"res/" with its quotes. Only the
  // remote manifest changes, so the two manifests now disagree.
  remote.replace(remote.find("\"packageUrl\":\"res/\""), 19, "\"packageUrl\":\"elsewhere/\"");
  web.answer("/cdn/manifest/2/project.manifest", 200, remote);
  web.answer("/cdn/res/main.lua", 200, "print('new')");
  AssetsManager* manager = updating("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntilSeen(AssetsManagerEvent::UPDATE_FINISHED));
  // The path from the remote manifest is not even asked for.
  EXPECT_EQ(web.count("/cdn/elsewhere/main.lua"), 0);
  EXPECT_EQ(web.count("/cdn/res/main.lua"), 1);
  drop(manager);
}

TEST_F(HostileCdnTest, TheRemoteVersionFileIsReadFirstAndItsStatesAreEntered) {
  std::string local = manifestJson("1", {{"main.lua", "print('old')"}, {"keep.txt", "same"}});
  // Position 1 is just after the opening brace, so the new field becomes the first one and its
  // trailing comma joins it to the rest.
  local.insert(1, R"("remoteVersionUrl":"version/%s/version.manifest",)");
  FileUtils::getInstance()->writeStringToFile(local, root + "bundle/project.manifest");
  web.answer("/cdn/version/2/version.manifest", 200, R"({"version":"1"})");
  AssetsManager* manager = makeManager("1.0.0.2");
  std::vector<int> states;
  // Notes a state only when it differs from the last one noted. It is called once per poll, so it
  // sees the states that hold at a poll, and it holds manager by reference, so it follows the
  // second manager too.
  const auto watch = [&] {
    if (states.empty() || states.back() != manager->getState()) states.push_back(manager->getState());
    return false;
  };
  manager->checkUpdate();
  ASSERT_TRUE(runUntil([&] { watch(); return seen(AssetsManagerEvent::ALREADY_UP_TO_DATE); }));
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 10})) << "the CDN has not the new version yet";
  // The version file still says 1, so the full manifest is not fetched.
  EXPECT_EQ(web.count("/cdn/manifest/2/project.manifest"), 0);
  drop(manager);

  codes.clear();
  states.clear();
  web.answer("/cdn/version/2/version.manifest", 200, R"({"version":"2"})");
  serveRemote("2", {{"main.lua", "print('new')"}});
  // makeManager is used rather than updating, so nothing calls update and the run rests at the
  // state where a new version was found.
  manager = makeManager("1.0.0.2");
  manager->checkUpdate();
  ASSERT_TRUE(runUntil([&] { watch(); return seen(AssetsManagerEvent::NEW_VERSION_FOUND); }));
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 7}));
  drop(manager);
}

}  // namespace
