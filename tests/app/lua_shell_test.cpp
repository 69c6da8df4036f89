// The shell's Lua modules: TableCache and Row over tables read through the
// file layer (one of them protected), L10N, their exact error texts, and
// rows that scripts keep after their table left the cache.
#include <string>

#include "app/lua_shell_modules.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/scripthost/script_engine.h"
#include "tests/app/shell_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The first line names the columns, the next three list each column's values, and each line after
// that is one row given as positions in those lists. 0,1,0 picks id 1, name b and an empty note;
// 1,0,1 picks id 2, name a and note x. The empty note is there for the checks on empty values.
const char kIdName[] = "id,name,note\n1,2\na,b\n,x\n0,1,0\n1,0,1\n";

// Joins the file fixture to the script engine's single instance. The engine is made afresh for
// each test, so globals that one run() sets can be read by the next run() of the same test but not
// by another test.
class LuaShellTest : public ShellFilesTest {
 protected:
  // The base goes first: it makes the folders that write() needs and sets the key that the
  // protected table is read with.
  void SetUp() override {
    ShellFilesTest::SetUp();
    auto& engine = scripthost::ScriptEngine::instance();
    L = engine.state();
    // The reporter captures this fixture, so the engine must be gone before the fixture is;
    // TearDown sees to that.
    engine.stack().setErrorReporter([this](const char* m) { error_ = m; });
    register_all_vx(L);
    register_all_app_shell(L);
    write("res/data/items.csv", kIdName);
    writeEncrypted("res/data/secret.csv", "k,v\n7\nseven\n0,0\n");
  }
  // The engine goes before the file layer and the table cache are cleared. Rows still held by Lua
  // are let go here too.
  void TearDown() override {
    scripthost::ScriptEngine::destroy();
    ShellFilesTest::TearDown();
  }
  // Runs the chunk; on failure the test sees the reported error.
  void run(const std::string& code) {
    // Emptied first, so that a failure message belongs to this chunk and not to an earlier one.
    error_.clear();
    // The leading = makes Lua use the plain name t for the chunk in its messages. A failed assert
    // inside the chunk arrives here as false.
    EXPECT_TRUE(scripthost::ScriptEngine::instance().stack().executeString(code.c_str(), "=t")) << error_;
  }
  // The error text of a call made through pcall (so no position is added).
  std::string errorOf(const std::string& call) {
    // The text is pasted in as pcall's argument list: the function first, then its arguments, with
    // the object itself spelled out for methods. The arguments are evaluated before pcall starts,
    // so an error in one of them fails the whole chunk instead of being returned.
    run("local ok, e = pcall(" + call + ") assert(not ok, 'no error') __err = e");
    lua_getglobal(L, "__err");
    // Copied into a std::string before the pop, because Lua's pointer holds only while the value
    // is on the stack.
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    return text;
  }

  // Borrowed from the engine; not to be used after TearDown has destroyed it.
  lua_State* L = nullptr;
  std::string error_;
};

// Rows are found by the text of their first column or by the first row a predicate accepts. An
// unknown table, an unknown key or a key of an unfit type gives nil and no error, while
// getCacheValues ignores a second argument that is no function and returns all rows. The alias
// begins with a dot, so a script reaches it only with brackets.
TEST_F(LuaShellTest, TableCacheLookups) {
  run(R"(
    local TC = vx.TableCache
    local r1 = TC:getCacheValue("items", "1")
    assert(r1:getValue("name") == "b" and r1:getValue("id") == "1")
    assert(TC:getCacheValue("items", 2):getValue("name") == "a", "numbers become their text")
    assert(TC:getCacheValue("items", "3") == nil)
    assert(TC:getCacheValue("missing", "1") == nil)
    assert(TC:getCacheValue("items", {}) == nil)
    assert(TC:getCacheValue("items", function(r) return r:getValue("name") == "a" end):getValue("id") == "2")
    assert(TC:getCacheValue("items", function(r) return false end) == nil)
    assert(TC:getCacheValue("items", "1") == r1, "one row, one Lua value")
    assert(TC:getCacheValue("secret", "7").get == nil, "the alias is '.get'")
    assert(TC:getCacheValue("secret", "7")[".get"](TC:getCacheValue("secret", "7"), "v") == "seven")

    local all = TC:getCacheValues("items")
    assert(#all == 2 and all[1]:getValue("id") == "1" and all[2]:getValue("id") == "2", "file order")
    local some = TC:getCacheValues("items", function(r) return r:getValue("id") == "2" end)
    assert(#some == 1 and some[1]:getValue("name") == "a")
    assert(#TC:getCacheValues("items", "not a function") == 2)
    assert(TC:getCacheValues("missing") == nil)

    local byKey = TC:getCache("items")
    assert(byKey["1"]:getValue("name") == "b" and byKey["2"]:getValue("name") == "a")
    assert(TC:getCache("missing") == nil)

    -- Empty values: nil from getValue, left out of getValues.
    assert(r1:getValue("note") == nil and r1:getValue("unknown") == nil)
    local v = r1:getValues()
    assert(v.id == "1" and v.name == "b" and v.note == nil)
    local n = 0 for _ in pairs(v) do n = n + 1 end
    assert(n == 2)
    local v2 = TC:getCacheValue("items", "2"):getValues()
    assert(v2.note == "x")
  )");
  // dump writes to standard output and returns its row. The capture begins only now, so that it
  // holds just these three dumps.
  CaptureStdout();
  run(R"(
    local r = vx.TableCache:getCacheValue("items", "2")
    assert(r:dump("two") == r)
    r:dump()
    r:dump(5)
  )");
  // A missing title and the number 5 both leave the title empty. The lines follow the column
  // order, with the values of row 2.
  EXPECT_EQ(GetCapturedStdout(),
            "Row dump start : two\nid      2\nname      a\nnote      x\n"
            "Row dump start : \nid      2\nname      a\nnote      x\n"
            "Row dump start : \nid      2\nname      a\nnote      x\n");
}

// A row has to keep its table's data alive by itself, since the cache may drop or replace the
// table at any time. The globals kept and keptAll carry such rows from one chunk to the next.
TEST_F(LuaShellTest, KeptRowsOutliveTheirTableInTheCache) {
  run(R"(
    kept = vx.TableCache:getCacheValue("items", "1")
    keptAll = vx.TableCache:getCacheValues("items")
    vx.TableCache:removeCache("items")
    assert(kept:getValue("name") == "b")
  )");
  // A reloading addCache over a changed file: new rows for new lookups, the
  // kept ones read what their table held.
  write("res/data/items.csv", "id,name\n1\nnew\n0,0\n");
  // items left the cache in the first chunk, so this lookup reads the changed file. addCache then
  // replaces that table as well, which leaves kept and fresh on two different dropped tables. The
  // full collection would expose a row that does not hold on to its data.
  run(R"(
    local TC = vx.TableCache
    local fresh = TC:getCacheValue("items", "1")
    assert(fresh:getValue("name") == "new")
    TC:addCache("items")
    assert(fresh:getValue("name") == "new" and kept:getValue("name") == "b")
    TC:removeAllCache()
    collectgarbage("collect")
    assert(kept:getValue("name") == "b" and keptAll[2]:getValue("name") == "a")
    assert(fresh:getValue("name") == "new")
    assert(kept:getValues().name == "b")
  )");
  // Reading the kept rows must not bring their table back into the cache.
  EXPECT_FALSE(TableCache::getInstance()->isCached("items"));
  // A predicate that empties the cache while the rows are walked.
  run(R"(
    local seen = 0
    local found = vx.TableCache:getCacheValue("items", function(r)
      seen = seen + 1
      vx.TableCache:removeAllCache()
      collectgarbage("collect")
      return seen == 1
    end)
    assert(found:getValue("name") == "new")
    local rows = vx.TableCache:getCacheValues("items", function(r) vx.TableCache:removeAllCache() return true end)
    assert(#rows == 1)
  )");
  // addCache with the file gone removes the table; kept rows stay readable.
  std::filesystem::remove(root_ + "res/data/items.csv");
  // The file was removed without write(), which would have purged the file layer's remembered
  // entries itself.
  vx::FileUtils::getInstance()->purgeCachedEntries();
  // An explicit nil as second argument is accepted and reloads the table. The kept rows are
  // released and collected while the engine still runs.
  run(R"(
    vx.TableCache:getCacheValue("secret", "7")
    vx.TableCache:addCache("secret", nil)
    vx.TableCache:addCache("items")
    assert(vx.TableCache:getCacheValue("items", "1") == nil)
    kept, keptAll = nil, nil
    collectgarbage("collect")
  )");
  // addCache with nil must not be taken for a removal: secret is still there, and only items,
  // whose file is gone, was dropped.
  EXPECT_TRUE(TableCache::getInstance()->isCached("secret"));
}

// The texts are compared byte for byte, line ends included: the TableCache count errors end in a
// line break and a space, the Row ones in a space and a line break.
TEST_F(LuaShellTest, TableCacheAndRowErrorTexts) {
  struct Case {
    const char* call;
    const char* text;
  };
  // The object is not counted as an argument: getCacheValue with vx.TableCache and 'items' reports
  // 1. The predicate raises its error at level 0, which adds no position, so its text must come
  // through unchanged.
  const Case cases[] = {
      {"vx.TableCache.getCacheValue, vx.TableCache, 'items'",
       "vx.TableCache:getCacheValue has wrong number of arguments: 1, was expecting 2\n "},
      {"vx.TableCache.getCacheValues, vx.TableCache",
       "vx.TableCache:getCacheValues has wrong number of arguments: 0, was expecting 1\n "},
      {"vx.TableCache.getCache, vx.TableCache, 'a', 'b'",
       "vx.TableCache:getCache has wrong number of arguments: 2, was expecting 1\n "},
      {"vx.TableCache.removeAllCache, vx.TableCache, 'a'",
       "vx.TableCache:removeAllCache has wrong number of arguments: 1, was expecting 0\n "},
      {"vx.TableCache.removeCache, vx.TableCache, {}", "invalid arguments in function 'lua_vx_TableCache_removeCache'"},
      {"vx.TableCache.addCache, vx.TableCache, 'items', {}", "invalid arguments in function 'lua_vx_TableCache_addCache'"},
      {"vx.TableCache.getCacheValue, vx.TableCache, 'items', function() error('from the predicate', 0) end",
       "from the predicate"},
      {"vx.Row.getValue, {}, 'name'", "invalid arguments in function 'lua_vx_Row_getValue'"},
      {"vx.Row.getValue, vx.TableCache:getCacheValue('items', '1')",
       "vx.Row:getValue has wrong number of arguments: 0, was expecting 1 \n"},
      {"vx.Row.getValue, vx.TableCache:getCacheValue('items', '1'), {}",
       "invalid arguments in function 'lua_vx_Row_getValue'"},
      {"vx.Row.getValues, vx.TableCache:getCacheValue('items', '1'), 1",
       "vx.Row:getValues has wrong number of arguments: 1, was expecting 0 \n"},
      {"vx.Row.dump, nil", "invalid arguments in function 'lua_vx_Row_dump'"},
  };
  // EXPECT lets the loop go on after a mismatch, and the printed call tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.text) << c.call;
}

TEST_F(LuaShellTest, L10NFunctionsAndTheirErrors) {
  write("res/data/string.json", R"({"title": "Zelk", "7": "seven"})");
  // Unlike the tables, the strings are loaded by an explicit call; a lookup does not load them.
  ASSERT_TRUE(L10N::getInstance()->loadStringTable());
  // A number is looked up as its text, so 7 finds the key "7". The fallback is used for a nil key,
  // not for a key that is found. The language questions answer EN even after setLanguage("JP"), as
  // no localization table exists here. After clearCaches a key comes back as itself.
  run(R"(
    assert(L10N.getString("title") == "Zelk")
    assert(L10N.getString(7) == "seven")
    assert(L10N.getString("nope") == "nope")
    assert(L10N.getString(nil, "fallback") == "fallback")
    assert(L10N.getString({}) == "")
    assert(L10N.getString("title", "fallback") == "Zelk")
    L10N.setLanguage("JP")
    L10N.setLanguage({})
    assert(L10N.getUserSelectLang() == "EN" and L10N.getAppDefaultLang() == "EN")
    L10N.clearCaches()
    assert(L10N.getString("title") == "title")
  )");
  // The call with a table as argument was ignored and left JP in place.
  EXPECT_EQ(L10N::getInstance()->currentLanguage(), "JP");
  // These are plain functions without an object, so the count in the text covers everything that
  // was passed.
  EXPECT_EQ(errorOf("L10N.getString"), "function of lua_GetL10NString has wrong number of arguments: 0, was expecting 1\n");
  EXPECT_EQ(errorOf("L10N.setLanguage"),
            "function of lua_L10N_setLanguage has wrong number of arguments: 0, was expecting 1\n");
  EXPECT_EQ(errorOf("L10N.setLanguage, 'a', 'b'"),
            "function of lua_L10N_setLanguage has wrong number of arguments: 2, was expecting 1\n");
}

// The script's getStringFromFile returns the decrypted text. An empty file and a missing one both
// give nil, so a script cannot tell them apart.
TEST_F(LuaShellTest, ScriptFileReadsDecrypt) {
  writeEncrypted("res/data/data.txt", "plain text");
  write("res/data/empty.txt", "");
  run(R"(
    local files = vx.FileUtils:getInstance()
    assert(files:getStringFromFile("res/data/data.txt") == "plain text")
    assert(files:getStringFromFile("res/data/empty.txt") == nil)
    assert(files:getStringFromFile("res/data/none.txt") == nil)
  )");
}

}  // namespace
