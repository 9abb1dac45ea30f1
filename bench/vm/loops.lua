-- Benchmark: numeric loops (Collatz sequences, whose values stay below 2^31,
-- then a nested for loop with float arithmetic).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local LIMIT, ROUNDS, INNER = 100000, 2, 2500

local maxLen, maxStart, total = 0, 0, 0
for round = 1, ROUNDS do
  for start = 1, LIMIT do
    local n, len = start, 1
    while n ~= 1 do
      if n % 2 == 0 then n = n / 2 else n = 3 * n + 1 end
      len = len + 1
    end
    total = total + len
    if len > maxLen then maxLen = len; maxStart = start end
  end
end
out("collatz", maxStart, maxLen, total)

local sum = 0
for i = 1, INNER do
  local x = i * 0.5
  for j = 1, INNER do
    sum = sum + x * j - j
  end
end
out("nested", sum)
