-- The sample battle script, as in samples/config, beside the summons
-- sample's configuration: the formulas of its config.json that the script
-- provides itself. Loaded from the same path prefix as the
-- configuration; its top level only defines functions (the random
-- functions and the classes Property and SkillConfig exist once loading
-- is done, and are for use inside the functions).
--
-- Skill 10001 "attack" names skilldaad1, which the battle also has built
-- in: listing it here makes this version win. Skill 10012 "volley" names
-- sample_volley, which exists only here. Skill 10013 "firestorm" names
-- skilldaap1, which is not listed, so the built-in formula runs. Skill 10011
-- "rally" grants its buff through buff_before_cast_on_caster. The channel
-- sub-skills 10023 "barrage shot" and 10024 "barrage blast" name
-- skilldaad1 too (a sub-skill without a formula hits for 0).

-- The names the battle takes from this script rather than its own.
function get_battle_luafuns()
  return { "skilldaad1", "sample_volley", "buff_before_cast_on_caster" }
end

-- Division truncated toward zero, as the built-in formulas divide.
local function quot(x, d)
  local v = x / d
  if v < 0 then return math.ceil(v) end
  return math.floor(v)
end

-- The built-in rule (flat damage + extra damage + spar1 ten-thousandths
-- of ad), but a hit that lands always deals at least 1.
function skilldaad1(caster, target, cfg, damage, formulaPar, chantChargeTime, targetDistance)
  local amount = cfg:damage() + caster:extradamage() + quot(caster:ad() * cfg:spar1(), 10000)
  if amount < 1 then return 1 end
  return amount
end

-- Three arrows of flat damage, each spread by up to spar2 either way.
function sample_volley(caster, target, cfg, damage, formulaPar, chantChargeTime, targetDistance)
  local total = 0
  for arrow = 1, 3 do
    total = total + cfg:damage() + BattleRandRange(-cfg:spar2(), cfg:spar2())
  end
  return total + caster:extradamage()
end

-- The buff of slot 1 with the slot's chance: { buffId, time, pars, layers }.
function buff_before_cast_on_caster(caster, target, cfg, other)
  if BattleRand10K(cfg:buffch1()) == 0 then return {} end
  return { { cfg:buffid1(), cfg:bufftime1(), { cfg:bpar1() }, cfg:bufflayernum1() } }
end
