-- What the Lua samples share: where the sample battle and its configuration
-- are, the start of the battle as the game does it (the configuration, the
-- logger, the start message's bytes), and the result line of
-- `zelk-battle run`.
--
-- Paths follow from this file's own place in the repository, so a sample
-- runs from any working folder. ZELK_SAMPLE_BATTLE (a start message, binary
-- or .txtpb) and ZELK_SAMPLE_CONFIG (a folder ending in "/") choose others.
--
--   local sample = dofile(<this folder> .. "sample_battle.lua")
--   local core = sample.start(fail)   -- fail(text) ends the sample

local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local root = here .. "../../"

local sample = {
  battlePath = os.getenv("ZELK_SAMPLE_BATTLE") or (root .. "samples/battles/quick_3v3.txtpb"),
  configDir = os.getenv("ZELK_SAMPLE_CONFIG") or (root .. "samples/config/"),
}

-- The start message's bytes, as the socket hands them over. A text-format
-- file needs zelk-host's reader; a binary one is read as it is.
local function readBattle(path)
  if vx and vx.readStartMessage then return vx.readStartMessage(path) end
  local file = io.open(path, "rb")
  if not file then return nil, "cannot read " .. path end
  local bytes = file:read("*a")
  file:close()
  return bytes
end

-- The configuration, the logger and the battle; nil after fail(text).
function sample.start(fail)
  local loaded, why = battle.BattleResConfig:getInstance():load(sample.configDir)
  if not loaded then return fail(why) end
  battle.BattleLogger:getInstance():setOutputConsole(false)
  local bytes, problem = readBattle(sample.battlePath)
  if not bytes then return fail(problem) end
  local core = battle.BattleCreator:createBattleCoreByQuickBattle(bytes, #bytes)
  if not core then return fail(sample.battlePath .. " is no quick-battle message") end
  return core
end

local reasons = {[1] = "end condition", [2] = "time limit", [3] = "escape", [4] = "rounds over", [7] = "interrupt"}

-- The line `zelk-battle run` prints for a finished battle.
function sample.resultLine(core, result, rewinds)
  local br = result:getBattleResult()
  local winner = br:wonTeamId()
  local reason = reasons[result:getFinishedReason()] or ("reason " .. result:getFinishedReason())
  local won = winner ~= 0 and ("team " .. winner .. " won") or "no winner"
  return string.format("battle %s finished: %s by %s; %d frames (%.2f s of battle), %d rewinds",
    core:getBattleId(), won, reason, br:frameCount(), br:frameCount() * 0.05, rewinds)
end

return sample
