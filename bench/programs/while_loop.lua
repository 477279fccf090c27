-- Counts a variable up to 20,000,000 in a while loop and prints it.
local i = 0
while i < 20000000 do
  i = i + 1
end
print(i)
