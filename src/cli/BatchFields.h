#pragma once

#include "extract/Property.h"
#include "output/RecordEncoder.h"
#include "platform/FileService.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace qf::batch {

// The properties only the batch command offers, beside the window's thirteen.
// Each comes from the same look-up as the row's other cells; the hashes read
// the whole file and are only made when asked for.
enum class Extra : int { Mode = 0, Owner, Group, Inode, Links, Changed, Mime, Target, Sha256, Md5, Count };
inline constexpr int ExtraCount = int(Extra::Count);

struct ExtraInfo
{
    Extra extra;
    const char *batchName;
    // The header of its column in the text report and the workbook.
    const char *header;
    int widthTwips;

    QLatin1StringView batchNameText() const { return QLatin1StringView(batchName); }
};

inline constexpr std::array<ExtraInfo, ExtraCount> Extras{{
        {Extra::Mode, "mode", "Mode", 1400},
        {Extra::Owner, "owner", "Owner", 1200},
        {Extra::Group, "group", "Group", 1200},
        {Extra::Inode, "inode", "Inode", 1400},
        {Extra::Links, "links", "Links", 800},
        {Extra::Changed, "changed", "Date Changed", 2000},
        {Extra::Mime, "mime", "MIME Type", 2000},
        {Extra::Target, "target", "Link Target", 2500},
        {Extra::Sha256, "sha256", "SHA-256", 5000},
        {Extra::Md5, "md5", "MD5", 3000},
}};

// One column the user asked for: a property of the window or an extra.
struct Field
{
    std::optional<Property> property;
    Extra extra = Extra::Count;

    bool isExtra() const { return !property; }
    QLatin1StringView name() const;
    bool operator==(const Field &other) const = default;
};

// The fields of a --properties value: "none", or names separated by commas,
// in the order given, each once, where "all" stands for the window's
// thirteen in their order; names ignore case. Returns false with the unknown name in `bad`.
bool parseFields(const QString &value, QList<Field> *fields, QString *bad);

// The entries of a list read by the batch command, each decoded from its
// bytes. Lines end at CR, LF or CR LF (a UTF-8 byte-order mark at the start is
// skipped); with `nul`, entries end at NUL bytes. A final line end or NUL ends
// the last entry and adds no empty one. Without `atStart`, the bytes
// continue a list just after a line end (or NUL): no byte-order mark is
// looked for.
QStringList splitList(QByteArrayView bytes, bool nul, bool atStart = true);
// The same, decoded in `parts` pieces side by side (one pass below 2): the
// entries are the same for any number of parts.
QStringList splitListInParts(QByteArrayView bytes, bool nul, bool atStart, int parts);

// A value of a machine-readable record.
using Value = RecordValue;

// The mode as `ls -l` shows it, e.g. "-rw-r--r--" or "drwxrwxrwt".
QString modeText(uint32_t mode);

} // namespace qf::batch
