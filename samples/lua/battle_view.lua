-- A battle view's side of one battle, run by zelk-host: every frame it
-- progresses the battle and reads what a view draws - each unit's hit
-- points and position, the skill it is casting, the icons of its buffs -
-- through the module `battle`, as the game's battle screen does. At the end
-- it prints the same two lines as `zelk-battle run` on the same battle (the
-- result, then the verify and state digests), and what the view saw.
--
--   zelk-host samples/lua/battle_view.lua
--
-- Runs from any working folder (sample_battle.lua finds the battle).
-- The view only reads: the battle ends exactly as it does without one.
-- Without zelk-host's `vx` (a test's Lua state) it plays in one loop and
-- leaves its summary in the global `battleView`.

local battle = battle
local sample = dofile((debug.getinfo(1, "S").source:match("^@(.*/)") or "./") .. "sample_battle.lua")
local frameMs = tonumber(os.getenv("ZELK_SAMPLE_FRAME_MS") or "50")

local function fail(text)
  io.stderr:write("battle_view: " .. text .. "\n")
  if vx then vx.exit(1) end
  error(text)
end

-- The world as the battle left it: the digest of every rolled-back value
-- of the State, the one `zelk-battle run` prints.
local function stateDigest(state)
  return state:fullDigestHex()
end

-- (0), (1) The configuration, the logger and the battle from the start
-- message's bytes, as the game does before a battle.
local core = sample.start(fail)

local rewinds = 0
core:getRewindedSignal():addRewinded(function() rewinds = rewinds + 1 end)

-- What the view drew: per unit the lowest hit points and the farthest
-- position it showed, and over the battle the skills seen casting and the
-- buff icons seen on units.
local view = {frames = 0, unitsDrawn = 0, casting = {}, icons = {}, lowest = {}, positions = {}}

local function drawUnit(unit)
  view.unitsDrawn = view.unitsDrawn + 1
  local id = unit:getId()
  local hp, hpMax = unit:hp(), unit:hpMax()
  if hp < 0 or hp > hpMax then fail("unit " .. id .. " shows " .. hp .. " of " .. hpMax .. " hit points") end
  if view.lowest[id] == nil or hp < view.lowest[id] then view.lowest[id] = hp end
  view.positions[id] = unit:pos()
  local bar = unit:hpPercent10K()
  if unit:shouldHideAllHpUI() then bar = nil end
  local skill = unit:skillInProgress()
  if skill then
    view.casting[skill:name()] = true
    local _ = skill:icon(), skill:duringChanting(), skill:duringRelease(), skill:targetId()
  end
  for _, buff in ipairs(unit:getActiveBuffs()) do
    local cfg = buff:cfg()
    if cfg then view.icons[cfg:getIcon()] = true end
    local _ = buff:layerCount(), buff:lifeRemain(), buff:casterId()
  end
  return bar
end

local function frame()
  view.frames = view.frames + 1
  local result = core:progress(frameMs + (view.rest or 0))
  if not result then return fail("progress gave no result") end
  view.rest = result:getAccumulator()
  local state = result:getState() or core:lastState()
  for _, entity in pairs(state:getEntities()) do
    if getmetatable(entity) == battle.Unit and entity:alive() then drawUnit(entity) end
  end
  if not result:getFinished() then return false end
  view.resultLine = sample.resultLine(core, result, rewinds)
  view.stateDigest = stateDigest(result:getState())
  print(view.resultLine)
  print("state digest " .. view.stateDigest)
  local names, icons = {}, {}
  for name in pairs(view.casting) do names[#names + 1] = name end
  for icon in pairs(view.icons) do icons[#icons + 1] = icon end
  table.sort(names)
  table.sort(icons)
  print(string.format("view: %d frames, %d unit draws; skills cast: %s; buff icons: %s", view.frames,
    view.unitsDrawn, table.concat(names, ", "), table.concat(icons, ", ")))
  core:release()
  return true
end

if vx then
  vx.schedule(function()
    if frame() then vx.exit(0) end
  end, 0)
else
  for _ = 1, 100000 do
    if frame() then break end
  end
  battleView = view
end
