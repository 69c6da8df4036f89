// Tables and the string table read through the file layer: plain and
// protected files (made by the encrypt tool), a wrong key, missing and
// malformed files, the lazy cache and its reloads, the language chain, and
// the engine's decrypting readers with the hook installed.
#include <string>

#include "platform/engine/reader_limits.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/fuzz.h"

namespace {

const char kIdName[] = "id,name\n1,2\na,b\n0,1\n1,0\n";

using TablesTest = ShellFilesTest;

TEST_F(TablesTest, PlainAndProtectedTablesLoadThroughTheSearchPaths) {
  write("res/data/items.csv", kIdName);
  writeEncrypted("res/data/secret.csv", "key,text\n7,8\nseven,eight\n1,1\n0,0\n");
  TableCache* cache = TableCache::getInstance();
  EXPECT_EQ(cache->getTableValue("items", "1", "name"), "b");
  EXPECT_EQ(cache->getTableValue("items", "2", "name"), "a");
  EXPECT_EQ(cache->getTableValue("secret", "8", "text"), "eight");
  EXPECT_EQ(cache->getTableValue("secret", "7", "text"), "seven");
  EXPECT_EQ(cache->findTableValue("items", "name", "a", "id"), "2");
  EXPECT_EQ(cache->findTableValue("items", "name", "zz", "id"), "");
  EXPECT_EQ(cache->getTableValue("items", "3", "name"), "");
  EXPECT_EQ(cache->getTableValue("none", "1", "name"), "");
  EXPECT_TRUE(cache->isCached("items"));
  EXPECT_TRUE(cache->isCached("secret"));

  // A search path in front finds the newer copy once the cache lets go.
  std::filesystem::create_directories(root_ + "update/res/data");
  write("update/res/data/items.csv", "id,name\n1\nnew\n0,0\n");
  vx::FileUtils::getInstance()->setSearchPaths({"update/", ""});
  EXPECT_EQ(cache->getTableValue("items", "1", "name"), "b");  // still the cached one
  cache->addTable("items", cache->loadTable("items"));
  EXPECT_EQ(cache->getTableValue("items", "1", "name"), "new");
}

TEST_F(TablesTest, AWrongKeyOrNoFileLoadsNothingAndCachesNothing) {
  writeEncrypted("res/data/secret.csv", kIdName);
  setKey("another key");
  TableCache* cache = TableCache::getInstance();
  EXPECT_EQ(cache->getTable("secret"), nullptr);
  EXPECT_FALSE(cache->isCached("secret"));
  EXPECT_TRUE(logged("===>cannot decrypt res/data/secret.csv: wrong key or damaged file"));
  // The right key again: the next request reads the file again.
  setKey(kKey);
  ASSERT_NE(cache->getTable("secret"), nullptr);
  EXPECT_EQ(cache->getTableValue("secret", "1", "name"), "b");

  EXPECT_EQ(cache->getTable("later"), nullptr);
  EXPECT_FALSE(cache->isCached("later"));
  write("res/data/later.csv", kIdName);
  EXPECT_NE(cache->getTable("later"), nullptr);
  // A damaged protected file (its length word cut off) is no table either.
  std::string bytes = read("res/data/secret.csv");
  write("res/data/secret.csv", bytes.substr(0, bytes.size() - 4));
  EXPECT_EQ(cache->loadTable("secret"), nullptr);
}

TEST_F(TablesTest, StoringReplacingAndRemovingNeverFreesAHeldTable) {
  TableCache* cache = TableCache::getInstance();
  auto table = std::make_shared<const csv::Parser>(kIdName);
  cache->addTable("t", table);
  cache->addTable("t", table);  // the same object again: stored once, not freed
  EXPECT_EQ(table.use_count(), 2);
  EXPECT_EQ(cache->getTable("t"), table);
  const csv::Row* kept = table->getRow("1");
  cache->addTable("t", std::make_shared<const csv::Parser>("id,name\n1\nz\n0,0\n"));
  EXPECT_EQ(cache->getTableValue("t", "1", "name"), "z");
  EXPECT_EQ(kept->getValue("name"), "b");
  cache->addTable("t", nullptr);
  EXPECT_FALSE(cache->isCached("t"));
  cache->addTable("t", table);
  cache->removeAllTables();
  EXPECT_EQ(table.use_count(), 1);
  EXPECT_EQ(kept->getValue("name"), "b");
}

using StringTableTest = ShellFilesTest;

TEST_F(StringTableTest, LoadsFirstDuplicateWinsAndUnknownKeysStay) {
  write("res/data/string.json", R"({"title": "Zelk", "dup": "first", "dup": "second", "n": 3, "\u00e9": "e"})");
  L10N* l10n = L10N::getInstance();
  ASSERT_TRUE(l10n->loadStringTable());
  EXPECT_TRUE(logged("====>load string json from " + root_ + "res/data/string.json"));
  EXPECT_TRUE(logged("1 entries are not texts"));
  EXPECT_EQ(l10n->getString("title"), "Zelk");
  EXPECT_EQ(l10n->getString("dup"), "first");
  EXPECT_EQ(l10n->getString("\xc3\xa9"), "e");
  EXPECT_EQ(l10n->getString("n"), "n");  // left out: not a text
  EXPECT_EQ(l10n->getString(""), "");
  const size_t before = l10n->size();
  const std::string& missing = l10n->getString("missing", "fallback ignored");
  EXPECT_EQ(missing, "missing");
  EXPECT_EQ(l10n->size(), before + 1);
  EXPECT_EQ(&l10n->getString("missing"), &missing);  // found in the table the second time

  EXPECT_EQ(resolveStringReference("@string/title"), "Zelk");
  EXPECT_EQ(resolveStringReference("@string/"), "");
  EXPECT_EQ(resolveStringReference("see@string/title"), "see@string/title");
  EXPECT_EQ(resolveStringReference("plain"), "plain");

  l10n->clearCaches();
  EXPECT_EQ(l10n->getString("title"), "title");
}

TEST_F(StringTableTest, ProtectedFileLoadsAndBadFilesLeaveTheTable) {
  writeEncrypted("res/data/string.json", R"({"title": "Secret Zelk"})");
  L10N* l10n = L10N::getInstance();
  ASSERT_TRUE(l10n->loadStringTable());
  EXPECT_EQ(l10n->getString("title"), "Secret Zelk");

  struct Case {
    std::string bytes;
    const char* logged;
  };
  const std::string enc = read("res/data/string.json");
  const Case cases[] = {
      {R"({"title": "broken")", "not loaded: Missing a comma or '}' after an object member."},
      {"", "not loaded: The document is empty."},
      {"[\"title\"]", "not loaded: the root is not an object"},
      {"{} trailing", "not loaded: The document root must not be followed by other values."},
      {enc.substr(0, enc.size() - 1), "cannot decrypt"},
      {std::string(1000000, '['), "not loaded: "},  // nesting deeper than any stack
  };
  for (const Case& c : cases) {
    log_.clear();
    write("res/data/string.json", c.bytes);
    EXPECT_FALSE(l10n->loadStringTable()) << c.logged;
    EXPECT_TRUE(logged(c.logged)) << c.logged;
    EXPECT_EQ(l10n->getString("title"), "Secret Zelk") << c.logged;
  }
  writeEncrypted("res/data/string.json", R"({"title": "Secret Zelk"})");
  setKey("another key");
  EXPECT_FALSE(l10n->loadStringTable());
  std::filesystem::remove(root_ + "res/data/string.json");
  vx::FileUtils::getInstance()->purgeCachedEntries();
  EXPECT_FALSE(l10n->loadStringTable());
  EXPECT_EQ(l10n->getString("title"), "Secret Zelk");
}

TEST_F(StringTableTest, LanguageChainEndsInEnglish) {
  L10N* l10n = L10N::getInstance();
  vx::UserDefault* settings = vx::UserDefault::getInstance();
  // No table "localization" at all.
  EXPECT_EQ(l10n->getUserSelectLang(), "EN");
  EXPECT_EQ(l10n->getAppDefaultLang(), "EN");
  // Rows for 0 (English) and 9 (Japanese) only.
  write("res/data/localization.csv", "id,key\n0,9\nEN,JP\n0,0\n1,1\n");
  TableCache::getInstance()->removeAllTables();
  vx::Application::facts().languageCode = "ja";
  EXPECT_EQ(l10n->getAppDefaultLang(), "JP");
  EXPECT_EQ(l10n->getUserSelectLang(), "JP");
  EXPECT_EQ(l10n->getLanguageIndex(), 9);
  settings->setIntegerForKey("LANGUAGE", 0);
  EXPECT_EQ(l10n->getUserSelectLang(), "EN");
  EXPECT_EQ(l10n->getLanguageIndex(), 0);
  settings->setIntegerForKey("LANGUAGE", 5);  // no row: the device's language
  EXPECT_EQ(l10n->getUserSelectLang(), "JP");
  EXPECT_EQ(l10n->getLanguageIndex(), 5);
  vx::Application::facts().languageCode = "ko";  // no row for the device either
  EXPECT_EQ(l10n->getUserSelectLang(), "EN");
  settings->deleteValueForKey("LANGUAGE");
  EXPECT_EQ(l10n->getAppDefaultLang(), "EN");
  EXPECT_EQ(l10n->getLanguageIndex(), 8);
  l10n->setLanguage("JP");
  EXPECT_EQ(l10n->currentLanguage(), "JP");
}

using EngineReadsTest = ShellFilesTest;

TEST_F(EngineReadsTest, DecryptingReadersGoThroughTheCipher) {
  writeEncrypted("res/data/script.txt", "return 42");
  vx::FileUtils* files = vx::FileUtils::getInstance();
  EXPECT_EQ(files->getDecryptedStringFromFile("res/data/script.txt"), "return 42");
  EXPECT_EQ(files->getStringFromFile("res/data/script.txt").compare(0, 17, ResourceCipher::kSign), 0);
  vx::Data data = files->getDataFromFile("res/data/script.txt");
  ASSERT_TRUE(files->decrypt(&data));
  EXPECT_EQ(data.toString(), "return 42");
  // The sign alone, or most of it, is not a protected file.
  write("res/data/sign.txt", ResourceCipher::kSign);
  EXPECT_EQ(files->getDecryptedStringFromFile("res/data/sign.txt"), ResourceCipher::kSign);
  write("res/data/half.txt", std::string(ResourceCipher::kSign, 10) + "0123456789");
  EXPECT_EQ(files->getDecryptedStringFromFile("res/data/half.txt"), std::string(ResourceCipher::kSign, 10) + "0123456789");
  // Decryption off: the protected bytes come back as they are.
  ResourceCipher::setKeyAndSign(nullptr, 0, nullptr, 0);
  EXPECT_EQ(files->getDecryptedStringFromFile("res/data/script.txt"), read("res/data/script.txt"));
  vx::Data raw = files->getDataFromFile("res/data/script.txt");
  vx::Data out;
  EXPECT_FALSE(ResourceCipher::decryptDataObject(raw, &out));
  setKey(kKey);
  EXPECT_TRUE(ResourceCipher::decryptDataObject(raw, &out));
  EXPECT_EQ(out.toString(), "return 42");
}

}  // namespace

// A file of many tiny entries takes some twenty times its size once
// tabled: the bytes and the entries are bounded, and past either the file
// is refused whole.
TEST_F(StringTableTest, FilesPastTheBoundsLeaveTheTable) {
  write("res/data/string.json", R"({"title": "Zelk"})");
  L10N* l10n = L10N::getInstance();
  ASSERT_TRUE(l10n->loadStringTable());
  std::string many = "{";
  for (int i = 0; i < 300000; ++i) many += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":\"v\"";
  many += "}";
  struct Case {
    std::string bytes;
    vx::ReaderLimit limit;
    int64_t value;  // 0: the default
    const char* logged;
  };
  const Case cases[] = {
      {many, vx::ReaderLimit::StringsMaxEntries, 0, "reader.strings.maxEntries"},
      {R"({"a": "1", "b": "2", "title": "3"})", vx::ReaderLimit::StringsMaxEntries, 2, "more than 2 entries"},
      {R"({"title": "a text longer than the bound"})", vx::ReaderLimit::StringsMaxBytes, 20, "reader.strings.maxBytes"},
  };
  for (const Case& c : cases) {
    const int64_t kept = vx::readerLimit(c.limit);
    if (c.value != 0) vx::setReaderLimit(c.limit, c.value);
    log_.clear();
    write("res/data/string.json", c.bytes);
    EXPECT_FALSE(l10n->loadStringTable()) << c.logged;
    EXPECT_TRUE(logged(c.logged)) << c.logged;
    EXPECT_EQ(l10n->getString("title"), "Zelk") << c.logged;
    vx::setReaderLimit(c.limit, kept);
  }
}

// Seeded mutations of the string file.
TEST_F(StringTableTest, FuzzedStringFilesLoadOrLeaveTheTableAndNoFault) {
  L10N* l10n = L10N::getInstance();
  const std::vector<zelktest::Bytes> corpus = {
      zelktest::bytesOf(R"({"title": "Zelk", "dup": "first", "dup": "second", "n": 3, "\u00e9": "e", "x": [1, {"y": null}]})"),
      zelktest::bytesOf("{\"deep\": " + std::string(5000, '[') + "}")};
  zelktest::fuzzCorpus("strings", 20260110, 500, corpus, [&](const zelktest::Bytes& input) {
    write("res/data/string.json", zelktest::textOf(input));
    if (l10n->loadStringTable()) l10n->getString("title");
  });
}

namespace {

// A host configures the cipher for every Lua state it makes; without a key
// the note that protected resources stay encrypted is written once.
TEST(ResourceCipherSetting, TheMissingKeyIsSaidOnce) {
  ::unsetenv(ResourceCipher::kKeyVariable);
  ::unsetenv(ResourceCipher::kKeyFileVariable);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ResourceCipher::configureFromEnvironment());
  EXPECT_FALSE(ResourceCipher::configureFromEnvironment());
  EXPECT_FALSE(ResourceCipher::configureFromEnvironment());
  const std::string said = testing::internal::GetCapturedStderr();
  size_t count = 0;
  for (size_t at = said.find("no key set"); at != std::string::npos; at = said.find("no key set", at + 1)) ++count;
  EXPECT_LE(count, 1u) << said;
  EXPECT_FALSE(ResourceCipher::enabled());
}

}  // namespace
