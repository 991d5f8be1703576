#include "output/RecordComparePrevious.h"

#include "base/Failure.h"
#include "output/RecordEncoder.h"
#include "platform/FileNames.h"

#include <sqlite3.h>

namespace qf {

namespace {

// An SQLite output open for reading; every failure throws qf::Failure with
// SQLite's own text.
class Database
{
public:
    explicit Database(const QString &path)
    {
        const QByteArray name = platform::encodeFileName(path);
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail();
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    [[noreturn]] void fail() const
    {
        throw Failure(FailureCode::PathFileAccessError,
                      m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"));
    }
    void exec(const char *sql) const
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    // A statement, or null (when `mayFail`) for one SQLite does not take.
    sqlite3_stmt *prepare(const char *sql, bool mayFail = false) const
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK && !mayFail)
            fail();
        return statement;
    }

private:
    sqlite3 *m_db = nullptr;
};

// A finalized-when-done statement.
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

QStringList columnTexts(sqlite3_stmt *statement, int from)
{
    QStringList values;
    for (int c = from; c < sqlite3_column_count(statement); ++c) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
        values.append(text ? platform::utf8Text(QByteArrayView(text, sqlite3_column_bytes(statement, c))) : QString());
    }
    return values;
}

// The records of the database, looked up through its index on "file": a bit
// a record, for the ones seen. Which rows hold a file is decided on the
// unescaped path, as "file" holds an escaped record's path escaped.
class SqliteRecordsRead final : public PreviousRecords
{
public:
    explicit SqliteRecordsRead(const QString &path);
    // Whether the rows can be looked up: "file" has an index, and the rowids
    // are not far more than the rows. Throws qf::Failure when the database
    // cannot be read.
    bool open();

    qsizetype count() const override { return m_count; }
    bool find(const QString &file) override;
    bool holds(qsizetype at, const QString &text) const override { return m_found.value(at) == text; }
    void forEachUnseen(const std::function<void(const QString &)> &take) override;

private:
    bool hasFileIndex() const;
    // The file of a row whose values (after the rowid) are `values`.
    QString fileOf(const QStringList &values) const;

    Database m_db;
    Statement m_find{nullptr, &sqlite3_finalize};
    qsizetype m_fileAt = -1;
    qsizetype m_escapedAt = -1;
    qsizetype m_count = 0;
    sqlite3_int64 m_firstRowid = 0;
    std::vector<bool> m_seen; // by rowid from the first
    QStringList m_found;
};

SqliteRecordsRead::SqliteRecordsRead(const QString &path) : m_db(path)
{
    m_fromSqlite = true;
    const Statement all(m_db.prepare("SELECT * FROM files"), &sqlite3_finalize);
    for (int c = 0; c < sqlite3_column_count(all.get()); ++c)
        m_keys.append(QString::fromUtf8(sqlite3_column_name(all.get(), c)));
    m_fileAt = m_keys.indexOf(QLatin1String("file"));
    m_escapedAt = m_keys.indexOf(QLatin1String(EscapedKey));
}

bool SqliteRecordsRead::hasFileIndex() const
{
    const Statement index(m_db.prepare("SELECT 1 FROM pragma_index_list('files') AS l, pragma_index_info(l.name) AS i "
                                       "WHERE l.partial = 0 AND i.seqno = 0 AND i.name = 'file'",
                                       true),
                          &sqlite3_finalize);
    return index && sqlite3_step(index.get()) == SQLITE_ROW;
}

bool SqliteRecordsRead::open()
{
    if (m_fileAt < 0 || !hasFileIndex())
        return false;
    // One read for the whole run: the rows stay as they were when it began,
    // and a lookup takes no lock of its own.
    m_db.exec("BEGIN");
    const Statement span(m_db.prepare("SELECT min(rowid), max(rowid), count(*) FROM files", true), &sqlite3_finalize);
    if (!span || sqlite3_step(span.get()) != SQLITE_ROW)
        return false;
    m_firstRowid = sqlite3_column_int64(span.get(), 0);
    const sqlite3_int64 last = sqlite3_column_int64(span.get(), 1);
    m_count = qsizetype(sqlite3_column_int64(span.get(), 2));
    // Rowids an outside writer spread apart would take more bits than rows.
    const double bits = double(last) - double(m_firstRowid) + 1;
    if (m_count > 0 && bits > 64.0 * double(m_count) + 65536.0)
        return false;
    m_seen.assign(m_count > 0 ? size_t(last - m_firstRowid + 1) : 0, false);
    m_find.reset(m_db.prepare("SELECT rowid, * FROM files WHERE file IN (?1, ?2)"));
    return true;
}

QString SqliteRecordsRead::fileOf(const QStringList &values) const
{
    const QString file = values.value(m_fileAt);
    return m_escapedAt >= 0 && values.value(m_escapedAt) == u"1" ? unescapedRecordText(file) : file;
}

bool SqliteRecordsRead::find(const QString &file)
{
    sqlite3_stmt *find = m_find.get();
    const QByteArray plain = file.toUtf8();
    const QByteArray escaped = escapedText(file).toUtf8();
    sqlite3_bind_text(find, 1, plain.constData(), int(plain.size()), SQLITE_STATIC);
    sqlite3_bind_text(find, 2, escaped.constData(), int(escaped.size()), SQLITE_STATIC);
    sqlite3_int64 found = 0;
    bool any = false;
    int stepped;
    while ((stepped = sqlite3_step(find)) == SQLITE_ROW) {
        const sqlite3_int64 rowid = sqlite3_column_int64(find, 0);
        if (size_t(rowid - m_firstRowid) >= m_seen.size())
            continue; // none is: the read began before the rows were counted
        QStringList values = columnTexts(find, 1);
        // The last row of the file, as a hash table keeps it.
        if (fileOf(values) == file && (!any || rowid > found)) {
            any = true;
            found = rowid;
            m_found = std::move(values);
        }
    }
    sqlite3_reset(find);
    sqlite3_clear_bindings(find);
    if (stepped != SQLITE_DONE)
        m_db.fail();
    if (any)
        m_seen[size_t(found - m_firstRowid)] = true;
    return any;
}

void SqliteRecordsRead::forEachUnseen(const std::function<void(const QString &)> &take)
{
    if (m_count == 0)
        return;
    const Statement all(m_db.prepare("SELECT rowid, * FROM files ORDER BY rowid"), &sqlite3_finalize);
    int stepped;
    while ((stepped = sqlite3_step(all.get())) == SQLITE_ROW) {
        const sqlite3_int64 rowid = sqlite3_column_int64(all.get(), 0);
        const size_t at = size_t(rowid - m_firstRowid);
        if (at < m_seen.size() && !m_seen[at])
            take(fileOf(columnTexts(all.get(), 1)));
    }
    if (stepped != SQLITE_DONE)
        m_db.fail();
}

// Every row read first into a hash table.
std::unique_ptr<PreviousRecords> hashedSqlite(const QString &path)
{
    const Database db(path);
    const Statement all(db.prepare("SELECT * FROM files"), &sqlite3_finalize);
    QStringList keys;
    for (int c = 0; c < sqlite3_column_count(all.get()); ++c)
        keys.append(QString::fromUtf8(sqlite3_column_name(all.get(), c)));
    const qsizetype fileAt = keys.indexOf(QLatin1String("file"));
    const qsizetype escapedAt = keys.indexOf(QLatin1String(EscapedKey));
    auto hashed = std::make_unique<HashedRecords>(keys, true);
    int stepped;
    while ((stepped = sqlite3_step(all.get())) == SQLITE_ROW) {
        const QStringList values = columnTexts(all.get(), 0);
        const QString file = values.value(fileAt);
        hashed->add(escapedAt >= 0 && values.value(escapedAt) == u"1" ? unescapedRecordText(file) : file, values);
    }
    if (stepped != SQLITE_DONE)
        db.fail();
    return hashed;
}

} // namespace

std::unique_ptr<PreviousRecords> openSqliteRecords(const QString &path)
{
    auto read = std::make_unique<SqliteRecordsRead>(path);
    if (read->open())
        return read;
    read.reset();
    return hashedSqlite(path);
}

} // namespace qf
