#!/usr/bin/env python3
"""Reads 8-bit RGB or RGBA PNG files (no interlacing) with the standard library only, for the
dashcam tests' checks of screenshots.

  png_region.py size FILE                       prints "WIDTHxHEIGHT"
  png_region.py differ A B X Y W H              exit 0 when the two pictures differ inside the
                                                rectangle (in fractions of the picture), else 1
  png_region.py colours FILE X Y W H            prints how many distinct colours the rectangle holds
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, upleft = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else upleft)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def region(picture, fx, fy, fw, fh):
    width, height, channels, rows = picture
    x0, y0 = int(fx * width), int(fy * height)
    x1, y1 = int((fx + fw) * width), int((fy + fh) * height)
    return [tuple(rows[y][x * channels:x * channels + 3]) for y in range(y0, y1) for x in range(x0, x1)]


def main(argv):
    if len(argv) == 3 and argv[1] == "size":
        w, h, _, _ = read_png(argv[2])
        print(f"{w}x{h}")
        return 0
    if len(argv) == 8 and argv[1] == "differ":
        box = [float(v) for v in argv[4:8]]
        a, b = region(read_png(argv[2]), *box), region(read_png(argv[3]), *box)
        changed = sum(1 for p, q in zip(a, b) if p != q)
        print(f"{changed} of {len(a)} pixels differ")
        return 0 if changed > 0 else 1
    if len(argv) == 7 and argv[1] == "colours":
        box = [float(v) for v in argv[3:7]]
        print(len(set(region(read_png(argv[2]), *box))))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
