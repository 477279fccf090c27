"""Counts a variable up to 20,000,000 in a while loop and prints it."""


def main():
    i = 0
    while i < 20000000:
        i += 1
    print(i)


main()
