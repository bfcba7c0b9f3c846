"""Writes a Windows icon (.ico) that holds the given square PNG pictures as they are.

    python3 make_icon.py OUTPUT.ico icon_16.png icon_32.png ...

Each picture's size is read from its PNG header; Windows Vista and later take PNG entries.
"""
import struct
import sys


def main(output, inputs):
    pictures = []
    for name in inputs:
        with open(name, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
            sys.exit(f"{name}: not a PNG picture")
        width, height = struct.unpack(">II", data[16:24])
        if width != height or width > 256:
            sys.exit(f"{name}: {width}x{height} is no icon size")
        pictures.append((width, data))
    pictures.sort()
    offset = 6 + 16 * len(pictures)
    header = struct.pack("<HHH", 0, 1, len(pictures))
    entries = b""
    for width, data in pictures:
        side = width % 256  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(output, "wb") as f:
        f.write(header + entries + b"".join(data for _, data in pictures))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
