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

-- FNV-1a over 64 bits, in four 16-bit limbs (Lua numbers hold 53 bits),
-- fed with 32-bit values byte by byte, low byte first: the digest that
-- `zelk-battle run` prints.
local Digest = {}
Digest.__index = Digest
function Digest.new()
  return setmetatable({0x2325, 0x8422, 0x9ce4, 0xcbf2}, Digest)  -- 14695981039346656037
end
local function xorByte(a, b)
  local r, bit = 0, 1
  for _ = 1, 8 do
    local x, y = a % 2, b % 2
    if x ~= y then r = r + bit end
    a, b, bit = (a - x) / 2, (b - y) / 2, bit * 2
  end
  return r
end
function Digest:addByte(byte)
  local lowByte = self[1] % 256
  self[1] = self[1] - lowByte + xorByte(lowByte, byte)
  -- h * 1099511628211 = h * 0x1b3 + h * 2^40 (mod 2^64)
  local h1, h2, h3, h4 = self[1], self[2], self[3], self[4]
  local r1 = h1 * 0x1b3
  local r2 = h2 * 0x1b3 + math.floor(r1 / 65536)
  local r3 = h3 * 0x1b3 + math.floor(r2 / 65536) + h1 * 256
  local r4 = h4 * 0x1b3 + math.floor(r3 / 65536) + h2 * 256
  self[1], self[2], self[3], self[4] = r1 % 65536, r2 % 65536, r3 % 65536, r4 % 65536
end
function Digest:add(v)
  if v < 0 then v = v + 4294967296 end
  for _ = 1, 4 do
    local byte = v % 256
    self:addByte(byte)
    v = (v - byte) / 256
  end
end
function Digest:hex()
  return string.format("%04x%04x%04x%04x", self[4], self[3], self[2], self[1])
end

-- The world as the battle left it, in entity id order: what `zelk-battle
-- run` digests (every entity here is a unit: the only ones with numbers).
local function stateDigest(state)
  local d = Digest.new()
  d:add(state:currentTime())
  local entities, ids = state:getEntities(), {}
  for id in pairs(entities) do ids[#ids + 1] = id end
  table.sort(ids)
  for _, id in ipairs(ids) do
    local e = entities[id]
    d:add(id)
    d:add(e:kind())
    d:add(e:teamId())
    if getmetatable(e) == battle.Unit then
      d:add(e:pos())
      d:add(e:face())
      d:add(e:hp())
      d:add(e:mana())
      d:add(e:rage())
      d:add(e:energy())
    end
  end
  return d:hex()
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
