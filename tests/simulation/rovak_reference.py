#!/usr/bin/env python3
"""Reference values of ROVAK's clock-seeded generator, computed without the
generator's code: every x87 operation is modelled with exact fractions and
an explicit round-to-nearest-even to a 64-bit significand, the stores with a
53-bit one.

    python3 tests/simulation/rovak_reference.py > table.txt

prints the C++ rows pasted into rovak_golden_table.h: the seed of the time
13:07:42.63 (rounded to 13:07:43, t = 47263) and the 300 numbers drawn from
it. It also reports how an evaluation in double precision alone departs."""

from fractions import Fraction as F
import math

A, C, M = F(24298), F(99991), F(199017)


def rnd(q, bits):
    """q rounded to nearest-even with a significand of `bits` bits."""
    if q == 0:
        return F(0)
    sign = -1 if q < 0 else 1
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while F(2) ** e > a:
        e -= 1
    while F(2) ** (e + 1) <= a:
        e += 1
    scale = F(2) ** (bits - 1 - e)
    m = a * scale
    whole = math.floor(m)
    rest = m - whole
    if rest > F(1, 2) or (rest == F(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * F(whole) / scale


def step(u, bits):
    x = rnd(A * u, bits)
    y = rnd(C / M, bits)
    f = math.floor(rnd(x + y, bits))
    d = rnd(y - f, bits)
    r = rnd(x + d, bits)
    return rnd(r, 53)


def main():
    t = 3600 * 13 + 60 * 7 + 43
    seed = rnd(rnd(F(t, 86400), 64), 53)
    print(f"// seed {float(seed).hex()}")
    u = seed
    v = seed
    draws = []
    departed = None
    for k in range(1, 301):
        u = step(u, 64)
        v = step(v, 53)
        draws.append(u)
        if departed is None and u != v:
            departed = k
    for i in range(0, len(draws), 3):
        print("    " + " ".join(f"{float(d).hex()}," for d in draws[i:i + 3]))
    print(f"// double-only evaluation first differs at draw {departed}")


main()
