-- A listener that never completes the handshake: the attempt ends at its
-- 1 s deadline with error 125 and no "disconnected" event.
local port = assert(tonumber(os.getenv("ZELK_PEER_PORT")))
local function say(...) print("lua:", ...) end

local socket = vx.TcpSocket:create()
socket:setEventsCallback(function(event) say("unexpected", event) end)
local started = vx.getTime()
socket:connect("127.0.0.1", port, function(err, _, address)
  local waited = vx.getTime() - started
  say("connect-result", err, address, tostring(waited >= 0.9 and waited < 3))
  -- Give a stray "disconnected" a few frames to show itself.
  local frames = 0
  vx.schedule(function()
    frames = frames + 1
    if frames == 10 then vx.exit(0) end
  end, 0)
end, 1)
