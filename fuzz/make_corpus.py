#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small hand-made inputs: a few valid ones, so the fuzzer starts
from inputs that reach deep into each parser, and a few broken ones. Run it
again after changing a seed; the output is the same on every run.
"""

import pathlib
import shutil
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


# ---------------------------------------------------------------- PE images

def version_block(ms, ls):
    """VS_VERSIONINFO holding only VS_FIXEDFILEINFO."""
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    head = struct.pack("<HHH", 0, 52, 0) + key
    head += b"\0" * (-len(head) % 4)
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, ms, ls, ms, ls, 0x3F, 0, 4, 1, 0, 0, 0)
    block = head + fixed
    return struct.pack("<H", len(block)) + block[2:]


def resource_section(rva, block, loop=False):
    """type 16 -> name 1 -> language 0x409 -> data entry -> block."""
    def directory(entries):
        return struct.pack("<IIHHHH", 0, 0, 4, 0, 0, len(entries)) + b"".join(
            struct.pack("<II", name, target) for name, target in entries)
    sub = 0x80000000
    names_target = sub | 0 if loop else sub | 0x18  # a loop points back at the root
    data = directory([(16, names_target)])          # 0x00
    data += directory([(1, sub | 0x30)])            # 0x18
    data += directory([(0x409, 0x48)])              # 0x30
    data += struct.pack("<IIII", rva + 0x58, len(block), 0, 0)  # 0x48
    data += b"\0" * (0x58 - len(data))
    return data + block


def pe_image(plus=False, ms=0x00010002, ls=0x00030004, loop=False):
    rva, raw = 0x1000, 0x200
    section = resource_section(rva, version_block(ms, ls), loop)
    optional_size = 240 if plus else 224
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 64)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664 if plus else 0x14C, 1, 0, 0, 0, optional_size, 0x22)
    optional = bytearray(optional_size)
    struct.pack_into("<H", optional, 0, 0x20B if plus else 0x10B)
    count_at, directories_at = (108, 112) if plus else (92, 96)
    struct.pack_into("<I", optional, count_at, 16)
    struct.pack_into("<II", optional, directories_at + 2 * 8, rva, len(section))
    table = b".rsrc\0\0\0" + struct.pack("<IIIIIIHHI", len(section), rva, len(section), raw, 0, 0, 0, 0, 0x40000040)
    headers = dos + coff + bytes(optional) + table
    return headers + b"\0" * (raw - len(headers)) + section


def pe_seeds():
    pe32 = pe_image()
    return {
        "pe32-version-1.2.3.4": pe32,
        "pe32plus-version-10.0.19041.1": pe_image(plus=True, ms=0x000A0000, ls=0x4A610001),
        "pe32-truncated-in-resources": pe32[:0x230],
        "pe32-resource-loop": pe_image(loop=True),
        "mz-only": b"MZ" + b"\0" * 62,
    }


# ---------------------------------------------------------------- mountinfo

def mountinfo_seeds():
    return {
        "typical": (
            b"21 26 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
            b"22 26 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
            b"26 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
            b"41 26 8:17 / /media/usb rw,relatime shared:30 - vfat /dev/sdb1 rw,fmask=0022\n"
        ),
        "escapes": (
            b"50 26 0:45 / /mnt/My\\040Disk rw - fuseblk /dev/sdc1 rw,user_id=0\n"
            b"51 26 0:46 / /mnt/tab\\011and\\012line\\134slash rw - tmpfs none rw\n"
            b"52 26 0:47 / /mnt/odd\\777\\04 rw - ty\\040pe none rw\n"
        ),
        "malformed": (
            b"x 1 0:1 / /a rw - ext4 d rw\n"
            b"60 1 0:1 / relative rw - ext4 d rw\n"
            b"61 1 0:1 / /no-dash rw ext4 d rw\n"
            b"62 1 0:1 / /dash-last rw -\n"
            b"\n63 1 0:1 / /no-newline rw master:1 propagate_from:2 - nfs4 srv:/e rw"
        ),
    }


# ---------------------------------------------------------- DOS attributes

def dos_attribute_seeds():
    return {
        "samba-text": b"0x20",
        "samba-text-with-nul": b"0x21\0",
        "samba-record": b"0x22\0" + bytes([3, 0, 3, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0]),
        "samba-upper": b"0X1F",
        "samba-too-long": b"0x123456789",
        "samba-no-digits": b"0x",
        "word": struct.pack("<I", 0x00000421),
        "filetime": struct.pack("<Q", 132223104000000000),
        "filetime-max": b"\xff" * 8,
    }


# --------------------------------------------------------------- list files

def list_file_seeds():
    # The first byte of each input chooses the block sizes the file is fed in.
    return {
        "crlf": b"\x00C:/a.txt\r\n/tmp/b.txt\r\n",
        "bom-lf-no-final": b"\x35\xef\xbb\xbf/home/u/one\n/home/u/two",
        "cr-only": b"\xa7one\rtwo\r\rthree\r",
        "mixed-and-empty": b"\x5a\n\r\n a \t\r\n\n\r/x\ny",
        "bom-only": b"\x01\xef\xbb\xbf",
        "split-bom-and-invalid-utf8": b"\xff\xef\xbb\xbf\xef\xbb\xbfname\xc3\x28\x00z\r",
        "second-bom-is-a-name": b"\xef\xbb\xbf\xef\xbb\xbf/bom-named\r\n/bad\xff\n",
    }


# ------------------------------------------------------------ cursor files

def dib(width, height, bits, pixels_row, mask_row, palette=b"", colours_used=0):
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0, colours_used, 0)
    xor_stride = ((width * bits + 31) // 32) * 4
    and_stride = ((width + 31) // 32) * 4
    xor = (pixels_row + b"\0" * xor_stride)[:xor_stride] * height
    mask = b"" if mask_row is None else (mask_row + b"\0" * and_stride)[:and_stride] * height
    return header + palette + xor + mask


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def cursor(image, width, height, hot_x, hot_y, kind=2):
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, hot_x, hot_y, len(image), 22)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def cursor_seeds():
    two_colours = struct.pack("<II", 0x00000000, 0x00FFFFFF)
    sixteen = b"".join(struct.pack("<I", 0x00111111 * (i % 16)) for i in range(16))
    return {
        "1bit-cursor": cursor(dib(2, 2, 1, b"\x80", b"\x40", two_colours), 2, 2, 1, 1),
        "4bit-icon": cursor(dib(3, 2, 4, b"\x12\x30", b"\x20", sixteen), 3, 2, 1, 4, kind=1),
        # Two palette entries; the second pixel's index lies beyond them.
        "8bit-short-palette": cursor(dib(2, 1, 8, b"\x01\x05", b"\x00", two_colours, 2), 2, 1, 0, 0),
        "24bit-cursor": cursor(dib(2, 2, 24, b"\x00\x00\xff\x00\xff\x00", b"\x80"), 2, 2, 5, 5),
        "32bit-alpha-no-mask": cursor(dib(2, 2, 32, b"\x10\x20\x30\xff\x00\x00\x00\x00", None), 2, 2, 0, 1),
        "png-cursor": cursor(png(2, 2, b"\x10\x20\x30\xff"), 2, 2, 1, 0),
        "truncated-dib": cursor(dib(2, 2, 1, b"\x80", b"\x40", two_colours), 2, 2, 1, 1)[:40],
    }


# ---------------------------------------------------------------- MIME caches

def mime_cache():
    """A small binary MIME cache (version 1.2, numbers big-endian) with one
    entry in each list: an alias, a parent, a whole name, a glob, the suffix
    ".txt", a content rule with a nested test, a namespace and icons."""
    out = bytearray(40)

    def put(data):
        offset = len(out)
        out.extend(data)
        while len(out) % 4:
            out.append(0)
        return offset

    def text(value):
        return put(value.encode() + b"\0")

    plain, cmake, pdf = text("text/plain"), text("text/x-cmake"), text("application/pdf")
    aliases = put(struct.pack(">III", 1, text("text/x-plain"), plain))
    parents_of_cmake = put(struct.pack(">II", 1, plain))
    parents = put(struct.pack(">III", 1, cmake, parents_of_cmake))
    literals = put(struct.pack(">IIII", 1, text("CMakeLists.txt"), cmake, 50))
    globs = put(struct.pack(">IIII", 1, text("README*"), plain, 10))
    # "*.txt" spelled from its end: t, x, t, ".", then the leaf.
    node = put(struct.pack(">III", 0, plain, 50))
    for char in ".txt":
        node = put(struct.pack(">III", ord(char), 1, node))
    tree = put(struct.pack(">II", 1, node))
    version = put(b"1")
    child = put(struct.pack(">8I", 5, 1, 1, 1, version, 0, 0, 0))
    mask = put(b"\xff\xff\xff\xff\xdf")
    value = put(b"%PDF-")
    test = put(struct.pack(">8I", 0, 1, 1, 5, value, mask, 1, child))
    match = put(struct.pack(">IIII", 50, pdf, 1, test))
    magic = put(struct.pack(">III", 1, 6, match))
    namespaces = put(struct.pack(">IIII", 1, text("http://www.example.org/ns"), text("doc"), plain))
    icons = put(struct.pack(">III", 1, plain, text("text-x-generic")))
    generic = put(struct.pack(">III", 1, plain, text("text-x-generic")))
    out[0:40] = struct.pack(">HH9I", 1, 2, aliases, parents, literals, tree, globs, magic, namespaces, icons,
                            generic)
    return bytes(out)


def mime_cache_seeds():
    cache = mime_cache()
    looped = bytearray(cache)
    # The content rule's test made its own child: a loop.
    def word(offset):
        return struct.unpack_from(">I", cache, offset)[0]
    test = word(word(word(24) + 8) + 12)
    struct.pack_into(">I", looped, test + 28, test)
    return {
        "small": cache,
        "cut": cache[:len(cache) // 2],
        "test-in-a-loop": bytes(looped),
    }


def mime_magic_seeds():
    # The first byte is the length of the data at the end; the cache lies between.
    cache = mime_cache()
    def seed(data):
        return bytes([len(data)]) + cache + data
    return {
        "pdf-with-version": seed(b"%PDF-1.4\n"),
        "pdf-masked": seed(b"%PDF\xdf1"),
        "text": seed(b"plain words\n"),
        "binary": seed(b"\x00\x01\x02"),
        "empty": seed(b""),
    }


def mime_globs_seeds():
    return {
        "globs2": b"# comment\n50:text/x-cmake:CMakeLists.txt\n50:text/plain:*.txt\n"
                  b"10:text/plain:README*\n50:application/x-compressed-tar:*.tar.gz\n"
                  b"50:text/x-c++src:*.C:cs\n50:application/x-trash:*~\n",
        "classes": b"50:application/x-troff-man:*.[1-9]\n50:video/mpeg:[0-9][0-9][0-9].vdr\n"
                   b"50:application/x-sharedlib:*.so.[0-9]*\n",
        "odd-lines": b"50:a/b:x:y:cs\n__NOGLOBS__\n50:a/b:__NOGLOBS__\n50:a/b:\\*.e\n50:a/b:[ab\n",
    }


def list_split_seeds():
    # The first byte: bit 0 NUL-separated, bit 1 at the list's start, the
    # rest the number of parts.
    return {
        "crlf": b"\x02\xef\xbb\xbf/a/b.txt\r\n/c\r\n\r\nd\ne",
        "cr-lf-split": b"\x1e" + b"x\r\n" * 20,
        "nul": b"\x05a\nb\x00\x00c\r\x00",
        "not-utf8": b"\x3ax\xffy\nz\xc3\n\n",
    }


def main():
    targets = {
        "fuzz_mime_cache": mime_cache_seeds(),
        "fuzz_mime_magic": mime_magic_seeds(),
        "fuzz_mime_globs": mime_globs_seeds(),
        "fuzz_list_split": list_split_seeds(),
        "fuzz_pe_version": pe_seeds(),
        "fuzz_mountinfo": mountinfo_seeds(),
        "fuzz_dos_attributes": dos_attribute_seeds(),
        "fuzz_list_file": list_file_seeds(),
        "fuzz_cursor_file": cursor_seeds(),
    }
    for target, seeds in targets.items():
        folder = CORPUS / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
        print(f"{target}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
