#!/usr/bin/env python3
"""Writes the binary seed inputs of the fuzz targets into fuzz/corpus/<target>/.

The seeds follow the test fixtures: the image with its version block (tests/firmware
fixtures), the reply frames and setup response body of the handset's side (tests/protocol
peer_frames.h), the request frames as the product sends them, and the AT dialogue of a whole
upgrade. Each target's input layout is described at the top of fuzz/<target>_entry.cpp.
Text seeds (the .reg export, the version replies, the settings file) are kept as files.
Run it again after changing a layout: python3 fuzz/make_seeds.py
"""
import io
import os
import struct
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

SYN, STX, ETX = 0x96, 0x82, 0x83
RC_OK, PACKET_CMD_REQ, RC_SEG_ERROR, RC_HEADER_CRC_ERROR = 0xC0, 0xB0, 0xCB, 0xC2

STACK_MARKER = b"A0712639-C1F7-43ad-887E-42BA1473A4BB"
GOOD_BSP = b"S9AA0000000 V1.2.3"
GOOD_STACK = b"VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 "
GOOD_MMI = b"VZM_v2.15_ML_VL__Mar 21 2016 14:05:09"


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def valid_image(size=4096, bsp=GOOD_BSP):
    image = bytearray(size)
    for offset, text in ((85, bsp), (1000, STACK_MARKER), (1000 + len(STACK_MARKER), GOOD_STACK),
                         (1500, GOOD_MMI), (2000, b"NV_VER0102")):
        image[offset:offset + len(text)] = text
    return bytes(image)


def frame(cmd, code, seg, body=b"", raw=None, first_syn=True):
    """A frame on the line: SYN SYN STX cmd code seg Body R_Body crc body ETX."""
    raw = len(body) if raw is None else raw
    header = bytes([STX, cmd, code]) + struct.pack("<HII", seg, len(body), raw)
    whole = bytes([SYN, SYN]) + header + struct.pack("<I", crc(header)) + body + bytes([ETX])
    return whole if first_syn else whole[1:]


def packed_date(y, mo, d, h, mi, s):
    v = y | (mo << 14) | (d << 18) | (h << 23) | (mi << 28) | (s << 34)
    return v.to_bytes(5, "little")


def setup_response_body(mode, bsp=b"VZ_BSP_V1.2.3_BOOTLOADER_TEXT", tet=b"QVT_TET_V0.9.1"):
    b = bytearray(111)
    b[0] = mode
    b[1:1 + len(bsp)] = bsp
    b[65:70] = packed_date(2014, 1, 3, 2, 1, 0)
    b[70:70 + len(tet)] = tet
    b[86:91] = packed_date(2015, 6, 7, 8, 9, 10)
    b[91:96] = b"THIRD"
    b[107:111] = struct.pack("<I", crc(bytes(b[:107])))
    return bytes(b)


def chunks(data, flag=0x00, size=63):
    """Ring and simulator input: a control byte (length in the low six bits) before each chunk."""
    out = bytearray()
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out += bytes([flag | len(piece)]) + piece
    return bytes(out)


def record(control, frame_bytes):
    return bytes([control]) + struct.pack("<H", len(frame_bytes)) + frame_bytes


def zip_bytes(items):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in items:
            info = zipfile.ZipInfo(name, date_time=(2016, 3, 21, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED
            z.writestr(info, data)
    return out.getvalue()


def receive_ring():
    reply = frame(ord("w"), RC_OK, 3)
    setup = frame(ord("s"), RC_OK, 0, setup_response_body(1))
    write("receive_ring", "reply_frames", chunks(reply + setup, 0x80, 17))
    write("receive_ring", "noise_then_frame", chunks(b"\x00\x5a\x96" + reply, 0x80, 5))


def download_reply():
    # settings: mode 0, BSP valid, a 40000-byte image (one segment).
    settings = bytes([0x02 | (1 << 3)])
    setup = frame(ord("s"), RC_OK, 0, setup_response_body(0), first_syn=False)
    ack = frame(ord("w"), RC_OK, 0, first_syn=False)
    finish = frame(ord("f"), RC_OK, 0, first_syn=False)
    write("download_reply", "whole_transfer", settings + record(0, setup) + record(0, ack) + record(0, finish))
    # mode 1, two segments: the handset asks for segment 0 again, then one reply times out.
    settings = bytes([0x01 | 0x02 | (3 << 3)])
    seg_error = frame(ord("w"), RC_SEG_ERROR, 0, first_syn=False)
    write("download_reply", "seg_error_and_timeout",
          settings + record(0, frame(ord("s"), RC_OK, 0, setup_response_body(1), first_syn=False)) +
          record(0, seg_error) + record(0x01, ack) + record(0, frame(ord("w"), RC_OK, 1, first_syn=False)) +
          record(0, finish))
    # A body to be mended: its CRCs and ETX are left to the control bits.
    broken = bytearray(frame(ord("s"), RC_OK, 0, setup_response_body(0), first_syn=False))
    broken[20] ^= 0xFF
    broken[14] ^= 0xFF
    write("download_reply", "mended_setup", bytes([0x02]) + record(0x1E, bytes(broken)))


def image_versions():
    write("image_versions", "bsp", b"\x00" + GOOD_BSP)
    write("image_versions", "stack", b"\x00" + GOOD_STACK)
    write("image_versions", "mmi", b"\x00" + GOOD_MMI)
    write("image_versions", "socmn_relaxed", b"\x03 SOCMN_2.15.7_GL_VL_KKK 01 2016 14:05:09")


def image_scan():
    write("image_scan", "valid_image", b"\x00" + valid_image())
    write("image_scan", "development_mode", b"\x01" + valid_image(bsp=b"S8AA0000000 V1.2.3"))


def package_zip():
    image = valid_image()
    write("package_zip", "image_entry", b"\x00" + zip_bytes([("SOCMN_image.bin", image)]))
    write("package_zip", "old_binary_and_image",
          b"\x01" + zip_bytes([("fw/", b""), ("VZ_old.bin", b"\x01\x02\x03"), ("VZM_v2.15.bin", image)]))
    write("package_zip", "plain_image", b"\x00" + image)
    write("package_zip", "plain_old_binary", b"\x09" + b"\x01\x02\x03")


def sim_requests():
    lines = b"".join(c + b"\r" for c in (
        b"AT", b"at+hwver", b"at+ggmr", b'AT+MMI="NV_VER_CHECK"', b"AT+SYSVer",
        b'AT+MMI="USB_DOWNLOAD"', b"AT+UPAPP", b"AT+UPGRADE"))
    image = valid_image(3000)
    setup_body = bytearray(struct.pack("<BIQ", 0, 65536, len(image)))
    setup_body += struct.pack("<I", crc(bytes(setup_body)))
    compressed = zlib.compress(image)
    finish_body = bytearray(46)
    finish_body[0:16] = b"VZ_SOC_TYPE_VEL_"
    finish_body[23:39] = b"QVT_VZM_V1.0.0\x00\x00"
    finish_body += struct.pack("<I", crc(bytes(finish_body)))
    frames = (frame(ord("S"), PACKET_CMD_REQ, 0, bytes(setup_body)) +
              frame(ord("W"), PACKET_CMD_REQ, 0, compressed, raw=len(image)) +
              frame(ord("F"), PACKET_CMD_REQ, 0, bytes(finish_body)))
    write("sim_requests", "whole_upgrade", b"\x00\x00" + chunks(lines + frames))
    write("sim_requests", "loader_with_faults", b"\x80\x01" + chunks(frames, 0x00, 11))


if __name__ == "__main__":
    receive_ring()
    download_reply()
    image_versions()
    image_scan()
    package_zip()
    sim_requests()
