#!/usr/bin/env python3
"""Writes a small sample tile set and map (til16-16.til, map8-8.dat) into a folder.

Used for the README's screenshot; the tiles use the default palette's ramps.
python3 docs/make_sample.py FOLDER
"""
import random
import sys
import os

rnd = random.Random(7)
tiles = [[0] * 256 for _ in range(256)]


def put(t, x, y, c):
    tiles[t][(y & 15) * 16 + (x & 15)] = c


def grass(t):
    for i in range(256):
        tiles[t][i] = rnd.choice([146, 147, 147, 148, 148, 149])
    for _ in range(10):
        x, y = rnd.randrange(16), rnd.randrange(16)
        put(t, x, y, 150)
        put(t, x, y + 1, 145)


def water(t):
    for y in range(16):
        for x in range(16):
            put(t, x, y, 248 + ((x + y * 3 + (y // 4)) % 4))


def lava(t):
    for y in range(16):
        for x in range(16):
            put(t, x, y, 252 + ((x * 2 + y + rnd.randrange(2)) % 4))


def brick(t):
    for y in range(16):
        for x in range(16):
            mortar = y % 4 == 3 or (x + (4 if (y // 4) % 2 else 0)) % 8 == 7
            put(t, x, y, 83 if mortar else rnd.choice([66, 67, 67, 68]))


def stone(t):
    for i in range(256):
        tiles[t][i] = rnd.choice([38, 39, 40, 40, 41])
    for _ in range(6):
        x, y = rnd.randrange(15), rnd.randrange(15)
        put(t, x, y, 43)
        put(t, x + 1, y + 1, 35)


def wood(t):
    for y in range(16):
        for x in range(16):
            put(t, x, y, 60 + ((x // 4 + (y % 5 == 0)) % 3) - (1 if x % 4 == 0 else 0))


def flower(t):
    grass(t)
    for cx, cy, c in ((4, 4, 132), (11, 6, 220), (6, 11, 189)):
        for dx, dy in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            put(t, cx + dx, cy + dy, c)
        put(t, cx, cy, 7)


def sand(t):
    for i in range(256):
        tiles[t][i] = rnd.choice([124, 125, 125, 126])


makers = [grass, water, brick, stone, wood, flower, lava, sand]
for n, make in enumerate(makers):
    make(n + 1)

world = [
    "22222222",
    "21166112",
    "21111112",
    "21181132",
    "28888832",
    "24455332",
    "24477332",
    "22222222",
]
mapping = {"1": 1, "2": 3, "3": 4, "4": 2, "5": 5, "6": 6, "7": 7, "8": 8}
map_bytes = bytes(mapping[c] for row in world for c in row)

folder = sys.argv[1] if len(sys.argv) > 1 else "."
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "til16-16.til"), "wb") as f:
    f.write(bytes(b for t in tiles for b in t))
with open(os.path.join(folder, "map8-8.dat"), "wb") as f:
    f.write(map_bytes)
