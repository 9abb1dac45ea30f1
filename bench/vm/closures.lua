-- Benchmark: closures and upvalues (closures made in a loop, counters that
-- update their upvalue, a pair sharing one upvalue, composed functions).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local ROUNDS = 2000000

local function makeCounter(step)
  local count = 0
  return function()
    count = count + step
    return count
  end
end

local function makeCell(value)
  local function get() return value end
  local function set(v) value = v end
  return get, set
end

local function compose(f, g)
  return function(x) return f(g(x)) end
end

local function double(x) return x * 2 end

local total = 0
for round = 1, ROUNDS do
  local counter = makeCounter(round % 7 + 1)
  for i = 1, 5 do total = total + counter() end
  local get, set = makeCell(round)
  set(get() + 3)
  local addRound = function(x) return x + round end
  local h = compose(addRound, double)
  total = total + h(get()) - get()
end
out("closures", total)
