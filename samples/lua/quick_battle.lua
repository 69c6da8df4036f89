-- The project's own game-script side of one battle, run by zelk-host:
-- load the battle configuration, create the battle from the start message's
-- bytes, progress it every frame, read its events and its result, print a
-- summary. Also shows the driver's signals: a command acknowledged in the
-- past makes the next progress rewind, and every progress of more than one
-- step announces its fast-forward.
--
--   zelk-host samples/lua/quick_battle.lua
--
-- Runs from any working folder: the sample battle and its configuration are
-- found from this script's place (sample_battle.lua says how to choose
-- others). Prints the "battle ... finished" line of `zelk-battle run` on the
-- same battle (with the one rewind of its command), and exits 0 (1 when it
-- cannot play).

local battle = battle
local sample = dofile((debug.getinfo(1, "S").source:match("^@(.*/)") or "./") .. "sample_battle.lua")
local stepMs = tonumber(os.getenv("ZELK_SAMPLE_FRAME_MS") or "1000")

local function fail(text)
  io.stderr:write("quick_battle: " .. text .. "\n")
  vx.exit(1)
end

-- (0), (1) The configuration, the logger and the battle from the start
-- message's bytes, as the game does before a battle.
local core = sample.start(fail)
if not core then return end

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
    print(sample.resultLine(core, result, #rewinds))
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
