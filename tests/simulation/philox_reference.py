#!/usr/bin/env python3
"""The long stream computed without the programs' code: Philox4x32-10 written
from its published description (Salmon, Moraes, Dror and Shaw, "Parallel
random numbers: as easy as 1, 2, 3", SC 2011), checked against the
philox4x32 10 rows of tests/kat_vectors in the Random123 1.14 distribution;
then the uniforms of sampling j of pass p, the counters (b, j, p, s) for
b = 0, 1, ... under the key words (K mod 2^32, floor(K / 2^32)): ROVIN's of
one word w, (floor(w / 2^9) + 1/2) 2^-23; ROVAK's of two words a, b,
(floor((a 2^32 + b) / 2^12) + 1/2) 2^-52.

    philox_reference.py table      the rows of tests/simulation/philox_test.cpp
    philox_reference.py sessions BIN_DIR
                                   rovak and rovin --generator philox, two
                                   simulation passes with a pass between
                                   them, compared value for value
"""

import re
import struct
import subprocess
import sys
from fractions import Fraction

MASK = 0xFFFFFFFF
MULTIPLIERS = (0xD2511F53, 0xCD9E8D57)
WEYL = (0x9E3779B9, 0xBB67AE85)

# Random123 1.14, tests/kat_vectors: counter (4 words), key (2), output (4).
KAT_ROWS = """
00000000 00000000 00000000 00000000 00000000 00000000 6627e8d5 e169c58d bc57ac4c 9b00dbd8
ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff 408f276d 41c83b0e a20bc7c6 6d5451fd
243f6a88 85a308d3 13198a2e 03707344 a4093822 299f31d0 d16cfe09 94fdcceb 5001e420 24126ea1
"""


def philox4x32_10(counter, key):
    c0, c1, c2, c3 = counter
    k0, k1 = key
    for round_ in range(10):
        if round_ > 0:
            k0, k1 = (k0 + WEYL[0]) & MASK, (k1 + WEYL[1]) & MASK
        product0 = MULTIPLIERS[0] * c0
        product1 = MULTIPLIERS[1] * c2
        c0, c1, c2, c3 = (((product1 >> 32) ^ c1 ^ k0) & MASK, product1 & MASK,
                          ((product0 >> 32) ^ c3 ^ k1) & MASK, product0 & MASK)
    return [c0, c1, c2, c3]


def check_known_answers():
    for line in KAT_ROWS.split("\n"):
        if not line:
            continue
        words = [int(w, 16) for w in line.split()]
        if philox4x32_10(words[:4], words[4:6]) != words[6:]:
            sys.exit("the reference Philox4x32-10 fails a Random123 known answer: " + line)


def key_words(key):
    return (key & MASK, key >> 32)


def words(key, sampling, pass_, seed_word):
    """The words of sampling j of pass p, in the order drawn."""
    block = 0
    while True:
        yield from philox4x32_10([block, sampling & MASK, pass_ & MASK, seed_word],
                                 key_words(key))
        block += 1


def uniforms(edition, key, sampling, pass_, seed_word=0):
    """Exact uniforms (fractions) of sampling j of pass p."""
    stream = words(key, sampling, pass_, seed_word)
    while True:
        if edition == "rovin":
            w = next(stream)
            yield Fraction(2 * (w >> 9) + 1, 2 ** 24)
        else:
            a, b = next(stream), next(stream)
            yield Fraction(2 * (((a << 32) | b) >> 12) + 1, 2 ** 53)


def single(x):
    """x rounded to single precision, as a value is stored in X(i)."""
    return struct.unpack("f", struct.pack("f", float(x)))[0]


def table():
    cases = [
        # edition, key, sampling, pass, s, count
        ("rovak", 0, 1, 1, 0, 4),
        ("rovin", 0, 1, 1, 0, 4),
        ("rovin", 0, 1, 1, 0x6061, 2),
        ("rovak", 2 ** 64 - 1, 3, 2, 0, 3),
        ("rovin", 4294967297, 7, 5, 0xFFFF, 5),
    ]
    for edition, key, sampling, pass_, seed, count in cases:
        stream = uniforms(edition, key, sampling, pass_, seed)
        values = ", ".join(float(next(stream)).hex() for _ in range(count))
        print(f"    {{{'true' if edition == 'rovak' else 'false'}, {key}u, {sampling}, "
              f"{pass_}, 0x{seed:04X}, {{{values}}}}},")


# A session: two simulation passes of the uniform distribution, N values
# by M samplings, with a memory pass between them that draws nothing (pass
# 2), so the second simulation pass is pass 3. ROVIN asks its seed after the
# first source answer; the second answers 2.4, which rounds to the
# simulation without the seed question, leaving the fixed reseed 0x6061.
N, M = 3, 4


def session_answers(edition, seed):
    first = ["2"] + ([str(seed)] if edition == "rovin" else [])
    simulation = [str(N), str(M), "1"]
    return "\n".join(
        first + simulation + ["y", "5", "n", "y"]  # option 5 off: nothing analysed
        + ["4", "n", "y"]                          # memory: nothing stored, no sampling
        + (["2.4"] if edition == "rovin" else ["2"]) + simulation + ["n", "n"]) + "\n"


VALUE = re.compile(r"^ ?-?[0-9]*\.?[0-9]+(E[-+][0-9]+)? $")


def screen_values(screen):
    return [float(line) for line in screen.replace("\f", "\n").split("\n") if VALUE.match(line)]


def sessions(bin_dir):
    failed = False
    for edition, key, seed in [("rovak", 0, None), ("rovak", 2 ** 64 - 1, None),
                               ("rovin", 0, 0), ("rovin", 4294967297, -1)]:
        arguments = [f"{bin_dir}/{edition}", "--generator", "philox", "--key", str(key)]
        run = subprocess.run(arguments, input=session_answers(edition, seed), text=True,
                             capture_output=True, timeout=60)
        seeds = [0, 0] if edition == "rovak" else [seed & 0xFFFF, 0x6061]
        expected = []
        for pass_, s in zip((1, 3), seeds):
            for sampling in range(1, M + 1):
                stream = uniforms(edition, key, sampling, pass_, s)
                expected += [single(next(stream)) for _ in range(N)]
        shown = screen_values(run.stdout)
        # The screen shows 7 significant digits: both sides rounded alike.
        want = [float(f"{v:.7G}") for v in expected]
        what = f"{edition} --key {key}"
        if run.returncode != 0 or run.stderr:
            print(f"FAIL {what}: status {run.returncode}, {run.stderr}")
            failed = True
        elif shown != want:
            print(f"FAIL {what}: the screen shows {shown}, the reference gives {want}")
            failed = True
    return 1 if failed else 0


def main():
    check_known_answers()
    if sys.argv[1:] == ["table"]:
        table()
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "sessions":
        return sessions(sys.argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
