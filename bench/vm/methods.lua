-- Benchmark: method calls through "__index" metatables (a class and a
-- subclass whose methods are found one and two levels up).
local function out(...)
  local t = {...}
  for i = 1, select("#", ...) do
    local v = t[i]
    if type(v) == "number" then t[i] = string.format("%.14g", v) else t[i] = tostring(v) end
  end
  io.write(table.concat(t, " "), "\n")
end

local ACCOUNTS, ROUNDS = 100, 60000

local Account = {}
Account.__index = Account

function Account.new(balance)
  local o = {balance = balance, ops = 0}
  setmetatable(o, Account)
  return o
end

function Account:deposit(v)
  self.balance = self.balance + v
  self.ops = self.ops + 1
end

function Account:withdraw(v)
  if v <= self.balance then
    self.balance = self.balance - v
    self.ops = self.ops + 1
    return true
  end
  return false
end

local Savings = {}
Savings.__index = Savings
setmetatable(Savings, Account)

function Savings.new(balance, rate)
  local o = Account.new(balance)
  o.rate = rate
  setmetatable(o, Savings)
  return o
end

function Savings:addInterest()
  self:deposit(self.balance * self.rate)
end

local accounts = {}
for i = 0, ACCOUNTS - 1 do
  if i % 2 == 0 then accounts[i + 1] = Account.new(i * 10)
  else accounts[i + 1] = Savings.new(i * 10, 0.0001) end
end

local refused = 0
for round = 1, ROUNDS do
  for i = 0, ACCOUNTS - 1 do
    local a = accounts[i + 1]
    a:deposit(round % 13)
    if not a:withdraw((i + round) % 17) then refused = refused + 1 end
    if i % 2 == 1 then a:addInterest() end
  end
end

local balance, ops = 0, 0
for i = 0, ACCOUNTS - 1 do
  balance = balance + accounts[i + 1].balance
  ops = ops + accounts[i + 1].ops
end
out("methods", string.format("%.6f", balance), ops, refused)
