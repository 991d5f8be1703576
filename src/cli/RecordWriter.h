#pragma once

#include "cli/BatchFields.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class QIODevice;

namespace qf::batch {

enum class Format { Text, Csv, Tsv, Json, Jsonl, Xlsx };

// Writes records, one per file, in a machine-readable format as they come:
//  - CSV (RFC 4180): a header line of the keys, fields quoted where they hold
//    a comma, a quote, CR or LF, lines ending in CR LF (or LF);
//  - TSV: the same header, fields with tab, line ends and backslash written
//    as \t, \n, \r and \\;
//  - JSON: one array of objects; JSON Lines: one object per line.
// Text goes out as UTF-8; bytes of a name that are not UTF-8 are written as
// they are in CSV and TSV, and as the escapes \udc80..\udcff in JSON (the
// form Python's surrogateescape reads back to the same bytes). A null value
// is an empty field, or null in JSON; words are joined by blanks, or an array
// in JSON. Output is collected in a buffer the caller drains.
class RecordWriter
{
public:
    RecordWriter(Format format, bool lfOnly) : m_format(format), m_lfOnly(lfOnly) { }

    void begin(const QStringList &keys);
    void record(const QList<Value> &values);
    void end();

    QByteArray &buffer() { return m_buffer; }

private:
    void csvField(const Value &value);
    void tsvField(const Value &value);
    void jsonValue(const Value &value);
    void jsonString(QStringView text);
    void lineEnd();

    Format m_format;
    bool m_lfOnly;
    QStringList m_keys;
    QList<QByteArray> m_jsonKeys; // each key as a JSON string and ':'
    qsizetype m_records = 0;
    QByteArray m_buffer;
};

} // namespace qf::batch
