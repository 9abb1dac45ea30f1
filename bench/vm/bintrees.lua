-- Benchmark: allocation and collection (binary-trees: many short-lived
-- trees, one long-lived tree).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local MIN_DEPTH, MAX_DEPTH = 4, 15

local function bottomUp(depth)
  if depth == 0 then return {} end
  depth = depth - 1
  return {bottomUp(depth), bottomUp(depth)}
end

-- leaves are empty tables: the depth says where they are
local function itemCheck(tree, depth)
  if depth == 0 then return 1 end
  depth = depth - 1
  return 1 + itemCheck(tree[1], depth) + itemCheck(tree[2], depth)
end

local stretch = MAX_DEPTH + 1
out("stretch tree of depth", stretch, "check:", itemCheck(bottomUp(stretch), stretch))

local longLived = bottomUp(MAX_DEPTH)

for depth = MIN_DEPTH, MAX_DEPTH, 2 do
  local iterations = 2 ^ (MAX_DEPTH - depth + MIN_DEPTH)
  local check = 0
  for i = 1, iterations do
    check = check + itemCheck(bottomUp(depth), depth)
  end
  out(iterations, "trees of depth", depth, "check:", check)
end

out("long lived tree of depth", MAX_DEPTH, "check:", itemCheck(longLived, MAX_DEPTH))
