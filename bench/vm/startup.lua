-- Start-up cost: a program that prints one line and ends.
io.write("startup\n")
