-- A small scene under zelk-host: actions move two nodes, a synthetic touch
-- lands on one of them, its end posts a custom event with a user string,
-- and the script prints where everything ended up.
local director = vx.Director:getInstance()
local dispatcher = director:getEventDispatcher()

local function say(...)
  print("lua:\t" .. table.concat({...}, "\t"))
end
local function fmt(p)
  return string.format("%.1f,%.1f", p.x, p.y)
end

local scene = vx.Scene:create()
local layer = vx.Layer:create()
scene:addChild(layer)
local box = vx.Node:create()
box:setContentSize({width = 100, height = 100})
box:setPosition(10, 20)
layer:addChild(box, 1, "box")
local other = vx.Node:create()
layer:addChild(other)
director:runWithScene(scene)

-- Bindings check what they are given.
local ok, message = pcall(box.setTag, box)
say("count-error", tostring(ok), tostring(message:find("vx.Node:setTag has wrong number of arguments: 0, was expecting 1", 1, true) ~= nil))
ok, message = pcall(box.runAction, box, box)
say("type-error", tostring(ok), tostring(message:find("invalid arguments in function 'lua_vx_Node_runAction'", 1, true) ~= nil))

local touch = vx.EventListenerTouchOneByOne:create()
touch:setSwallowTouches(true)
touch:registerScriptHandler(function(t, event)
  local p = box:convertToNodeSpace(t:getLocation())
  say("touch-began", fmt(t:getLocation()), fmt(p), tostring(event:getCurrentTarget() == box))
  return p.x >= 0 and p.y >= 0 and p.x <= 100 and p.y <= 100
end, vx.Handler.EVENT_TOUCH_BEGAN)
touch:registerScriptHandler(function(t)
  say("touch-ended", fmt(t:getLocation()))
  dispatcher:dispatchCustomEvent("DEMO_EVENT", "payload")
end, vx.Handler.EVENT_TOUCH_ENDED)
dispatcher:addEventListenerWithSceneGraphPriority(touch, box)

dispatcher:addEventListenerWithFixedPriority(vx.EventListenerCustom:create("DEMO_EVENT", function(event)
  say("custom", event:getEventName(), event:getUserStr())
  box:scheduleOnce(function()
    say("final", "box", fmt(box:getPosition()), "other", fmt(other:getPosition()),
        string.format("%.1f", other:getRotation()), tostring(other:getNumberOfRunningActions()))
    vx.exit(0)
  end, 0.4, "finish")
end), 1)

box:runAction(vx.Sequence:create(vx.MoveBy:create(0.2, {x = 100, y = 0}), vx.CallFunc:create(function()
  say("moved", fmt(box:getPosition()))
  director:queueTouch(vx.TouchPhase.BEGAN, 1, 150, 50)
  director:queueTouch(vx.TouchPhase.ENDED, 1, 150, 50)
end)))
other:runAction(vx.Spawn:create({vx.MoveTo:create(0.3, {x = -50, y = 40}), vx.RotateBy:create(0.3, 90)}))
