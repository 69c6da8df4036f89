-- A peer that never sends: with a 1 s interval this side sends keep-alive
-- frames, and with a 2 s timeout it closes the silent connection itself.
local port = assert(tonumber(os.getenv("ZELK_PEER_PORT")))
local function say(...) print("lua:", ...) end

local socket = vx.TcpSocket:create()
socket:setKeepAliveTime(2, 1)
socket:setEventsCallback(function(event, a)
  if event == "connected" then
    say("connected")
  elseif event == "disconnected" then
    say("disconnected", "[" .. a .. "]")
    vx.exit(0)
  else
    say("unexpected", event)
  end
end)
socket:connect("127.0.0.1", port)
