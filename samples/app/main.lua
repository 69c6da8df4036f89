-- The sample package's entry script: what the game's scripts do for one
-- quick battle, run by the shell after the hot-fix scene (zelk-shell runs
-- it headless against its in-process game server).
--
-- It connects to the game server with TcpSocket, receives the start
-- message, creates the battle with BattleCreator, runs progress every
-- frame to the end, hands one command to the server (predicted at once,
-- then enqueued again as the server acknowledged it, which rewinds the
-- battle), prints the events and the result, sends the verification
-- (frame count and winner), and closes the shell once the server has
-- answered it.
--
-- The server's address and the battle configuration come from the host
-- (ZELK_SERVER_HOST, ZELK_SERVER_PORT, ZELK_BATTLE_CONFIG).

print("main.lua: the entry script runs")

local MSG = {start = 1001, command = 1002, ack = 1003, verify = 1004, verdict = 1005}

-- A few lines of protobuf wire format for the messages exchanged here,
-- standing in for the protobuf library. Every field used is a
-- non-negative int32 or a string; a negative value is refused.
local wire = {}

function wire.varint(n)
  assert(n >= 0 and n == math.floor(n), "wire: only non-negative whole numbers")
  local out = {}
  repeat
    local b = n % 128
    n = (n - b) / 128
    out[#out + 1] = string.char(n > 0 and b + 128 or b)
  until n == 0
  return table.concat(out)
end

-- fields: array of {number, value}; values are numbers, strings, or
-- encoded sub-messages given as {bytes}.
function wire.encode(fields)
  local out = {}
  for _, f in ipairs(fields) do
    local number, value = f[1], f[2]
    if type(value) == "number" then
      if value ~= 0 then out[#out + 1] = wire.varint(number * 8) .. wire.varint(value) end
    else
      local bytes = type(value) == "table" and value[1] or value
      out[#out + 1] = wire.varint(number * 8 + 2) .. wire.varint(#bytes) .. bytes
    end
  end
  return table.concat(out)
end

-- Field number -> value (int32 numbers, or the bytes of length-delimited
-- fields); the last occurrence wins.
function wire.decode(bytes)
  local fields, pos = {}, 1
  local function varint()
    local value, scale = 0, 1
    for _ = 1, 10 do
      local b = assert(bytes:byte(pos), "wire: truncated")
      pos = pos + 1
      if scale < 4294967296 then value = value + (b % 128) * scale end
      scale = scale * 128
      if b < 128 then
        value = value % 4294967296
        if value >= 2147483648 then value = value - 4294967296 end
        return value
      end
    end
    error("wire: varint too long")
  end
  while pos <= #bytes do
    local key = varint()
    local number, kind = math.floor(key / 8), key % 8
    if kind == 0 then
      fields[number] = varint()
    elseif kind == 2 then
      local n = varint()
      fields[number] = bytes:sub(pos, pos + n - 1)
      pos = pos + n
    else
      error("wire: field kind " .. kind .. " not expected")
    end
  end
  return fields
end

-- battle2.Command <-> battle.Command
local function encodeCommand(c)
  return wire.encode({{1, c:getActualTime()}, {2, c:getCmdID()}, {3, c:getUnitId()}, {4, c:getSkillId()},
    {5, c:getTargetType()}, {6, c:getTargetValue()}, {7, c:getSeq()}, {8, c:getContent()},
    {9, c:getFlagId()}, {11, c:getInstanceID()}, {12, c:getBuyItemID()}, {13, c:getBuyItemNum()},
    {15, c:getInteractionType()}, {16, c:getSubSkillId()}})
end

local function decodeCommand(bytes)
  local f = wire.decode(bytes)
  local n = function(i) return f[i] or 0 end
  return battle.Command:create(n(3), n(7), n(2), n(4), n(5), n(6), 0, n(1), f[8] or "", n(9), n(11), n(12),
    n(13), n(15), 0, n(16))
end

local host = assert(ZELK_SERVER_HOST, "no game server host")
local port = assert(tonumber(ZELK_SERVER_PORT), "no game server port")
local configDir = ZELK_BATTLE_CONFIG or "config/"

-- (0) The configuration and the logger, as the game does before a battle.
-- A configuration that does not load answers false and the reason, which
-- names the file.
assert(battle.BattleResConfig:getInstance():load(configDir))
battle.BattleLogger:getInstance():setOutputConsole(false)

local scene = vx.Scene:create()
vx.Director:getInstance():replaceScene(scene)

local socket = vx.TcpSocket:create()
local core, finished, verdict
local frames, rewinds, counts = 0, {}, {}

local function send(id, bytes)
  assert(socket:send(bytes, id), "send failed")
end

socket:setEventsCallback(function(event, id, body)
  if event == "connected" then
    print("main.lua: connected to the game server")
  elseif event == "message" and id == MSG.start then
    -- (1) The start message's bytes become the battle.
    core = assert(battle.BattleCreator:createBattleCoreByQuickBattle(body, #body), "no battle from the start message")
    core:getRewindedSignal():addRewinded(function(time) rewinds[#rewinds + 1] = time end)
    print(string.format("main.lua: battle %s created from %d bytes", core:getBattleId(), #body))
  elseif event == "message" and id == MSG.ack then
    local ack = wire.decode(body)
    local command = decodeCommand(ack[1] or "")
    print(string.format("main.lua: command acknowledged at %d ms", command:getActualTime()))
    core:enqueue(command)
  elseif event == "message" and id == MSG.verdict then
    verdict = wire.decode(body)[1] or 0
    print(string.format("main.lua: the server's verdict: %d", verdict))
    -- (4) The battle is the script's to end: nothing else releases it.
    if core ~= nil then
      core:release()
      core = nil
    end
    vx.CloseApp()
  elseif event == "disconnected" then
    if verdict == nil then error("main.lua: the server went away before its verdict: " .. tostring(id)) end
  end
end)
socket:connect(host, port, function(err, _, address)
  if err ~= 0 then error(string.format("main.lua: cannot connect to %s:%d (%s)", host, port, tostring(err))) end
end, 5)

-- (2) Every frame: progress by the frame's time, read the events.
scene:scheduleUpdate(function(dt)
  if core == nil or finished then return end
  frames = frames + 1
  if frames == 2 then
    -- A talk: predicted now, sent to the server, enqueued again when it
    -- comes back acknowledged (in the past: the battle rewinds).
    -- (enqueue hands the command to the battle: encode it first)
    local talk = battle.Command:create(1, 1, 3, 0, 0, 0, 0, 0, "forward", 0, 0, 0, 0, 0, 0, 0)
    local message = wire.encode({{1, core:getCurrentTime()}, {2, {encodeCommand(talk)}}})
    core:enqueue(talk)
    send(MSG.command, message)
  end
  local result = assert(core:progress(math.floor(dt * 1000 + 0.5)), "progress gave no result")
  for _, e in ipairs(result:getEvents()) do
    local name = e:getName()
    counts[name] = (counts[name] or 0) + 1
  end
  if result:getFinished() then
    finished = true
    local br = result:getBattleResult()
    print(string.format("main.lua: battle %s finished: winner %d, reason %d, %d frames, %d rewinds",
      core:getBattleId(), br:wonTeamId(), result:getFinishedReason(), br:frameCount(), #rewinds))
    local names = {}
    for name in pairs(counts) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do print(string.format("main.lua:   %-16s %d", name, counts[name])) end
    -- (3) The verification: the server compares and answers.
    send(MSG.verify, wire.encode({{1, br:frameCount()}, {2, br:wonTeamId()}}))
  end
end)
