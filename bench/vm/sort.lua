-- Benchmark: a script-written sort (recursive quicksort with a middle pivot
-- over pseudo-random numbers, checked afterwards).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local SIZE, ROUNDS = 100000, 25
local floor = math.floor

local function quicksort(a, lo, hi)
  while lo < hi do
    local pivot = a[floor((lo + hi) / 2)]
    local i, j = lo, hi
    while i <= j do
      while a[i] < pivot do i = i + 1 end
      while a[j] > pivot do j = j - 1 end
      if i <= j then
        a[i], a[j] = a[j], a[i]
        i = i + 1
        j = j - 1
      end
    end
    -- recurse into the smaller part, loop on the larger one
    if j - lo < hi - i then
      quicksort(a, lo, j)
      lo = i
    else
      quicksort(a, i, hi)
      hi = j
    end
  end
end

-- two small generators keep every intermediate value below 2^31
local x1, x2 = 1, 1
local check = 0
for round = 1, ROUNDS do
  local a = {}
  for i = 1, SIZE do
    x1 = (x1 * 75 + 74) % 65537
    x2 = (x2 * 171) % 30269
    a[i] = x1 * 30269 + x2
  end
  quicksort(a, 1, SIZE)
  for i = 2, SIZE do
    if a[i - 1] > a[i] then error("not sorted at " .. i) end
  end
  check = check + a[1] + a[floor(SIZE / 2) + 1] + a[SIZE]
end
out("sort", SIZE, check)
