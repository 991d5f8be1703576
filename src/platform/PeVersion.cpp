/*
 * Finds the file version in a Windows PE image. It reads the DOS and PE headers to find the
 * resource directory and the section table, then walks the resource tree from type 16 through its
 * first name and first language to a data entry whose bytes hold VS_VERSIONINFO. Image wraps the
 * caller's read function, checking each read against the image size and charging it to a 64 MiB
 * budget. Parser keeps the resource RVA, the resource size and the sections that readHeaders fills
 * in, so the later steps depend on readHeaders succeeding first. Any failed check gives an empty
 * text.
 */
#include "platform/PeVersion.h"

#include "platform/ContentOpen.h"
#include "platform/FileDescriptor.h"
#include "platform/LittleEndian.h"

#include <QByteArray>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::platform {

namespace {

constexpr uint16_t Pe32Magic = 0x10b;
constexpr uint16_t Pe32PlusMagic = 0x20b;
constexpr uint32_t ResourceDirectoryIndex = 2;
constexpr uint32_t VersionResourceType = 16;
constexpr uint32_t FixedFileInfoSignature = 0xfeef04bd;
constexpr uint32_t SubdirectoryFlag = 0x80000000u;
// These caps keep counts taken from a corrupt image from driving allocations or reads without
// bound; a version block over 1 MiB is refused.
constexpr uint32_t MaxSections = 1024;
constexpr uint32_t MaxDirectoryEntries = 4096;
constexpr uint32_t MaxVersionBlock = 1024 * 1024;

// One row of the section table: where the section lies in memory (virtualAddress, virtualSize) and
// in the file (rawOffset, rawSize).
struct Section
{
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// The image as a bounded byte source: every read is checked against the
// size and counted against the read budget.
class Image
{
public:
    Image(uint64_t size, const PeVersion::ReadFn &read) : m_size(size), m_read(read) { }

    bool read(uint64_t offset, void *buffer, size_t length)
    {
        // Comparing length with m_size - offset, once offset is known to be within m_size, cannot
        // wrap the way offset + length could: size 100, offset 90 and length 20 fail because 20 >
        // 10.
        if (offset > m_size || length > m_size - offset)
            return false;
        // The budget is charged before the read is made, so failed reads count too; once 64 MiB
        // have been charged, every later read fails.
        if (length > PeVersion::MaxBytesRead - m_budgetUsed)
            return false;
        m_budgetUsed += length;
        return m_read(offset, buffer, length);
    }

private:
    uint64_t m_size;
    const PeVersion::ReadFn &m_read;
    uint64_t m_budgetUsed = 0;
};

class Parser
{
public:
    Parser(uint64_t size, const PeVersion::ReadFn &read) : m_image(size, read) { }

    QString version()
    {
        if (!readHeaders())
            return {};
        const auto block = versionBlock();
        if (!block)
            return {};
        return fixedFileVersion(*block);
    }

private:
    bool readHeaders()
    {
        unsigned char dos[64];
        if (!m_image.read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        // The offset of the PE signature sits at 0x3c of the 64-byte DOS header.
        const uint32_t peOffset = le32(dos + 0x3c);
        unsigned char coff[24];
        // These 24 bytes are the 4-byte signature and the 20-byte file header, which holds the
        // section count at 6 and the optional header's size at 20.
        if (!m_image.read(peOffset, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0)
            return false;
        const uint16_t sectionCount = le16(coff + 6);
        const uint16_t optionalSize = le16(coff + 20);
        // An optionalSize below 2 would leave no room for the magic read next.
        if (sectionCount == 0 || sectionCount > MaxSections || optionalSize < 2)
            return false;

        std::vector<unsigned char> optional(optionalSize);
        const uint64_t optionalOffset = uint64_t(peOffset) + sizeof coff;
        if (!m_image.read(optionalOffset, optional.data(), optional.size()))
            return false;
        const uint16_t magic = le16(optional.data());
        size_t countAt;
        size_t directoriesAt;
        // PE32+ has wider fields before the data directories, which moves the directory count from
        // 92 to 108 and the directory array from 96 to 112.
        if (magic == Pe32Magic) {
            countAt = 92;
            directoriesAt = 96;
        } else if (magic == Pe32PlusMagic) {
            countAt = 108;
            directoriesAt = 112;
        } else {
            return false;
        }
        if (optional.size() < countAt + 4)
            return false;
        const uint32_t directoryCount = le32(optional.data() + countAt);
        // Each directory is 8 bytes (RVA, size), so the resource one starts at 112 for PE32 and at
        // 128 for PE32+.
        const size_t entryAt = directoriesAt + ResourceDirectoryIndex * 8;
        if (directoryCount <= ResourceDirectoryIndex || optional.size() < entryAt + 8)
            return false;
        m_resourceRva = le32(optional.data() + entryAt);
        m_resourceSize = le32(optional.data() + entryAt + 4);
        if (m_resourceRva == 0 || m_resourceSize == 0)
            return false;

        // The section table follows the optional header at 40 bytes a row, so its start comes from
        // the declared optionalSize.
        std::vector<unsigned char> table(size_t(sectionCount) * 40);
        if (!m_image.read(optionalOffset + optionalSize, table.data(), table.size()))
            return false;
        m_sections.reserve(sectionCount);
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const unsigned char *s = table.data() + size_t(i) * 40;
            m_sections.push_back({le32(s + 12), le32(s + 8), le32(s + 16), le32(s + 20)});
        }
        return true;
    }

    // The file offset of `length` bytes at `rva`, when one section holds them all.
    std::optional<uint64_t> fileOffset(uint32_t rva, uint32_t length) const
    {
        for (const Section &s : m_sections) {
            if (rva < s.virtualAddress)
                continue;
            const uint64_t into = uint64_t(rva) - s.virtualAddress;
            // A section's file bytes end at the smaller of its memory and file sizes, or at the
            // raw size when the virtual size is 0. Example: a section at 0x2000 with virtual size
            // 0x300, raw size 0x400 and raw offset 0x800; rva 0x2100 with length 0x100 gives into
            // = 0x100, and 0x200 <= 0x300, so the result is 0x900.
            const uint64_t extent = s.virtualSize != 0 ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
            if (into + length <= extent)
                return uint64_t(s.rawOffset) + into;
        }
        return std::nullopt;
    }

    // Reads bytes at an offset inside the resource section.
    bool readResource(uint32_t offset, void *buffer, uint32_t length)
    {
        // Offsets in the resource tree are relative to its start and must stay inside the declared
        // resource size before they are mapped to the file.
        if (offset > m_resourceSize || length > m_resourceSize - offset)
            return false;
        const auto at = fileOffset(m_resourceRva + offset, length);
        return at && m_image.read(*at, buffer, length);
    }

    // One directory entry: the id (or name reference) and its target.
    struct Entry
    {
        uint32_t name;
        uint32_t target;
    };

    // The entries of the resource directory at `offset`, when it can be read.
    std::optional<std::vector<Entry>> directory(uint32_t offset)
    {
        unsigned char header[16];
        if (!readResource(offset, header, sizeof header))
            return std::nullopt;
        // Named and id entries are counted together (at 12 and 14 of the 16-byte header); the
        // 8-byte entries follow the header.
        const uint32_t count = uint32_t(le16(header + 12)) + le16(header + 14);
        // An empty directory is refused, so the front() calls in versionBlock always find an
        // entry.
        if (count == 0 || count > MaxDirectoryEntries)
            return std::nullopt;
        std::vector<unsigned char> raw(size_t(count) * 8);
        if (!readResource(offset + 16, raw.data(), uint32_t(raw.size())))
            return std::nullopt;
        std::vector<Entry> entries;
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            entries.push_back({le32(raw.data() + i * 8), le32(raw.data() + i * 8 + 4)});
        return entries;
    }

    // A subdirectory target, refusing one already visited on this walk.
    std::optional<uint32_t> subdirectory(uint32_t target, std::vector<uint32_t> &visited)
    {
        if (!(target & SubdirectoryFlag))
            return std::nullopt;
        const uint32_t offset = target & ~SubdirectoryFlag;
        // A walk that meets an offset it has already visited is cut off, so a tree that points
        // back into itself cannot loop.
        for (uint32_t seen : visited) {
            if (seen == offset)
                return std::nullopt;
        }
        visited.push_back(offset);
        return offset;
    }

    // type 16 -> first name -> first language -> data entry -> the block.
    std::optional<std::vector<unsigned char>> versionBlock()
    {
        // The root at offset 0 starts out visited, so no entry can lead back to it.
        std::vector<uint32_t> visited{0};
        const auto types = directory(0);
        if (!types)
            return std::nullopt;
        std::optional<uint32_t> namesAt;
        for (const Entry &e : *types) {
            // Only an id entry (high bit clear) equal to 16 matches; named types are skipped.
            if (!(e.name & SubdirectoryFlag) && e.name == VersionResourceType) {
                namesAt = subdirectory(e.target, visited);
                break;
            }
        }
        if (!namesAt)
            return std::nullopt;
        const auto names = directory(*namesAt);
        if (!names)
            return std::nullopt;
        // Only the first name, and below it the first language, are followed; any others are
        // ignored.
        const auto languagesAt = subdirectory(names->front().target, visited);
        if (!languagesAt)
            return std::nullopt;
        const auto languages = directory(*languagesAt);
        if (!languages)
            return std::nullopt;
        const uint32_t dataEntryAt = languages->front().target;
        if (dataEntryAt & SubdirectoryFlag)
            return std::nullopt;
        unsigned char dataEntry[16];
        if (!readResource(dataEntryAt, dataEntry, sizeof dataEntry))
            return std::nullopt;
        // The data entry holds an RVA of the whole image, not an offset in the resource section,
        // so it goes through fileOffset directly and not through readResource.
        const uint32_t dataRva = le32(dataEntry);
        const uint32_t dataSize = le32(dataEntry + 4);
        if (dataSize == 0 || dataSize > MaxVersionBlock)
            return std::nullopt;
        const auto at = fileOffset(dataRva, dataSize);
        if (!at)
            return std::nullopt;
        std::vector<unsigned char> block(dataSize);
        if (!m_image.read(*at, block.data(), block.size()))
            return std::nullopt;
        return block;
    }

    // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding
    // to a 32-bit boundary, then VS_FIXEDFILEINFO.
    static QString fixedFileVersion(const std::vector<unsigned char> &block)
    {
        static const char16_t key[] = u"VS_VERSION_INFO";
        constexpr size_t keyBytes = sizeof key; // with the terminating zero
        constexpr size_t keyAt = 6;
        // u"VS_VERSION_INFO" with its zero is 16 UTF-16 units, or 32 bytes; 6 + 32 = 38 rounds up
        // to 40, so a block needs 40 + 52 = 92 bytes.
        constexpr size_t valueAt = (keyAt + keyBytes + 3) & ~size_t(3);
        constexpr size_t fixedInfoSize = 52;
        if (block.size() < valueAt + fixedInfoSize)
            return {};
        const size_t length = le16(block.data());
        const size_t valueLength = le16(block.data() + 2);
        // The declared length must cover the fixed info and fit within the bytes read, and the
        // declared value length must be at least the 52 bytes of the fixed info.
        if (length < valueAt + fixedInfoSize || length > block.size() || valueLength < fixedInfoSize)
            return {};
        for (size_t i = 0; i < keyBytes / 2; ++i) {
            if (le16(block.data() + keyAt + 2 * i) != key[i])
                return {};
        }
        const unsigned char *info = block.data() + valueAt;
        if (le32(info) != FixedFileInfoSignature)
            return {};
        const uint32_t ms = le32(info + 8);
        const uint32_t ls = le32(info + 12);
        return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xffff).arg(ls >> 16).arg(ls & 0xffff);
    }

    Image m_image;
    uint32_t m_resourceRva = 0;
    uint32_t m_resourceSize = 0;
    std::vector<Section> m_sections;
};

} // namespace

QString PeVersion::read(uint64_t size, const ReadFn &read)
{
    return Parser(size, read).version();
}

QString PeVersion::fromBuffer(const char *data, size_t size)
{
    return read(size, [data, size](uint64_t offset, void *buffer, size_t length) {
        // Reads past the end of the buffer fail instead of copying, using the same non-wrapping
        // check as Image::read.
        if (offset > size || length > size - offset)
            return false;
        std::memcpy(buffer, data + offset, length);
        return true;
    });
}

QString PeVersion::fromFile(const QByteArray &nativePath)
{
    // Never open what is not a regular file: opening a device or FIFO can
    // block or have side effects. The check after the open closes the race.
    struct statx before
    { };
    // AT_NO_AUTOMOUNT keeps the stat from setting off an automount; a symbolic link is followed to
    // its target.
    if (::statx(AT_FDCWD, nativePath.constData(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_UID | STATX_SIZE | STATX_MNT_ID,
                &before)
                != 0
        || !S_ISREG(before.stx_mode))
        return {};
    // When the kernel did not fill in the mount id, 0 is passed on.
    const uint64_t mountId = (before.stx_mask & STATX_MNT_ID) ? before.stx_mnt_id : 0;
    return fromRegularFile(nativePath, before.stx_uid, before.stx_size, mountId);
}

QString PeVersion::fromRegularFile(const QByteArray &nativePath, uint32_t ownerUid, uint64_t size, uint64_t mountId)
{
    // Too small for the headers, or content that must not be read.
    if (size < 64 || !mayReadContent(size, mountId, nativePath))
        return {};
    const int fd = openForContent(nativePath, ownerUid);
    if (fd < 0)
        return {};
    struct stat st
    { };
    QString result;
    // The size from fstat on the open descriptor, not the size passed in, bounds the reads, and it
    // must still be at least 64 bytes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 64) {
        result = read(uint64_t(st.st_size), [fd](uint64_t offset, void *buffer, size_t length) {
            // Fewer bytes than asked: the file shrank since fstat.
            return readFully(fd, static_cast<char *>(buffer), qsizetype(length), qint64(offset)).bytes
                   == qsizetype(length);
        });
    }
    ::close(fd);
    return result;
}

} // namespace qf::platform
