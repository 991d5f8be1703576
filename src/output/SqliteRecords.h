#pragma once

#include "output/RecordEncoder.h"

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

namespace qf {

// Records as an SQLite database, written in one transaction as they come:
//  - "files": one row per record, one typed column per key (sizes, numbers
//    and booleans INTEGER, times INTEGER nanoseconds since 1970 UTC, words
//    TEXT joined by blanks, texts TEXT), "escaped" as 0 or 1 and "file_bytes",
//    the path's exact bytes as a BLOB for an escaped record (else NULL);
//    indexed on "file";
//  - "files_iso": a view of "files" with every time as ISO 8601 text in UTC
//    to the nanosecond;
//  - "failures": file, property and reason of every failure;
//  - "runs": when the run started and ended, its arguments, the host, and the
//    numbers of files and failures.
// The file must be new or empty; the caller puts it in place once it is
// complete. Every failure throws qf::Failure with SQLite's own text.
class SqliteRecords final : public RecordSink
{
public:
    explicit SqliteRecords(const QString &path);
    ~SqliteRecords() override;
    SqliteRecords(const SqliteRecords &) = delete;
    SqliteRecords &operator=(const SqliteRecords &) = delete;

    void begin(const QList<RecordColumn> &columns) override;
    void record(const QList<RecordValue> &values) override;
    void end() override;

    void failure(const QString &path, const QString &property, const QString &reason);
    struct Run
    {
        QString started, finished; // ISO 8601
        QStringList arguments;
        QString host;
        qint64 files = 0;
        qint64 failures = 0;
    };
    void run(const Run &run);
    // Commits and closes the database.
    void close();

private:
    void exec(const char *sql);
    sqlite3_stmt *prepare(const QByteArray &sql);
    void step(sqlite3_stmt *statement);
    [[noreturn]] void fail();

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_failure = nullptr;
    QList<RecordColumn> m_columns;
};

} // namespace qf
