-- One exchange with the loopback peer (see host_test.cpp): the peer sends
-- "hello\0world" (id 1), a heartbeat, "max" (id 4294967295), reads two
-- frames, sends "bye" (id 3) and closes.
local port = assert(tonumber(os.getenv("ZELK_PEER_PORT")))
local function say(...) print("lua:", ...) end
local function show(bytes) return (bytes:gsub("%z", "\\0")) end

local socket = vx.TcpSocket:create()
socket:setKeepAliveTime(30, 0)  -- no keep-alive frames from this side
socket:setEventsCallback(function(event, a, b)
  if event == "connected" then
    say("connected", tostring(socket:isConnected()))
  elseif event == "message" then
    say("message", a, #b, show(b))
    if a == -1 then
      say("send", tostring(socket:send("pong\0z", 9)), tostring(socket:send("", 5)),
          tostring(socket:send(nil, 1)), tostring(socket:send("x", {})))
      socket:send(12345, 10)  -- a number goes out as its text
    end
  elseif event == "disconnected" then
    say("disconnected", a, tostring(socket:isConnected()))
    vx.exit(0)
  end
end)
say("connect", tostring(socket:connect("127.0.0.1", port, function(err, _, address)
  say("connect-result", err, address)
end, 5)))
say("connect-again", tostring(socket:connect("127.0.0.1", port, function() say("never called") end)))
