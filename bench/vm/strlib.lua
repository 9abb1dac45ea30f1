-- Benchmark: string library work (plain search and replace, lower case,
-- pattern iteration with and without captures, pattern replacement).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local WORDS, ROUNDS = 20000, 100

local vocabulary = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                    "Fox", "DOG", "alpha=12", "beta=345", "gamma=6789", "and", "then"}
local parts = {}
local x = 1
for i = 1, WORDS do
  x = (x * 75 + 74) % 65537
  parts[i] = vocabulary[x % 15 + 1]
end
local text = table.concat(parts, " ")
out("text", #text)

local find, lower, gsub, gmatch = string.find, string.lower, string.gsub, string.gmatch
local found, replaced, words, letters, keyLetters, values, swapped = 0, 0, 0, 0, 0, 0, 0
for round = 1, ROUNDS do
  local pos = find(text, "fox", 1, true)
  while pos do
    found = found + 1
    pos = find(text, "fox", pos + 1, true)
  end
  local low = lower(text)
  pos = find(low, "dog", 1, true)
  while pos do
    found = found + 1
    pos = find(low, "dog", pos + 1, true)
  end

  local r = gsub(text, "dog", "cat")
  replaced = replaced + #r

  for w in gmatch(text, "%a+") do
    words = words + 1
    letters = letters + #w
  end

  for k, v in gmatch(text, "(%a+)=(%d+)") do
    keyLetters = keyLetters + #k
    values = values + tonumber(v)
  end

  local s, n = gsub(text, "(%a+) (%a+)", "%2 %1")
  swapped = swapped + n + #s
end
out("strlib", found, replaced, words, letters, keyLetters, values, swapped)
