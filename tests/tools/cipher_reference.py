#!/usr/bin/env python3
"""Independent reference model of the terminal's payload block cipher.

Written apart from the C++ engine, from the cipher's rules alone, as a
cross-check for it.  Standard library only.

Model
-----
* Texts are byte strings (one "character" = one byte, as in an ANSI string).
* One cipher block is 256 bytes:
      RandomFlags(16) + RandomOut(112) + DataFlags(16) + DataOut(112)
* Encipher splits the plain text into 108-byte pieces, one block per started
  108 bytes; Decipher takes Count blocks of 256 bytes.

Random numbers are injected through a "draws" object with three methods:
      filler()  -> value 1..254   (random block bytes and data-block fillers)
      header()  -> value 0..239   (data-block header r and end marker r2)
      reseed()  -> None           (called at construction and at the start
                                   of every data block: "seed with the clock")
LiteralDraws builds them from a C-style rand()/srand() pair exactly as the
cipher's rules say (rand() % 255 repeated until >= 1; rand() % 240).  ListDraws
replays a fixed list of already-ranged values.  Order of consumption per block:
112 fillers for the random block (index 0..111), reseed(), header r, header r2
(only when an end marker is written), then the fillers of the data block from
the lowest free position up to 111.

Usage
-----
    python3 cipher_reference.py vectors [--out F] [--draws F] [--reject F]
    python3 cipher_reference.py selftest [--n 2000] [--seed S]
    python3 cipher_reference.py encipher HEX [--seed S] [--clock T]
    python3 cipher_reference.py decipher COUNT HEX
Common option: --keys PATH (default: ../../assets/cipher-keys.txt beside this
script).

Readings chosen where the rules leave room:
 A1 Text = bytes.  Any byte value, 0x00 included, is allowed in the plain
    text; nothing in the plain text is escaped, only cipher bytes below 34.
 A2 Unpacking: the first "last segment length" is taken as non-zero so the
    loop is entered.  A run's "length" for the loop test is L AND 127.
 A3 Unpacking bounds (left open): a literal segment with p + L > 112 and any
    segment that would take the output beyond 108 bytes is REJECTED
    (CipherError, unpacking message, line 912).  Consequence: a run whose
    a XOR c is 109..127 (L AND 127 = L > 108) is always rejected.
 A4 Decipher with Count <= 0 gives an empty text.  A block that is shorter
    than 256 bytes (text too short for Count) is REJECTED (unescaping
    message, line 1119).  Bytes after Count*256 are ignored.  Cipher bytes
    are not validated (a byte below 34, a 0 byte, a flag byte without bit 64
    or a flagged byte without bit 128 is decoded literally: flagged -> clear
    bit 128, else as is).
 A5 Key-table loading rejects a value outside 0..223 ("Key Subscript
    overflow in ", line 134 / "RandKey Subscript overflow in ", line 155) and
    a table with fewer than 224 values.  Tables need not be permutations.
 A6 Encipher(Text, Count) returns (cipher, Count + blocks); Count is not
    reset (the caller is expected to pass 0).
"""

import argparse
import os
import random
import sys

BLOCK_CHARS = 256
PIECE = 108          # plain bytes per block
BLOCK = 112          # bytes in the random block and in the data block
FLAGS = 16
TABLE_SIZE = 224
RANDOM_MIN = 1
RANDOM_MAX = 255
ESCAPE_BELOW = 34
FLAG_BITS = (1, 2, 4, 8, 16, 32, 128)   # bit 64 is never used
MODULE = "General Modules/Encryption"


class CipherError(Exception):
    pass


def _fault(step_text, line):
    return CipherError(step_text + "\nSrc: " + MODULE + ",\n line " + str(line))


# ---------------------------------------------------------------- random draws

class CLibRand:
    """A C-library-like rand()/srand() (the classic 32-bit LCG, 15-bit out)."""

    def __init__(self, seed=1):
        self.state = seed & 0xFFFFFFFF

    def srand(self, seed):
        self.state = seed & 0xFFFFFFFF

    def rand(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


class LiteralDraws:
    """Draws made from rand() exactly as described; reseed() = srand(clock())."""

    def __init__(self, rand, srand=None, clock=None):
        self._rand = rand
        self._srand = srand
        self._clock = clock

    def filler(self):
        while True:
            v = self._rand() % RANDOM_MAX
            if v >= RANDOM_MIN:
                return v

    def header(self):
        return self._rand() % 240

    def reseed(self):
        if self._srand is not None and self._clock is not None:
            self._srand(int(self._clock()))


class ListDraws:
    """Replays a fixed list of values (fillers 1..254, headers 0..239)."""

    def __init__(self, values):
        self._values = list(values)
        self._i = 0

    def _next(self, lo, hi):
        if self._i >= len(self._values):
            raise IndexError("draw list exhausted")
        v = self._values[self._i]
        self._i += 1
        if not lo <= v <= hi:
            raise ValueError("draw %d outside %d..%d" % (v, lo, hi))
        return v

    def filler(self):
        return self._next(1, 254)

    def header(self):
        return self._next(0, 239)

    def reseed(self):
        pass


class RecordingDraws:
    """Wraps another draws object and records every value it hands out."""

    def __init__(self, inner):
        self.inner = inner
        self.values = []

    def filler(self):
        v = self.inner.filler()
        self.values.append(v)
        return v

    def header(self):
        v = self.inner.header()
        self.values.append(v)
        return v

    def reseed(self):
        self.inner.reseed()


def seeded_draws(seed, clock_seconds):
    """Deterministic LiteralDraws: CLibRand seeded with `seed`, reseeded with a
    fixed clock value at every data block."""
    g = CLibRand(seed)
    return LiteralDraws(g.rand, g.srand, lambda: clock_seconds)


# ---------------------------------------------------------------- key tables

def load_key_tables(path):
    """Returns (data_table, rand_table) from the key file: a DATA keyword
    followed by 224 numbers and a RAND keyword followed by 224 numbers
    (numbers may continue over lines; '#' lines are comments)."""
    tables = {"DATA": [], "RAND": []}
    current = None
    with open(path, "r", encoding="ascii") as f:
        for line in f:
            if line.lstrip().startswith("#"):
                continue
            for tok in line.split():
                if tok in tables:
                    current = tok
                elif current is None:
                    raise ValueError("number before DATA/RAND keyword: " + tok)
                else:
                    tables[current].append(int(tok))
    return tables["DATA"], tables["RAND"]


def _check_table(values, step_text, line):
    if len(values) < TABLE_SIZE:
        raise _fault(step_text, line)
    out = list(values[:TABLE_SIZE])
    for v in out:
        if not 0 <= v < TABLE_SIZE:
            raise _fault(step_text, line)
    return out


# ---------------------------------------------------------------- block pieces

def _get_nibble(block, k):
    b = block[k >> 1]
    return (b >> 4) & 0xF if k & 1 else b & 0xF


def _set_nibble(block, k, v):
    i = k >> 1
    if k & 1:
        block[i] = (block[i] & 0x0F) | ((v & 0xF) << 4)
    else:
        block[i] = (block[i] & 0xF0) | (v & 0xF)


def _exchange(block, i, j):
    a = _get_nibble(block, i)
    b = _get_nibble(block, j)
    _set_nibble(block, i, b)
    _set_nibble(block, j, a)


def swap_forward(block, table):
    """In place: for i = 0..223, j = table[i], exchange nibbles i and j if j != i."""
    for i in range(TABLE_SIZE):
        j = table[i]
        if j != i:
            _exchange(block, i, j)


def swap_reverse(block, table):
    """In place: the same exchanges for i = 223 down to 0."""
    for i in range(TABLE_SIZE - 1, -1, -1):
        j = table[i]
        if j != i:
            _exchange(block, i, j)


def escape(block):
    """112 bytes -> (16 flag bytes, 112 escaped bytes)."""
    if len(block) != BLOCK:
        raise _fault("Fatal ERROR: Transmit preparation ", 1084)
    flags = bytearray([64] * FLAGS)
    out = bytearray(BLOCK)
    for i, v in enumerate(block):
        if v < ESCAPE_BELOW:
            out[i] = v | 128
            flags[i // 7] |= FLAG_BITS[i % 7]
        else:
            out[i] = v
    return bytes(flags), bytes(out)


def unescape(flags, data):
    """(16 flag bytes, 112 bytes) -> 112 bytes."""
    if len(flags) != FLAGS or len(data) != BLOCK:
        raise _fault("Fatal ERROR: Reverse Transmit preparation ", 1119)
    out = bytearray(BLOCK)
    for i, v in enumerate(data):
        if flags[i // 7] & FLAG_BITS[i % 7]:
            out[i] = v & 0x7F
        else:
            out[i] = v
    return out


def build_data_block(plain, draws):
    """Plain piece (0..108 bytes) -> 112-byte data block before the swap.
    draws.reseed() stands for "seed the generator with the clock"."""
    n = len(plain)
    if n > PIECE:
        raise _fault("Fatal ERROR: ", 680)
    d = bytearray(BLOCK)
    draws.reseed()
    r = draws.header()
    d[0] = (n ^ r) & 0xFF
    d[1] = d[2] = d[3] = r
    d[4:4 + n] = plain
    p = 4 + n
    if p < PIECE:
        r2 = draws.header()
        d[p:p + 4] = bytes([r2] * 4)
        p += 4
    for q in range(p, BLOCK):
        d[q] = draws.filler()
    return d


def unpack_data_block(d):
    """112-byte data block (after the reverse swap) -> plain bytes."""
    fault = lambda: _fault("Fatal ERROR: ", 912)
    if len(d) != BLOCK:
        raise fault()
    p = 0
    out = bytearray()
    last = -1                      # A2: not zero, so the loop is entered
    while last != 0 and p < PIECE:
        a, b, c = d[p], d[p + 1], d[p + 3]
        p += 4
        seg = a ^ c
        if 1 <= seg <= PIECE:
            if p + seg > BLOCK or len(out) + seg > PIECE:      # A3
                raise fault()
            out += d[p:p + seg]
            p += seg
            last = seg
        elif seg >= PIECE + 1:
            seg &= 127
            last = seg
            if seg:
                if len(out) + seg > PIECE:                       # A3
                    raise fault()
                out += bytes([b ^ c]) * seg
        else:
            last = 0
    return bytes(out)


# ---------------------------------------------------------------- the engine

class CipherEngine:
    def __init__(self, data_table, rand_table, draws, trace=False):
        self.key_table = _check_table(data_table, "Key Subscript overflow in ", 134)
        self.rand_key_table = _check_table(rand_table, "RandKey Subscript overflow in ", 155)
        self.draws = draws
        self.trace = [] if trace else None   # (random block, data block) per block
        draws.reseed()                       # construction seeds with the clock

    def encipher_block(self, plain):
        if len(plain) > PIECE:
            raise _fault("Fatal ERROR: ", 680)
        rnd = bytearray(self.draws.filler() for _ in range(BLOCK))
        data = build_data_block(bytes(plain), self.draws)
        return self.encipher_prepared(rnd, data)

    def encipher_prepared(self, rnd, data):
        """Steps 4..10 for a given random block and unswapped data block."""
        rnd = bytearray(rnd)
        data = bytearray(data)
        if self.trace is not None:
            self.trace.append((bytes(rnd), bytes(data)))
        swap_forward(data, self.key_table)
        for i in range(BLOCK):
            data[i] ^= rnd[i]
        data_flags, data_out = escape(data)
        swap_forward(rnd, self.rand_key_table)
        for i in range(BLOCK):
            rnd[i] ^= self.key_table[i]
        rnd_flags, rnd_out = escape(rnd)
        return rnd_flags + rnd_out + data_flags + data_out

    def decipher_block(self, block):
        block = bytes(block)
        if len(block) != BLOCK_CHARS:                            # A4
            raise _fault("Fatal ERROR: Reverse Transmit preparation ", 1119)
        rnd = unescape(block[0:16], block[16:128])
        for i in range(BLOCK):
            rnd[i] ^= self.key_table[i]
        swap_reverse(rnd, self.rand_key_table)
        data = unescape(block[128:144], block[144:256])
        for i in range(BLOCK):
            data[i] ^= rnd[i]
        swap_reverse(data, self.key_table)
        return unpack_data_block(data)

    def encipher(self, text, count=0):
        """Returns (cipher text, count + number of blocks)."""
        text = bytes(text)
        if not text:
            return b"", count
        count += 1
        if len(text) > PIECE:
            head = self.encipher_block(text[:PIECE])
            tail, count = self.encipher(text[PIECE:], count)
            return head + tail, count
        return self.encipher_block(text), count

    def decipher(self, cipher, count):
        cipher = bytes(cipher)
        out = bytearray()
        for i in range(max(count, 0)):
            out += self.decipher_block(cipher[i * BLOCK_CHARS:(i + 1) * BLOCK_CHARS])
        return bytes(out)


# ---------------------------------------------------------------- server-style blocks

def craft_data_block(segments, draws):
    """Builds an unswapped data block from segments, as a server may:
    ("lit", bytes) | ("run", n, byte) with n 1..127 written as 128|n |
    ("rawrun", L, byte) with L written as is | ("end",).  The rest is filler."""
    d = bytearray()
    for seg in segments:
        c = draws.header()
        if seg[0] == "lit":
            d += bytes([(len(seg[1]) ^ c) & 0xFF, c, c, c]) + seg[1]
        elif seg[0] in ("run", "rawrun"):
            L = (128 | seg[1]) if seg[0] == "run" else seg[1]
            d += bytes([L ^ c, seg[2] ^ c, c, c])
        else:
            d += bytes([c, c, c, c])
    if len(d) > BLOCK:
        raise ValueError("segments overflow the block")
    while len(d) < BLOCK:
        d.append(draws.filler())
    return d


# ---------------------------------------------------------------- checks

def check_cipher_shape(cipher, count):
    assert len(cipher) == count * BLOCK_CHARS, (len(cipher), count)
    assert all(v >= ESCAPE_BELOW for v in cipher)
    for k in range(count):
        blk = cipher[k * BLOCK_CHARS:(k + 1) * BLOCK_CHARS]
        for f in blk[0:16] + blk[128:144]:
            assert f & 64


def selftest(data_table, rand_table, n, seed):
    rng = random.Random(seed)
    # nibble swap: reverse undoes forward, and a hand-made example
    for _ in range(50):
        b = bytearray(rng.randrange(256) for _ in range(BLOCK))
        t = [rng.randrange(TABLE_SIZE) for _ in range(TABLE_SIZE)]
        c = bytearray(b)
        swap_forward(c, t)
        swap_reverse(c, t)
        assert c == b
    ident = list(range(TABLE_SIZE))
    ident[0], ident[1] = 1, 0          # exchange the two nibbles of byte 0 once
    ident[2], ident[3] = 3, 2          # (0<->1, then 1<->0 again: no change)
    b = bytearray(BLOCK)
    b[0], b[1] = 0x12, 0x34
    swap_forward(b, ident)
    assert b[0] == 0x12 and b[1] == 0x34
    t = list(range(TABLE_SIZE))
    t[0] = 3                            # nibble 0 (low of byte 0) <-> nibble 3 (high of byte 1)
    b = bytearray(BLOCK)
    b[0], b[1] = 0x12, 0x34
    swap_forward(b, t)
    assert b[0] == 0x13 and b[1] == 0x24, (hex(b[0]), hex(b[1]))
    # escaping
    flags, out = escape(bytes(range(112)))
    assert all(v >= 34 for v in out) and all(f & 64 for f in flags)
    assert unescape(flags, out) == bytearray(range(112))
    assert flags[0] == 64 | 1 | 2 | 4 | 8 | 16 | 32 | 128
    # round trips
    eng = CipherEngine(data_table, rand_table, seeded_draws(seed, 1700000000))
    for k in range(n):
        length = rng.choice([rng.randrange(1, 120), rng.randrange(1, 700)])
        text = bytes(rng.randrange(256) for _ in range(length))
        cipher, count = eng.encipher(text, 0)
        assert count == (length + PIECE - 1) // PIECE
        check_cipher_shape(cipher, count)
        assert eng.decipher(cipher, count) == text, k
    # replay of recorded draws reproduces the cipher text
    for k in range(200):
        text = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 400)))
        rec = RecordingDraws(seeded_draws(k, 1700000000 + k))
        c1, n1 = CipherEngine(data_table, rand_table, rec).encipher(text)
        c2, n2 = CipherEngine(data_table, rand_table, ListDraws(rec.values)).encipher(text)
        assert (c1, n1) == (c2, n2)
    # end marker presence: 103 bytes have it, 104..108 do not
    for length in range(1, PIECE + 1):
        rec = RecordingDraws(seeded_draws(length, 5))
        e = CipherEngine(data_table, rand_table, rec, trace=True)
        e.encipher(bytes([0x41]) * length)
        headers = 2 if length <= 103 else 1
        assert len(rec.values) == 112 + headers + (BLOCK - 4 - length - (4 if headers == 2 else 0))
    print("selftest ok: %d random round trips" % n)


# ---------------------------------------------------------------- vectors

def _plain_cases():
    text50 = b"NAME=Kiosk 7&PASS=s3cr3t%20x+y=z;AMOUNT=12.50\r\n!!!"
    assert len(text50) == 50
    long_text = bytes((i * 37 + 11) % 256 for i in range(1000))
    cases = [
        ("empty", b""),
        ("one byte", b"A"),
        ("one zero byte", b"\x00"),
        ("50 bytes", text50),
        ("103 bytes, last with end marker", bytes(range(0x30, 0x30 + 103))),
        ("104 bytes, no end marker", bytes(range(0x20, 0x20 + 104))),
        ("107 bytes", b"x" * 107),
        ("108 bytes, block capacity", bytes((i * 7) % 256 for i in range(108))),
        ("109 bytes, two blocks", bytes((i * 7) % 256 for i in range(109))),
        ("216 bytes, two full blocks", bytes((i * 13) % 256 for i in range(216))),
        ("217 bytes, three blocks", bytes((i * 13) % 256 for i in range(217))),
        ("1000 bytes, ten blocks", long_text),
        ("control bytes 0x00..0x21", bytes(range(0x00, 0x22))),
        ("web-reserved characters", b"&=%+?#; \"'<>/\\&&==%%++"),
        ("high bytes 0x80..0xff", bytes(range(0x80, 0x100))),
        ("all 256 byte values", bytes(range(256))),
        ("name=value text", b"USER=op1&PWD=p@ss w%rd+1&TERM=000123&AMT=100.00"),
        ("run 300 x 'A'", b"A" * 300),
        ("run 108 x 0x00", b"\x00" * 108),
        ("run 108 x 0xff", b"\xff" * 108),
        ("run 250 x '&'", b"&" * 250),
    ]
    return cases


def _crafted_cases():
    """Server-style blocks (run segments, several literal segments)."""
    return [
        ("run of 108 'x'", [[("run", 108, 0x78), ("end",)]], b"x" * 108),
        ("run of 1 zero byte then end", [[("run", 1, 0x00), ("end",)]], b"\x00"),
        ("literal, run, literal, end",
         [[("lit", b"AB"), ("run", 40, 0x2B), ("lit", b"=%&"), ("end",)]],
         b"AB" + b"+" * 40 + b"=%&"),
        ("run 0 (L=128) stops",
         [[("lit", b"OK"), ("run", 0, 0x41), ("lit", b"NEVER")]], b"OK"),
        ("runs of 100 and 8 fill the 108 bytes",
         [[("run", 100, 0xFF), ("run", 8, 0x80), ("end",)]], b"\xff" * 100 + b"\x80" * 8),
        ("run with a^c=200 gives 200 AND 127 = 72 copies",
         [[("rawrun", 200, 0x41), ("end",)]], b"A" * 72),
        ("three literal segments",
         [[("lit", b"one"), ("lit", b"two"), ("lit", b"three"), ("end",)]], b"onetwothree"),
        ("two blocks of runs",
         [[("run", 108, 0x30), ("end",)], [("run", 50, 0x31), ("end",)]], b"0" * 108 + b"1" * 50),
        ("empty block (end marker first)", [[("end",)]], b""),
    ]


def _reject_cases():
    return [
        ("run a^c=109 gives 109 copies (over 108)", [("rawrun", 109, 0x41)]),
        ("run a^c=127 gives 127 copies", [("rawrun", 127, 0x41)]),
        ("run a^c=255 gives 127 copies", [("rawrun", 255, 0x41)]),
        ("runs adding to 109", [("run", 100, 0x41), ("run", 9, 0x42)]),
        ("literal 108 after a 1-byte literal passes the block end",
         [("lit", b"A"), ("end",)], "patch_len108"),
    ]


def generate(data_table, rand_table, out_path, draws_path, reject_path):
    lines, draw_lines = [], []
    idx = 0
    for name, plain in _plain_cases():
        eng = CipherEngine(data_table, rand_table,
                           seeded_draws(1000 + idx, 1700000000 + idx), trace=True)
        cipher, count = eng.encipher(plain, 0)
        if plain:
            check_cipher_shape(cipher, count)
        assert eng.decipher(cipher, count) == plain, name
        lines.append("%d\t%s\t%s" % (count, plain.hex(), cipher.hex()))
        draw_lines.append("%d\tenciphered\t%s\t%s" % (
            idx, name, "|".join("R=%s,D=%s" % (r.hex(), d.hex()) for r, d in eng.trace)))
        idx += 1
    for name, blocks, expect in _crafted_cases():
        draws = seeded_draws(2000 + idx, 1700000000 + idx)
        eng = CipherEngine(data_table, rand_table, draws, trace=True)
        cipher = b""
        for segs in blocks:
            rnd = bytes(draws.filler() for _ in range(BLOCK))
            cipher += eng.encipher_prepared(rnd, craft_data_block(segs, draws))
        count = len(blocks)
        check_cipher_shape(cipher, count)
        got = eng.decipher(cipher, count)
        assert got == expect, (name, got)
        lines.append("%d\t%s\t%s" % (count, expect.hex(), cipher.hex()))
        draw_lines.append("%d\tcrafted\t%s\t%s" % (
            idx, name, "|".join("R=%s,D=%s" % (r.hex(), d.hex()) for r, d in eng.trace)))
        idx += 1
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    if draws_path:
        with open(draws_path, "w") as f:
            f.write("\n".join(draw_lines) + "\n")
    if reject_path:
        rej = []
        for k, case in enumerate(_reject_cases()):
            name, segs = case[0], case[1]
            draws = seeded_draws(3000 + k, 1700000000)
            eng = CipherEngine(data_table, rand_table, draws)
            data = craft_data_block(segs, draws)
            if len(case) > 2 and case[2] == "patch_len108":
                # second segment header at 5..8 claims 108 literal bytes from 9
                c = data[8]
                data[5] = 108 ^ c
            cipher = eng.encipher_prepared(bytes(draws.filler() for _ in range(BLOCK)), data)
            try:
                eng.decipher(cipher, 1)
                raise AssertionError("not rejected: " + name)
            except CipherError:
                pass
            rej.append("1\t%s\t%s" % (cipher.hex(), name))
        # text shorter than Count blocks
        eng = CipherEngine(data_table, rand_table, seeded_draws(4000, 1700000000))
        cipher, _ = eng.encipher(b"short")
        for count, text, name in ((2, cipher, "count 2 but one block"),
                                  (1, cipher[:255], "block of 255 bytes")):
            try:
                eng.decipher(text, count)
                raise AssertionError("not rejected: " + name)
            except CipherError:
                pass
            rej.append("%d\t%s\t%s" % (count, text.hex(), name))
        with open(reject_path, "w") as f:
            f.write("\n".join(rej) + "\n")
    print("wrote %d vectors to %s" % (len(lines), out_path))


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--keys", default=os.path.join(here, "..", "..", "assets", "cipher-keys.txt"))
    sub = ap.add_subparsers(dest="cmd", required=True)
    v = sub.add_parser("vectors")
    v.add_argument("--out", default=os.path.join(here, "..", "unit", "data", "cipher-vectors.txt"))
    v.add_argument("--draws", default="/tmp/cipher_vectors_draws.txt")
    v.add_argument("--reject", default=os.path.join(here, "..", "unit", "data", "cipher-rejects.txt"))
    v.add_argument("--selftest", type=int, default=2000)
    s = sub.add_parser("selftest")
    s.add_argument("--n", type=int, default=2000)
    s.add_argument("--seed", type=int, default=12345)
    e = sub.add_parser("encipher")
    e.add_argument("hex")
    e.add_argument("--seed", type=int, default=1)
    e.add_argument("--clock", type=int, default=1700000000)
    d = sub.add_parser("decipher")
    d.add_argument("count", type=int)
    d.add_argument("hex")
    args = ap.parse_args(argv)
    data_table, rand_table = load_key_tables(args.keys)
    if args.cmd == "vectors":
        if args.selftest:
            selftest(data_table, rand_table, args.selftest, 12345)
        generate(data_table, rand_table, args.out, args.draws, args.reject)
    elif args.cmd == "selftest":
        selftest(data_table, rand_table, args.n, args.seed)
    elif args.cmd == "encipher":
        eng = CipherEngine(data_table, rand_table, seeded_draws(args.seed, args.clock))
        cipher, count = eng.encipher(bytes.fromhex(args.hex), 0)
        print("%d\t%s" % (count, cipher.hex()))
    else:
        eng = CipherEngine(data_table, rand_table, ListDraws([]))
        print(eng.decipher(bytes.fromhex(args.hex), args.count).hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
