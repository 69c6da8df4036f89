-- Connects, reports every event, and ends with the first "disconnected".
local port = assert(tonumber(os.getenv("ZELK_PEER_PORT")))
local function say(...) print("lua:", ...) end

local socket = vx.TcpSocket:create()
socket:setEventsCallback(function(event, a, b)
  if event == "message" then
    say("message", a, #b)
  elseif event == "disconnected" then
    say("disconnected", a)
    vx.exit(0)
  else
    say(event)
  end
end)
socket:connect("127.0.0.1", port)
