/*
 * Assembles a minimal 0x400-byte PE image in memory: an MZ header pointing at a PE header, one
 * .rsrc section whose raw data starts at 0x200, and a three-level resource directory leading to a
 * VS_VERSIONINFO block. Options choose PE32 or PE32+ and the four file-version parts. Shape breaks
 * exactly one link or value, so a version reader's error paths can be tested. All offsets are
 * fixed constants.
 */
#include "PeBuilder.h"

namespace PeBuilder {

namespace {

// Values are stored little-endian, low byte first.
void put16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

QByteArray build(const Options &o)
{
    constexpr int peAt = 0x40;
    constexpr int rawAt = 0x200;
    constexpr uint32_t rsrcRva = 0x1000;
    // These are the optional-header sizes for PE32 and PE32+.
    const int optionalSize = o.pe32Plus ? 240 : 224;
    // The 24 bytes are the 4-byte signature plus the 20-byte file header, so for PE32 the section
    // table is at 64 + 24 + 224 = 312.
    const int sectionsAt = peAt + 24 + optionalSize;

    // Resource layout (offsets inside the section): root directory, name
    // directory, language directory, data entry, VS_VERSIONINFO.
    constexpr int rootAt = 0x00, namesAt = 0x18, langsAt = 0x30, dataEntryAt = 0x48, blockAt = 0x58;
    constexpr int blockSize = 40 + 52;
    // The block is 40 header bytes plus 52 fixed-info bytes, giving 92 bytes and a section size of
    // 0x58 + 92 = 180.
    constexpr int rsrcSize = blockAt + blockSize;

    // The buffer is zero-filled, so every field not written below is zero.
    QByteArray b(rawAt + 0x200, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 0x3c holds the position of the PE header.
    put32(b, 0x3c, peAt);

    b.replace(peAt, 4, QByteArray("PE\0\0", 4));
    put16(b, peAt + 4, o.pe32Plus ? 0x8664 : 0x14c);
    put16(b, peAt + 6, 1);
    put16(b, peAt + 20, uint16_t(optionalSize));
    put16(b, peAt + 22, 0x0102);

    const int opt = peAt + 24;
    put16(b, opt, o.pe32Plus ? 0x20b : 0x10b);
    const int countAt = opt + (o.pe32Plus ? 108 : 92);
    const int dirsAt = opt + (o.pe32Plus ? 112 : 96);
    put32(b, countAt, 16);
    // Data directory 2, 8 bytes per entry, is the resource table; it gets the section's RVA and
    // size.
    put32(b, dirsAt + 2 * 8, rsrcRva);
    put32(b, dirsAt + 2 * 8 + 4, rsrcSize);

    b.replace(sectionsAt, 5, QByteArray(".rsrc"));
    put32(b, sectionsAt + 8, rsrcSize);
    put32(b, sectionsAt + 12, rsrcRva);
    // The raw size is 0x200, which covers the 180 used bytes with room to spare.
    put32(b, sectionsAt + 16, 0x200);
    put32(b, sectionsAt + 20, rawAt);

    const int r = rawAt;
    // Root: one id entry.
    put16(b, r + rootAt + 14, 1);
    put32(b, r + rootAt + 16, o.shape == Shape::NoVersionResource ? 3 : 16);
    // The high bit marks a subdirectory offset; TypeLoopsToRoot makes it point back at the root.
    put32(b, r + rootAt + 20, 0x80000000u | (o.shape == Shape::TypeLoopsToRoot ? rootAt : namesAt));
    // Names: one id entry.
    put16(b, r + namesAt + 14, 1);
    put32(b, r + namesAt + 16, 1);
    put32(b, r + namesAt + 20, 0x80000000u | (o.shape == Shape::NameLoopsToItself ? namesAt : langsAt));
    // Languages: one id entry pointing at the data entry.
    put16(b, r + langsAt + 14, 1);
    put32(b, r + langsAt + 16, 0x409);
    // Without the high bit, this offset leads to a leaf data entry and not to another directory.
    put32(b, r + langsAt + 20, dataEntryAt);
    // Data entry.
    put32(b, r + dataEntryAt, rsrcRva + blockAt);
    put32(b, r + dataEntryAt + 4, blockSize);

    // VS_VERSIONINFO with its VS_FIXEDFILEINFO.
    const int v = r + blockAt;
    put16(b, v, blockSize);
    put16(b, v + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    // The 15 characters plus the terminator take 32 bytes from v + 6, ending at v + 38; the fixed
    // info starts at v + 40.
    for (int i = 0; i < 16; ++i)
        put16(b, v + 6 + 2 * i, key[i]);
    const int info = v + 40;
    put32(b, info, o.shape == Shape::BadSignature ? 0xfeef04bc : 0xfeef04bd);
    put32(b, info + 4, 0x10000);
    // Each version word holds two parts, the first in the high half: {1,2,3,4} gives 0x00010002
    // and 0x00030004.
    put32(b, info + 8, uint32_t(o.version[0]) << 16 | o.version[1]);
    put32(b, info + 12, uint32_t(o.version[2]) << 16 | o.version[3]);
    // A product version that differs, so a reader taking the wrong field is caught.
    put32(b, info + 16, 0x00090008);
    put32(b, info + 20, 0x00070006);
    return b;
}

} // namespace PeBuilder
