/*
 * Writes the results table as CSV through RecordEncoder, either collected into one byte array or
 * streamed into an atomically replaced file; both go through one encoding loop that hands the
 * bytes on in blocks.
 */
#include "output/CsvWriter.h"

#include "base/Failure.h"
#include "extract/ResultsTable.h"
#include "output/RecordEncoder.h"
#include "output/TableRecords.h"
#include "platform/AtomicFile.h"

namespace qf::csv {

QString field(const QString &text)
{
    return RecordEncoder::csvField(text);
}

QString line(const QStringList &fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u',';
        out += field(fields[i]);
    }
    return out + QStringLiteral("\r\n");
}

namespace {

// Hands the encoder's bytes to `sink` a block at a time.
template<typename Sink>
void encode(const ResultsTable &t, bool tickedOnly, Sink sink)
{
    RecordEncoder encoder(RecordEncoder::Format::Csv, RecordStyle());
    encoder.begin(records::tableColumns(t));
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        if (tickedOnly && !t.isChecked(r))
            continue;
        encoder.record(records::tableRecord(t, r));
        // Handed on at 1 MiB (1 << 20 bytes), so a save holds only about one block in memory.
        if (encoder.buffer().size() >= (1 << 20)) {
            sink(encoder.buffer());
            encoder.buffer().clear();
        }
    }
    // The last block is handed on after end(), so anything end() adds is written too; it may be
    // empty.
    encoder.end();
    sink(encoder.buffer());
}

} // namespace

QByteArray table(const ResultsTable &t, bool tickedOnly)
{
    QByteArray out;
    encode(t, tickedOnly, [&](const QByteArray &bytes) { out += bytes; });
    return out;
}

void save(const ResultsTable &t, const QString &path, bool tickedOnly)
{
    platform::AtomicFile file(path);
    file.open();
    encode(t, tickedOnly, [&](const QByteArray &bytes) {
        // A short write throws before commit(), so the file at path keeps its old content.
        if (file.device().write(bytes) != bytes.size())
            throw Failure(75, file.device().errorString());
    });
    file.commit();
}

} // namespace qf::csv
