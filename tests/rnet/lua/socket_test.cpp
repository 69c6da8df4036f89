// The Lua socket class and SerializeHelper inside one process: the frame
// loop is driven by hand (bounded), the server is the loopback peer.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scheduler/scheduler.h"
#include "platform/scripthost/script_engine.h"
#include "rnet/lua/lua_tcp_client_wrapper.h"
#include "rnet/lua/serialize_helper.h"
#include "tests/rnet/support/test_peer.h"

namespace {

// Drives the Lua socket class and SerializeHelper within the test process, with a loopback peer as
// the server. SetUp opens both bindings on the engine's Lua state, and a test then runs Lua
// snippets that share their state through globals and check themselves with assert. Sockets make
// progress only while the test advances the scheduler, so each wait goes through frames or
// framesUntil. TearDown destroys the engine, which keeps one test's globals and sockets from the
// next.
class LuaSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& engine = scripthost::ScriptEngine::instance();
    L = engine.state();
    // error_ holds the latest message for failure output, while errors_ keeps them all for the
    // test that searches them. The reporter captures this fixture, so the engine must be destroyed
    // while the fixture still exists, as TearDown does.
    engine.stack().setErrorReporter([this](const char* m) {
      error_ = m;
      errors_.push_back(m);
    });
    luaopen_TcpSocket_luabinding(L);
    luaopen_SerializeHelper_luabinding(L);
  }
  void TearDown() override {
    // The full collection finalizes sockets that scripts left unreachable; the frames after it
    // need the Lua state and the scheduler, so the engine is destroyed last.
    lua_gc(L, LUA_GCCOLLECT, 0);
    frames(5);  // let closes of collected sockets complete
    scripthost::ScriptEngine::destroy();
  }

  // A chunk name starting with "=" is used as it stands, so Lua's messages begin with "t:" and the
  // line instead of quoting the snippet. A failed assert inside the snippet makes the result
  // false.
  bool run(const std::string& code) { return scripthost::ScriptEngine::instance().stack().executeString(code.c_str(), "=t"); }

  void setPort(const char* name, uint16_t port) {
    lua_pushinteger(L, port);
    lua_setglobal(L, name);
  }

  // Frames of 10 ms until the Lua expression is true; false after ~5 s.
  bool framesUntil(const std::string& condition) {
    for (int i = 0; i < 500; ++i) {
      // The scheduler moves before the check, so the condition sees what this very frame
      // delivered.
      scheduler::Scheduler::instance().update(0.01f);
      // The condition is evaluated once per frame and may have side effects, which the backlog
      // test uses to send. The parentheses keep an "or" inside it from binding to the rest.
      run("__cond = (" + condition + ") and true or false");
      lua_pushliteral(L, "__cond");  // raw: a test may give the globals a raising __index
      lua_rawget(L, LUA_GLOBALSINDEX);
      bool done = lua_toboolean(L, -1);
      // Takes the value off again, so that up to 500 passes leave the Lua stack as it was.
      lua_pop(L, 1);
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Runs a fixed number of frames, for giving an unwanted event time to show up before its absence
  // is asserted.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      scheduler::Scheduler::instance().update(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  lua_State* L = nullptr;
  std::string error_;
  std::vector<std::string> errors_;
};

TEST_F(LuaSocketTest, SerializeHelperBytes) {
  struct Case {
    const char* code;  // must evaluate to true
  };
  // Backslashes are doubled so that Lua, not C++, reads the escapes. The id takes four bytes,
  // lowest first, and the body follows: -2 gives 254 255 255 255, and 2.9 is cut to 2. In the
  // number body case, "\\00012" is one zero byte and then the text "12", because a Lua decimal
  // escape takes at most three digits.
  const Case cases[] = {
      {"SerializeHelper.encode(1, 'ab') == '\\1\\0\\0\\0ab'"},
      {"SerializeHelper.encode(-2, '') == '\\254\\255\\255\\255'"},
      {"SerializeHelper.encode(2.9, 'x') == '\\2\\0\\0\\0x'"},
      {"SerializeHelper.encode(nil, {}) == '\\0\\0\\0\\0'"},
      {"SerializeHelper.encode(7, 12) == '\\7\\0\\0\\00012'"},
      {"SerializeHelper.encode(1, 'a\\0b') == '\\1\\0\\0\\0a\\0b'"},
      {"SerializeHelper.encode(1e12, '') == '\\255\\255\\255\\127'"},  // saturates like the device
      {"select('#', SerializeHelper.decode('\\1\\0\\0\\0ab')) == 2"},
      {"({SerializeHelper.decode('\\1\\0\\0\\0ab')})[1] == 1 and ({SerializeHelper.decode('\\1\\0\\0\\0ab')})[2] == 'ab'"},
      {"({SerializeHelper.decode('\\254\\255\\255\\255')})[1] == -2 and ({SerializeHelper.decode('\\254\\255\\255\\255')})[2] == ''"},
      {"SerializeHelper.decode('\\255\\255\\255\\255') == -1"},
      {"SerializeHelper.decode('\\1\\0\\0') == nil"},
      {"SerializeHelper.decode(nil) == nil and SerializeHelper.decode({}) == nil"},
  };
  for (const Case& c : cases) EXPECT_TRUE(run(std::string("assert(") + c.code + ")")) << c.code << "\n" << error_;
}

// One socket goes through two calls with a bad host, one accepted call and one refused because an
// attempt is already under way. The refused handler is held only by a weak-keyed table once its
// block ends, so it can vanish from there only if the socket kept no reference.
TEST_F(LuaSocketTest, ConnectArgumentsAndRefusals) {
  rnet_test::Script greet;
  ASSERT_TRUE(rnet_test::named_script("greet", &greet));
  rnet_test::TestPeer peer(greet);
  ASSERT_TRUE(peer.start());
  setPort("port", peer.port());
  // The port's low 16 bits are used: port + 65536 reaches the same peer.
  ASSERT_TRUE(run("s = vx.TcpSocket:create() events = {}"
                  "s:setEventsCallback(function(e, id, body) events[#events + 1] = e .. (body or '') end)"
                  "results = {}"
                  "assert(s:connect(nil, port) == false) assert(s:connect(80, port) == false)"
                  "assert(s:connect('127.0.0.1', port + 65536, function(err) results[#results + 1] = err end) == true)"
                  "weak = setmetatable({}, {__mode = 'k'})"
                  "do local f = function() results[#results + 1] = 'second' end weak[f] = true "
                  "   assert(s:connect('127.0.0.1', port, f) == false) end"))
      << error_;
  ASSERT_TRUE(framesUntil("#events >= 2")) << error_;
  // A single result of 0 shows that the accepted handler ran once and the refused one not at all.
  EXPECT_TRUE(run("assert(events[1] == 'connected' and events[2] == 'messagehello')"
                  "assert(#results == 1 and results[1] == 0)"
                  "collectgarbage() collectgarbage()"
                  "assert(next(weak) == nil, 'the refused handler was released')"))
      << error_;
  EXPECT_EQ(peer.connections_accepted(), 1);
}

TEST_F(LuaSocketTest, EventsStopAndResumeAndOnePollServesAllSockets) {
  // Each reply waits for a frame from the client, so the test decides when "one" and "two" are
  // sent by sending "go".
  rnet_test::Script script = rnet_test::Script().read(1).send(1, "one").read(1).send(2, "two").echo();
  rnet_test::TestPeer peerA(script), peerB(script);
  ASSERT_TRUE(peerA.start());
  ASSERT_TRUE(peerB.start());
  setPort("portA", peerA.port());
  setPort("portB", peerB.port());
  ASSERT_TRUE(run("log = {} "
                  "function recorder(tag) return function(e, id, body) log[#log + 1] = tag .. ':' .. e .. ':' .. tostring(body) end end "
                  "a = vx.TcpSocket:create() b = vx.TcpSocket:create()"
                  "a:setEventsCallback(recorder('a')) b:setEventsCallback(recorder('b'))"
                  "a:connect('127.0.0.1', portA) b:connect('127.0.0.1', portB)"))
      << error_;
  EXPECT_EQ(scheduler::Scheduler::instance().timerCount(), 1u) << "one poll for every socket";
  ASSERT_TRUE(framesUntil("a:isConnected() and b:isConnected()"));
  // b stops listening (a non-function clears the events function); both peers send "one".
  ASSERT_TRUE(run("b:setEventsCallback(42) a:send('go', 1) b:send('go', 1)"));
  // The three entries are both connected events and the "one" from a. The ten frames that follow
  // give b's "one" time to appear as a fourth if it were still reported.
  ASSERT_TRUE(framesUntil("#log >= 3")) << error_;
  frames(10);
  EXPECT_TRUE(run("assert(#log == 3, table.concat(log, ' '))"
                  "assert(log[3] == 'a:message:one')"))
      << error_;
  ASSERT_TRUE(run("b:setEventsCallback(recorder('b')) a:send('go', 1) b:send('go', 1)"));
  ASSERT_TRUE(framesUntil("#log >= 5")) << error_;
  // Arrival order between the two sockets is not fixed, so the log is sorted first.
  // "b:message:two" sorts after "b:connected:nil" and every entry of a, so it must come last.
  EXPECT_TRUE(run("table.sort(log) assert(log[#log] == 'b:message:two', table.concat(log, ' '))")) << error_;
}

TEST_F(LuaSocketTest, CollectedWhileConnectedDetachesAndCloses) {
  rnet_test::Script echo;
  ASSERT_TRUE(rnet_test::named_script("echo", &echo));
  rnet_test::TestPeer peer(echo);
  ASSERT_TRUE(peer.start());
  setPort("port", peer.port());
  ASSERT_TRUE(run("calls = 0 s = vx.TcpSocket:create()"
                  "s:setEventsCallback(function() calls = calls + 1 end)"
                  "s:connect('127.0.0.1', port)"));
  // The one call is the connected event; the count must still be 1 after the socket is gone.
  ASSERT_TRUE(framesUntil("calls == 1"));
  // Something is in flight towards the socket when it goes.
  ASSERT_TRUE(run("s:send('late', 1) s = nil collectgarbage() collectgarbage()"));
  // The close goes out during the polls.
  for (int i = 0; i < 300 && peer.client_closes_seen() == 0; ++i) frames(1);
  EXPECT_EQ(peer.client_closes_seen(), 1) << "the connection of a collected socket is closed";
  // Leaves time for the echo of "late" to come back, which must not reach the old events function.
  frames(20);
  EXPECT_TRUE(run("assert(calls == 1, 'no event reaches a collected socket')")) << error_;

  // Collected from inside its own events function, mid-delivery.
  rnet_test::Script greet;
  ASSERT_TRUE(rnet_test::named_script("greet", &greet));
  rnet_test::TestPeer second(greet);
  ASSERT_TRUE(second.start());
  setPort("port2", second.port());
  // The function reaches s2 as a global, not as an upvalue, so clearing the global drops the
  // script's reference while the function is still running. gone is set after both collections,
  // which shows that the call carried on to its end.
  ASSERT_TRUE(run("gone = false s2 = vx.TcpSocket:create()"
                  "s2:setEventsCallback(function(e) if e == 'message' then s2 = nil collectgarbage() collectgarbage() gone = true end end)"
                  "s2:connect('127.0.0.1', port2)"));
  ASSERT_TRUE(framesUntil("gone")) << error_;
  for (int i = 0; i < 300 && second.client_closes_seen() == 0; ++i) frames(1);
  EXPECT_EQ(second.client_closes_seen(), 1);
  EXPECT_TRUE(LuaTcpClientWrapper::pollScheduled());
  EXPECT_EQ(scheduler::Scheduler::instance().timerCount(), 1u) << "the poll outlives the first socket";
}

// A hostile script: finalizers that raise (run by the collection steps that
// the pushes of each event's strings may take) and a globals table whose
// __index raises (hit by the message handler's lookup). Each is a logged
// error; every message still reaches the events function, in order.
TEST_F(LuaSocketTest, RaisingFinalizersAndABrokenGlobalsTableAreLoggedErrors) {
  constexpr int kMessages = 300;
  std::string burst;
  // The ids run from 1 to 300, so the script can check order by comparing each id with its own
  // running count.
  for (int id = 1; id <= kMessages; ++id) burst += rnet_test::encode_frame(0, id, std::string(64, 'f'));
  rnet_test::TestPeer peer(rnet_test::Script().send_raw(burst).close_after_eof());
  ASSERT_TRUE(peer.start());
  setPort("port", peer.port());
  // In Lua 5.1 newproxy(true) gives a script a userdata with its own metatable, and so a __gc it
  // can set; each message leaves one such proxy behind. The low pause and high step multiplier
  // make the collector run almost constantly, so the finalizers fire during delivery. The raising
  // __index goes in last before the connect, when the globals used by the script already exist and
  // no longer trigger it.
  ASSERT_TRUE(run("count = 0 inOrder = true "
                  "local raising = {__gc = function() error('finalizer fault') end} "
                  "local function litter() local p = newproxy(true) getmetatable(p).__gc = raising.__gc end "
                  "s = vx.TcpSocket:create() "
                  "s:setEventsCallback(function(e, id) "
                  "  if e ~= 'message' then return end "
                  "  count = count + 1 "
                  "  if id ~= count then inOrder = false end "
                  "  litter() "
                  "end) "
                  "collectgarbage('setpause', 50) collectgarbage('setstepmul', 1000) "
                  "setmetatable(_G, {__index = function(_, k) error('broken globals: ' .. tostring(k), 0) end}) "
                  "s:connect('127.0.0.1', port)"))
      << error_;
  ASSERT_TRUE(framesUntil("rawget(_G, 'count') == " + std::to_string(kMessages))) << error_;
  // The metatable comes off first, so the later snippets can read missing globals again.
  EXPECT_TRUE(run("setmetatable(_G, nil) assert(inOrder)")) << error_;
  bool finalizer = false, globals = false;
  for (const std::string& e : errors_) {
    // Looks for at least one error of each kind and not for a number, since how often the
    // collector steps in during delivery is not fixed.
    finalizer = finalizer || e.find("finalizer fault") != std::string::npos;
    globals = globals || e.find("broken globals: __G__TRACKBACK__") != std::string::npos;
  }
  EXPECT_TRUE(finalizer);
  EXPECT_TRUE(globals);
  // Brings the collector back to Lua's default settings of 200. The loop after it allows 310
  // collections, one for each of the 300 proxies and ten to spare, and stops at the first that
  // raises nothing.
  ASSERT_TRUE(run("s:disconnect() s = nil collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)"));
  // The litter goes while protected: each raising finalizer ends one
  // collection with a logged error.
  for (int i = 0; i < kMessages + 10 && !run("collectgarbage()"); ++i) {}
}

// A server that beats but never reads: the script keeps sending, and the
// connection ends in "disconnected" with the backlog's own reason.
TEST_F(LuaSocketTest, APeerThatNeverReadsEndsInDisconnectedWithTheBacklogReason) {
  rnet_test::TestPeer peer(rnet_test::Script().stop_reading_with_heartbeats(50));
  ASSERT_TRUE(peer.start());
  setPort("port", peer.port());
  // Each chunk is 1 MiB, so the unread backlog grows quickly.
  ASSERT_TRUE(run("reason = nil sent = 0 chunk = string.rep('x', 1024 * 1024) "
                  "s = vx.TcpSocket:create() "
                  "s:setEventsCallback(function(e, a) if e == 'disconnected' then reason = a end end) "
                  "s:connect('127.0.0.1', port)"))
      << error_;
  ASSERT_TRUE(framesUntil("s:isConnected()"));
  // The second half does the work: it queues another chunk on every frame and still counts as
  // false, so the wait ends only when a disconnect reason has arrived.
  ASSERT_TRUE(framesUntil("reason ~= nil or (s:send(chunk, 3) and false)")) << error_;
  EXPECT_TRUE(run("assert(reason == 'send backlog limit exceeded', reason) assert(not s:isConnected())")) << error_;
}

}  // namespace
