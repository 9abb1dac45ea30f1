-- Benchmark: array fill and sum (a fresh array per round, then an update
-- pass and a summing pass over it).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local SIZE, ROUNDS = 200000, 100

local total = 0
for round = 1, ROUNDS do
  local a = {}
  for i = 1, SIZE do a[i] = (i - 1) % 1000 end
  for i = 1, SIZE do a[i] = a[i] * 2 + round end
  local s = 0
  for i = 1, SIZE do s = s + a[i] end
  total = total + s
end
out("array", SIZE, ROUNDS, total)
