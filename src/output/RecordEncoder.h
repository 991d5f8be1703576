#pragma once

#include "platform/FileService.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qf {

// A value of a machine-readable record.
struct RecordValue
{
    enum Kind { Null, Text, Integer, Words, Time, Size, Bool } kind = Null;
    QString text;
    int64_t integer = 0; // Integer, Size (bytes) and Bool (0 or 1)
    QStringList words;
    FileTime time;

    static RecordValue ofText(QString t) { return {Text, std::move(t), 0, {}, {}}; }
    static RecordValue ofInteger(int64_t i) { return {Integer, {}, i, {}, {}}; }
    static RecordValue ofWords(QStringList w) { return {Words, {}, 0, std::move(w), {}}; }
    // Null for a time the file system does not keep.
    static RecordValue ofTime(const FileTime &t) { return t.valid ? RecordValue{Time, {}, 0, {}, t} : RecordValue(); }
    static RecordValue ofSize(int64_t bytes) { return {Size, {}, bytes, {}, {}}; }
    static RecordValue ofBool(bool b) { return {Bool, {}, b ? 1 : 0, {}, {}}; }
};

// A key of the records and the kind its values have when they are not null.
struct RecordColumn
{
    QString key;
    RecordValue::Kind kind = RecordValue::Text;
};

enum class TimeFormat {
    Iso,     // ISO 8601 to the microsecond with the UTC offset (what loaders take as a timestamp)
    IsoNs,   // the same to the nanosecond
    Epoch,   // whole seconds since 1970 (floor), a number
    EpochNs, // nanoseconds since 1970, a number
    Pattern, // strftime
};
enum class SizeFormat {
    Bytes, // a number
    Human, // as ls -h shows it: 1024-based, "1.1K", "12M"
    Si,    // as ls --si shows it: 1000-based, "1.1k", "12M"
};

// How times and sizes of records are written.
struct RecordStyle
{
    TimeFormat time = TimeFormat::Iso;
    QByteArray pattern; // for TimeFormat::Pattern
    bool utc = false;   // UTC instead of the local time zone
    SizeFormat size = SizeFormat::Bytes;
    bool lfOnly = false; // CSV: LF instead of CR LF

    // Reads an option value: iso, iso-ns, epoch, epoch-ns, or a strftime
    // pattern (anything holding '%'; a leading '+' is dropped, as date takes it).
    bool setTimeFormat(const QString &value);
    bool setSizeFormat(const QString &value);
    // Whether times and sizes are numbers rather than texts.
    bool timesAreNumbers() const { return time == TimeFormat::Epoch || time == TimeFormat::EpochNs; }
};

// A time as the style writes it, as text; empty for an invalid time.
QString timeText(const FileTime &time, const RecordStyle &style);
// A size as ls -h (1024-based) or ls --si (1000-based) shows it, rounded up;
// bytes below the first unit as they are.
QString humanSize(int64_t bytes, SizeFormat format);
// Nanoseconds since 1970, for keeping a time as one number.
inline int64_t epochNanoseconds(const FileTime &time)
{
    return time.seconds * 1000000000 + int64_t(time.nanoseconds);
}

// A value as the text of a CSV or TSV field (before quoting), `escaped` as
// its record is.
QString recordFieldText(const RecordValue &value, const RecordStyle &style, bool escaped);

// Names are bytes, and a name that is not valid UTF-8 still has to reach a
// data tool as valid UTF-8 without losing which bytes it holds. Every record
// therefore ends with the boolean key "escaped": when any text of the record
// holds such a byte, every text of the record is written escaped (each
// backslash doubled, each byte that is not UTF-8 as \xHH, lower-case hex), so
// the exact bytes can be read back; otherwise every text is as it is.
inline constexpr char EscapedKey[] = "escaped";
// Whether a text (decoded from bytes as platform::decodeFileName does) needs it.
bool needsEscaping(QStringView text);
QString escapedText(QStringView text);
bool recordNeedsEscaping(const QList<RecordValue> &values);

// Receives records one at a time, in order, between begin() and end().
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // `columns` without the "escaped" key, which the sink adds.
    virtual void begin(const QList<RecordColumn> &columns) = 0;
    virtual void record(const QList<RecordValue> &values) = 0;
    virtual void end() = 0;
};

// Writes records as text in a machine-readable format as they come:
//  - CSV (RFC 4180): a header line of the keys; a field holding a comma, a
//    quote, CR or LF, or starting or ending with a blank, is quoted, its
//    quotes doubled; lines end in CR LF (or LF);
//  - TSV: the same header, fields with tab, line ends and backslash written
//    as \t, \n, \r and \\;
//  - JSON: one array of objects; JSON Lines: one object per line.
// Every byte is UTF-8. A null value is an empty field, or null in JSON; words
// are joined by blanks, or an array in JSON; booleans are true and false.
// Output is collected in a buffer the caller drains.
class RecordEncoder final : public RecordSink
{
public:
    enum class Format { Csv, Tsv, Json, Jsonl };
    RecordEncoder(Format format, RecordStyle style) : m_format(format), m_style(std::move(style)) { }

    void begin(const QList<RecordColumn> &columns) override;
    void record(const QList<RecordValue> &values) override;
    void end() override;

    QByteArray &buffer() { return m_buffer; }

    // One CSV field as this encoder writes it.
    static QString csvField(const QString &text);

private:
    void field(const QString &text);
    void jsonValue(const RecordValue &value, bool escaped);
    void jsonString(QStringView text);
    void separator(qsizetype index);
    void lineEnd();

    Format m_format;
    RecordStyle m_style;
    QList<QByteArray> m_jsonKeys; // each key as a JSON string and ':'
    qsizetype m_records = 0;
    QByteArray m_buffer;
};

} // namespace qf
