// Writes the generated part of the sample folder: a small Windows program
// with a version resource (tally.exe, file version 1.0.0.0) and a picture
// (facets.png). Usage: quillfacet_make_samples OUTPUT_DIR
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Overwrites two bytes that must already exist in b with v, lowest byte first, so it can patch a
// field after the data around it has been built.
void put16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// Like put16 for four bytes, lowest byte first: 0x80 written at `at` gives 80 00 00 00.
void put32(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

void append16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}

// The low half goes first, so the bytes come out in the same little-endian order that put32 gives.
void append32(QByteArray &b, uint32_t v)
{
    append16(b, uint16_t(v & 0xffff));
    append16(b, uint16_t(v >> 16));
}

// Appends zero bytes until the size is a multiple of 4; an array that is already aligned is left
// unchanged.
void pad4(QByteArray &b)
{
    while (b.size() % 4 != 0)
        b.append('\0');
}

// Writes each UTF-16 unit little-endian and then a zero unit, so u"1.0" takes 8 bytes.
void appendText(QByteArray &b, const std::u16string &text)
{
    for (char16_t c : text)
        append16(b, uint16_t(c));
    append16(b, 0);
}

// One block of a version resource: wLength, wValueLength, wType, the key,
// padding, the value, then each child on a 4-byte boundary.
QByteArray versionBlock(const std::u16string &key, uint16_t type, const QByteArray &value, uint16_t valueLength,
                        const std::vector<QByteArray> &children = {})
{
    QByteArray b;
    // This is a placeholder for wLength, which can only be patched once the value and all children
    // have been appended.
    append16(b, 0);
    append16(b, valueLength);
    append16(b, type);
    appendText(b, key);
    // The value must start on a 4-byte boundary after the key and its terminator.
    pad4(b);
    b.append(value);
    for (const QByteArray &child : children) {
        pad4(b);
        b.append(child);
    }
    // The length covers the header, key, padding, value and children, but no padding after the
    // last child.
    put16(b, 0, uint16_t(b.size()));
    return b;
}

QByteArray stringEntry(const std::u16string &key, const std::u16string &text)
{
    QByteArray value;
    appendText(value, text);
    return versionBlock(key, 1, value, uint16_t(text.size() + 1));
}

QByteArray versionResource(const uint16_t version[4])
{
    // Thirteen 32-bit fields make 52 bytes, which become the root block's binary value.
    QByteArray fixed;
    append32(fixed, 0xfeef04bd);                              // signature
    append32(fixed, 0x00010000);                              // structure version
    append32(fixed, uint32_t(version[0]) << 16 | version[1]); // file version
    append32(fixed, uint32_t(version[2]) << 16 | version[3]);
    append32(fixed, uint32_t(version[0]) << 16 | version[1]); // product version
    append32(fixed, uint32_t(version[2]) << 16 | version[3]);
    append32(fixed, 0x3f);    // flags mask
    append32(fixed, 0);       // flags
    append32(fixed, 0x40004); // VOS_NT_WINDOWS32
    append32(fixed, 1);       // VFT_APP
    append32(fixed, 0);       // subtype
    append32(fixed, 0);       // date
    append32(fixed, 0);

    const std::u16string versionText = u"1.0.0.0";
    const QByteArray table = versionBlock(
            u"040904B0", 1, {}, 0,
            {stringEntry(u"CompanyName", u"Tarnwell"), stringEntry(u"FileDescription", u"Quillfacet sample program"),
             stringEntry(u"FileVersion", versionText), stringEntry(u"OriginalFilename", u"tally.exe"),
             stringEntry(u"ProductName", u"Quillfacet"), stringEntry(u"ProductVersion", versionText)});
    const QByteArray strings = versionBlock(u"StringFileInfo", 1, {}, 0, {table});
    QByteArray translation;
    append32(translation, 0x04b00409); // US English, Unicode
    // Type 0 marks a binary value whose length counts bytes. append32 writes 0x0409 then 0x04b0,
    // the same language and code page that the string table's key spells.
    const QByteArray var = versionBlock(u"Translation", 0, translation, 4);
    const QByteArray vars = versionBlock(u"VarFileInfo", 1, {}, 0, {var});
    // The root comes last because each block's length depends on its finished children.
    return versionBlock(u"VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()), {strings, vars});
}

// A 32-bit console program whose entry point returns at once, with one
// version resource.
QByteArray sampleProgram()
{
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header: 0x80 + 24 + 224 = 376.
    constexpr int peAt = 0x80;
    constexpr int optionalSize = 224;
    constexpr int sectionsAt = peAt + 24 + optionalSize;
    constexpr uint32_t fileAlign = 0x200, sectionAlign = 0x1000;
    // The headers fill the first 0x200 bytes of the file. Code and resources each start on a file
    // boundary and on their own page in memory.
    constexpr uint32_t textRva = 0x1000, textRaw = 0x200;
    constexpr uint32_t rsrcRva = 0x2000, rsrcRaw = 0x400;
    constexpr uint32_t imageBase = 0x400000;

    const uint16_t version[4] = {1, 0, 0, 0};
    const QByteArray info = versionResource(version);

    // Resource tree: type 16 (version) / name 1 / language 0x409 / data.
    constexpr int rootAt = 0x00, namesAt = 0x18, langsAt = 0x30, dataEntryAt = 0x48, infoAt = 0x58;
    // Each directory is a 16-byte header plus one 8-byte entry (0x18 bytes). The 16-byte data
    // entry ends at 0x58, where the version data begins.
    QByteArray rsrc(infoAt, '\0');
    // Offset 14 is the count of ID entries; the single entry's ID sits at 16 and its target at 20.
    put16(rsrc, rootAt + 14, 1);
    put32(rsrc, rootAt + 16, 16);
    // The high bit marks the target as another directory. The language entry below lacks it, so it
    // points at the data entry.
    put32(rsrc, rootAt + 20, 0x80000000u | namesAt);
    put16(rsrc, namesAt + 14, 1);
    put32(rsrc, namesAt + 16, 1);
    put32(rsrc, namesAt + 20, 0x80000000u | langsAt);
    put16(rsrc, langsAt + 14, 1);
    put32(rsrc, langsAt + 16, 0x409);
    put32(rsrc, langsAt + 20, dataEntryAt);
    // The data entry holds an address in memory, not an offset in the section: 0x2000 + 0x58 =
    // 0x2058.
    put32(rsrc, dataEntryAt, rsrcRva + infoAt);
    put32(rsrc, dataEntryAt + 4, uint32_t(info.size()));
    rsrc.append(info);
    const uint32_t rsrcSize = uint32_t(rsrc.size());
    // This rounds up to the file alignment, so 0x358 bytes take 0x400 on disk.
    const uint32_t rsrcRawSize = (rsrcSize + fileAlign - 1) / fileAlign * fileAlign;
    // Any resource size up to 0x1000 gives an image size of 0x3000.
    const uint32_t imageSize = rsrcRva + (rsrcSize + sectionAlign - 1) / sectionAlign * sectionAlign;

    // Headers and .text fill the first 0x400 bytes and the resources follow. The zero fill pads
    // every gap, including the rest of .text after its three bytes.
    QByteArray b(rsrcRaw + rsrcRawSize, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put16(b, 0x02, 0x90);
    put16(b, 0x04, 3);
    put16(b, 0x08, 4);
    put16(b, 0x0c, 0xffff);
    put16(b, 0x10, 0xb8);
    put16(b, 0x18, 0x40);
    // Offset 0x3c holds the file offset of the PE signature, which loaders follow past the DOS
    // part.
    put32(b, 0x3c, peAt);
    // The DOS stub: print a line and end.
    static const unsigned char stub[] = {0x0e, 0x1f, 0xba, 0x0e, 0x00, 0xb4, 0x09,
                                         0xcd, 0x21, 0xb8, 0x01, 0x4c, 0xcd, 0x21};
    // The stub starts right after the 64-byte DOS header. The message follows its 14 bytes at
    // 0x4e.
    b.replace(0x40, int(sizeof stub), QByteArray(reinterpret_cast<const char *>(stub), sizeof stub));
    const QByteArray message("This program cannot be run in DOS mode.\r\r\n$");
    b.replace(0x4e, message.size(), message);

    b.replace(peAt, 4, QByteArray("PE\0\0", 4));
    put16(b, peAt + 4, 0x14c); // i386
    put16(b, peAt + 6, 2);     // sections
    put16(b, peAt + 20, optionalSize);
    put16(b, peAt + 22, 0x0102); // executable, 32-bit

    // The optional header follows the signature and the 20-byte file header.
    const int opt = peAt + 24;
    // 0x10b marks a PE32 optional header.
    put16(b, opt, 0x10b);
    b[opt + 2] = 1;                 // linker version
    put32(b, opt + 4, fileAlign);   // size of code
    put32(b, opt + 8, rsrcRawSize); // size of initialised data
    put32(b, opt + 16, textRva);    // entry point
    put32(b, opt + 20, textRva);    // base of code
    put32(b, opt + 24, rsrcRva);    // base of data
    put32(b, opt + 28, imageBase);
    put32(b, opt + 32, sectionAlign);
    put32(b, opt + 36, fileAlign);
    put16(b, opt + 40, 5); // operating system version 5.1
    put16(b, opt + 42, 1);
    put16(b, opt + 48, 5); // subsystem version 5.1
    put16(b, opt + 50, 1);
    put32(b, opt + 56, imageSize);
    put32(b, opt + 60, textRaw);  // size of headers
    put16(b, opt + 68, 3);        // console
    put32(b, opt + 72, 0x100000); // stack reserve
    put32(b, opt + 76, 0x1000);
    put32(b, opt + 80, 0x100000); // heap reserve
    put32(b, opt + 84, 0x1000);
    // Sixteen 8-byte directory entries start at opt + 96. Entry 2 is the resource table, so its
    // address is at opt + 112 and its size at opt + 116.
    put32(b, opt + 92, 16); // data directories
    put32(b, opt + 96 + 2 * 8, rsrcRva);
    put32(b, opt + 96 + 2 * 8 + 4, rsrcSize);

    // Each section header is 40 bytes. The name is copied without its terminator, and fields not
    // set stay zero.
    auto section = [&](int index, const char *name, uint32_t virtualSize, uint32_t rva, uint32_t rawSize, uint32_t raw,
                       uint32_t characteristics) {
        const int at = sectionsAt + 40 * index;
        b.replace(at, int(qstrlen(name)), QByteArray(name));
        put32(b, at + 8, virtualSize);
        put32(b, at + 12, rva);
        put32(b, at + 16, rawSize);
        put32(b, at + 20, raw);
        put32(b, at + 36, characteristics);
    };
    section(0, ".text", 1, textRva, fileAlign, textRaw, 0x60000020);          // code, execute, read
    section(1, ".rsrc", rsrcSize, rsrcRva, rsrcRawSize, rsrcRaw, 0x40000040); // data, read

    // xor eax, eax; ret: the program ends with exit code 0.
    b[textRaw] = char(0x31);
    b[textRaw + 1] = char(0xc0);
    b[textRaw + 2] = char(0xc3);
    // The resource tree goes at raw offset 0x400, inside the zeroed space sized from rsrcRawSize.
    b.replace(rsrcRaw, int(rsrc.size()), rsrc);
    return b;
}

// A faceted gem on a soft background, 96 x 96.
QImage samplePicture()
{
    constexpr int side = 96;
    QImage image(side, side, QImage::Format_ARGB32);
    // Pixel centres sit at +0.5, so no pixel lies exactly on the centre (48, 48).
    const double cx = side / 2.0, cy = side / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            // Background: a vertical blue gradient.
            int r = 40 + y / 3, g = 90 + y / 2, b = 170 + y / 3;
            // The gem: a hexagon split into six facets of different shade.
            const double angle = std::atan2(py, px);
            const double radius = std::hypot(px, py);
            // atan2 gives -π..π, so the shifted angle is 0..2π and splits into 60° sectors 0..5.
            // Exactly 2π gives 6, which the % 6 below folds back to 0.
            const double sector = std::floor((angle + M_PI) / (M_PI / 3.0));
            // This is the angle from the middle of the pixel's sector, within ±30°.
            const double local = angle + M_PI - (sector + 0.5) * (M_PI / 3.0);
            // This is the distance to the hexagon's side in this direction: 36·cos 30° ≈ 31.2 at a
            // side's middle, rising to 36 at a corner.
            const double edge = 36.0 * std::cos(M_PI / 6.0) / std::cos(local);
            if (radius <= edge) {
                static const int shades[6][3] = {{250, 190, 60}, {240, 170, 40}, {220, 140, 30},
                                                 {200, 120, 20}, {230, 160, 35}, {255, 210, 90}};
                const int s = int(sector) % 6;
                r = shades[s][0];
                g = shades[s][1];
                b = shades[s][2];
                // Pixels within 2 of the side are darkened to three quarters, so 240 becomes 180.
                if (radius > edge - 2.0) { // rim
                    r = r * 3 / 4;
                    g = g * 3 / 4;
                    b = b * 3 / 4;
                }
            }
            // qRgb sets alpha to 255, so every pixel is opaque. The background stays in range: at
            // y = 95 it is (71, 137, 201).
            image.setPixel(x, y, qRgb(r, g, b));
        }
    }
    return image;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // This succeeds only if the file opens and every byte is written; the QFile closes when it
    // goes out of scope.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    // Exit code 2 means wrong usage; 1 means the folder or a file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    if (!writeFile(out.filePath(QStringLiteral("tally.exe")), sampleProgram())) {
        std::fprintf(stderr, "cannot write tally.exe\n");
        return 1;
    }
    // The picture is written only after tally.exe; a failure here leaves tally.exe in place.
    if (!samplePicture().save(out.filePath(QStringLiteral("facets.png")), "PNG")) {
        std::fprintf(stderr, "cannot write facets.png\n");
        return 1;
    }
    return 0;
}
