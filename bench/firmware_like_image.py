#!/usr/bin/env python3
"""Writes a firmware-like VZ-MINI image, and optionally a zip package holding it.

The bytes follow the make-up of real handset firmware, so that zlib finds in them what it
finds in a real image (output/input about 0.4 at the default level): Thumb-style code made of
basic blocks drawn from a skewed set, some with a changed register or immediate, literal pools of flash and RAM
addresses, tables of log and AT texts, calibration tables of slowly changing numbers, and
erased (0xFF) flash between sections. The version block that the upgrader reads sits near the
start. The same seed gives the same image.

    firmware_like_image.py [--mostly-erased] SIZE IMAGE_OUT [ZIP_OUT]

With --mostly-erased, every 64 KiB segment after the first two holds 2 KiB of it and erased
flash (0xFF) for the rest: an image of highly compressible segments, as a partly filled
flash is.
"""
import random
import struct
import sys
import zipfile
import zlib

IDIOMS = [0xB580, 0xAF00, 0x4618, 0xBD80, 0x2300, 0x6813, 0x9B01, 0xF7FF, 0x4770, 0xE7FE,
          0x3301, 0x2B00, 0xD1F8, 0x6878, 0x60FB, 0x1C5A, 0xB082, 0x9001, 0x9100, 0x4B03,
          0x681B, 0x2201, 0x601A, 0xB002, 0xBD10, 0xB510, 0x4604, 0x2000, 0xE003, 0x3401]
TEXTS = [b"VZ_SAT stack task started\n", b"ERROR: invalid parameter %d\n",
         b"AT+UPMODE=507;+CEXT=1\r", b"NV item %04x not found\n", b"satellite link lost\n",
         b"beam %d selected, snr %d.%d dB\n", b"+CME ERROR: %d\r\n", b"modem reset cause 0x%08x\n",
         b"usb enumeration done\n", b"call setup timeout on channel %u\n"]


# Basic blocks the compiler emits again and again: a few common ones and a long tail.
def make_blocks(rnd, count=2000):
    blocks = []
    for _ in range(count):
        words = [rnd.choice(IDIOMS) if rnd.random() < 0.7 else rnd.getrandbits(16)
                 for _ in range(rnd.randint(3, 14))]
        blocks.append(struct.pack("<%dH" % len(words), *words))
    return blocks, [1 / (rank + 1) ** 0.8 for rank in range(count)]


def code_section(rnd, out, blocks, weights):
    for block in rnd.choices(blocks, weights=weights, k=96):
        if rnd.random() < 0.3:  # another register, immediate or branch offset
            block = bytearray(block)
            block[rnd.randrange(len(block) // 2) * 2] = rnd.getrandbits(8)
        out += block


def literal_pool(rnd, out):
    for _ in range(rnd.randint(16, 96)):
        base = 0x08010000 if rnd.random() < 0.6 else 0x20000000
        out += struct.pack("<I", base + (rnd.getrandbits(18) & ~3))


def text_table(rnd, out):
    for _ in range(rnd.randint(8, 32)):
        out += rnd.choice(TEXTS) + b"\0"
        out += b"\0" * (-len(out) % 4)


def calibration_table(rnd, out):
    value = rnd.getrandbits(12)
    for _ in range(rnd.randint(64, 256)):
        value = (value + rnd.randint(-12, 12)) & 0xFFFF
        out += struct.pack("<H", value)


def erased(rnd, out):
    out += b"\xff" * rnd.randint(256, 4096)


def make_image(size, seed=2016):
    rnd = random.Random(seed)
    blocks, weights = make_blocks(rnd)
    code = lambda rnd, out: code_section(rnd, out, blocks, weights)
    sections = [code] * 12 + [literal_pool] * 4 + [text_table] * 2 + [calibration_table] + [erased]
    out = bytearray()
    while len(out) < size:
        rnd.choice(sections)(rnd, out)
    del out[size:]

    def put(offset, text):
        out[offset:offset + len(text) + 1] = text + b"\0"
    put(85, b"S9AA0000000 V1.2.3")
    put(1000, b"A0712639-C1F7-43ad-887E-42BA1473A4BB" + b"VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ")
    put(1500, b"VZM_v2.15_ML_VL__Mar 21 2016 14:05:09")
    put(2000, b"NV_VER1.00")
    return bytes(out)


def mostly_erased(image, step=65536, kept=2048):
    out = bytearray(image)
    for start in range(2 * step, len(out), step):
        end = min(start + step, len(out))
        out[start + kept:end] = b"\xff" * max(end - start - kept, 0)
    return bytes(out)


def main():
    args = sys.argv[1:]
    erased_flash = bool(args) and args[0] == "--mostly-erased"
    if erased_flash:
        args = args[1:]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    image = make_image(int(args[0]))
    if erased_flash:
        image = mostly_erased(image)
    with open(args[1], "wb") as f:
        f.write(image)
    if len(args) == 3:
        with zipfile.ZipFile(args[2], "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("VZM_v2.15_ML_VL.stf", image)
    # The ratio zlib reaches on the 64 KiB segments the upgrader compresses.
    step = 65536
    packed = sum(len(zlib.compress(image[i:i + step])) for i in range(0, len(image), step))
    print(f"{len(image)} {packed}")


if __name__ == "__main__":
    main()
