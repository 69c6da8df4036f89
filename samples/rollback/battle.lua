-- The rollback sample's battle script: the two formulas of
-- samples/rollback/config.json that only the script has. Loaded from the
-- same path prefix as the configuration; its top level only defines
-- functions.
--
-- Skill 10031 "marking shot" grants its buff after each hit through
-- rollback_mark_victim (slot 4, after the hit, on the victim), with the
-- record of slot 1: buff 20101 "sunder" for 6000 ms with strength -30
-- (armour) and 2 layers. The built-in grants give one layer only. Skill
-- 10032 "piercing bolt" wears down through rollback_pierce_wear. Skill
-- 10033 "detonate" names skilldaadlay, which is built in: layers of sPar2
-- (the caster's sunder) on the victim times (damage + sPar1 ten-thousandths
-- of ad).

-- The names the battle takes from this script rather than its own.
function get_battle_luafuns()
  return { "rollback_mark_victim" }
end

-- The buff of slot 1 with the slot's chance and layer number:
-- { buffId, time, pars, layers }.
function rollback_mark_victim(caster, target, cfg, other)
  if BattleRand10K(cfg:buffch1()) == 0 then return {} end
  return { { cfg:buffid1(), cfg:bufftime1(), { cfg:bpar1() }, cfg:bufflayernum1() } }
end

-- The piercing bolt loses the same share at every unit it passes: the
-- configuration's parameter, in ten-thousandths of the blow.
function rollback_pierce_wear(caster, victim, hitBefore, par)
  return par
end
