-- The project's own game-script side of one battle, run by zelk-host:
-- load the battle configuration, create the battle from the start message's
-- bytes, progress it every frame, read its events and its result, print a
-- summary. Also shows the driver's signals: a command acknowledged in the
-- past makes the next progress rewind, and every progress of more than one
-- step announces its fast-forward.
--
--   ZELK_SAMPLE_BATTLE=build/test/samples/quick_3v3.pb zelk-host samples/lua/quick_battle.lua
--
-- Prints one "battle ... finished" line that matches the one of
-- `zelk-battle run` on the same battle, and exits 0 (1 when it cannot play).

local battle = battle
local path = os.getenv("ZELK_SAMPLE_BATTLE") or "build/test/samples/quick_3v3.pb"
local configDir = os.getenv("ZELK_SAMPLE_CONFIG") or "samples/config/"
local stepMs = tonumber(os.getenv("ZELK_SAMPLE_FRAME_MS") or "1000")

local function fail(text)
  print("quick_battle: " .. text)
  vx.exit(1)
end

-- (0) The configuration and the logger, as the game does before a battle.
local res = battle.BattleResConfig:getInstance()
res:load(configDir)
local logger = battle.BattleLogger:getInstance()
logger:setOutputConsole(false)

-- (1) The start message's bytes, as the socket hands them over.
local file = io.open(path, "rb")
if not file then return fail("cannot read " .. path) end
local bytes = file:read("*a")
file:close()
local core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)
if not core then return fail(path .. " is no quick-battle message") end

local rewinds, fastForwards, processed = {}, 0, 0
core:getRewindedSignal():addRewinded(function(time) rewinds[#rewinds + 1] = time end)
core:getFastForwardSignal():addFastForward(function(time) fastForwards = fastForwards + 1 end)
core:getProcessedSignal():addProcessedCmd(function(time, command, result) processed = processed + 1 end)

-- A talk acknowledged at 100 ms, handed in once the battle is past it: the
-- driver rewinds to 100 ms and plays the steps again.
local talk = battle.Command:create(1, 1, 3, 0, 0, 0, 0, 100, "forward", 0, 0, 0, 0, 0, 0, 0)

local counts, frames = {}, 0
vx.schedule(function()
  frames = frames + 1
  if frames == 2 then core:enqueue(talk) end
  local result = core:progress(stepMs)
  if not result then return fail("progress gave no result") end
  for _, event in ipairs(result:getEvents()) do
    local name = event:getName()
    counts[name] = (counts[name] or 0) + 1
  end
  if result:getFinished() then
    local br = result:getBattleResult()
    print(string.format("battle %s finished: winner %d, reason %d, %d frames, %d rewinds",
      core:getBattleId(), br:wonTeamId(), result:getFinishedReason(), br:frameCount(), #rewinds))
    local names = {}
    for name in pairs(counts) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do print(string.format("  %-16s %d", name, counts[name])) end
    print(string.format("  rewound to %s ms; %d fast-forwards; %d commands processed",
      table.concat(rewinds, ", "), fastForwards, processed))
    core:release()
    vx.exit(0)
  end
end, 0)
