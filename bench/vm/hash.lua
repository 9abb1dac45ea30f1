-- Benchmark: string-keyed hash tables (keys made by concatenation, inserts,
-- lookups and updates, deletions, then a traversal).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local KEYS, ROUNDS = 100000, 25

local keys = {}
for i = 0, KEYS - 1 do keys[i + 1] = "key" .. i end

local t = {}
for i = 0, KEYS - 1 do t[keys[i + 1]] = i end

local sum = 0
for round = 1, ROUNDS do
  for i = 0, KEYS - 1 do
    local k = keys[i + 1]
    t[k] = t[k] + round
    sum = sum + t[k]
  end
  -- fresh key strings that must find the interned ones
  for i = 0, KEYS - 1, 3 do
    sum = sum + t["key" .. i]
  end
end

for i = 0, KEYS - 1, 2 do t[keys[i + 1]] = nil end
local count, rest = 0, 0
for k, v in pairs(t) do
  count = count + 1
  rest = rest + v
end
out("hash", sum, count, rest)
