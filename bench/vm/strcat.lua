-- Benchmark: string building (pieces joined with .. into a list, the list
-- joined with table.concat, and a line grown piece by piece).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local ITEMS, ROUNDS, GROW = 10000, 200, 400

local total, check = 0, 0
for round = 1, ROUNDS do
  local parts = {}
  for i = 0, ITEMS - 1 do
    parts[i + 1] = "item" .. i .. "=" .. (i * round) % 997 .. ";"
  end
  local s = table.concat(parts)
  total = total + #s

  local line = ""
  for i = 0, GROW - 1 do
    line = line .. "<" .. i .. ">"
  end
  total = total + #line
  check = check + string.byte(string.sub(s, #s - round + 1, #s - round + 1))
end
out("strcat", total, check)
