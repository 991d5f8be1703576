/*
 * Writes records into a new SQLite database within one transaction, begun by the constructor and
 * committed by close(). begin() must come first: it creates the files table, its files_iso view
 * and the failures and runs tables, and prepares the two statements that record() and failure()
 * reuse for every row. end() adds the index on the file column, run() adds a summary row, and
 * close() finalizes the statements before committing. Every SQLite error goes through fail() and
 * throws a Failure with SQLite's message.
 */
#include "output/SqliteRecords.h"

#include "base/Failure.h"
#include "platform/FileNames.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

namespace qf {

namespace {

// Quotes a key as an SQL identifier, doubling inner quotes: a"b becomes "a""b", so any key can
// name a column.
QByteArray quoted(const QString &identifier)
{
    QByteArray q = identifier.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// Time is INTEGER because it is stored as nanoseconds since 1970; words and texts are TEXT.
const char *sqlType(RecordValue::Kind kind)
{
    switch (kind) {
    case RecordValue::Integer:
    case RecordValue::Size:
    case RecordValue::Time:
    case RecordValue::Bool:
        return "INTEGER";
    default:
        return "TEXT";
    }
}

} // namespace

SqliteRecords::SqliteRecords(const QString &path)
{
    const QByteArray name = platform::encodeFileName(path);
    // SQLITE_OPEN_NOFOLLOW makes the open fail when the path is a symbolic link.
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr)
        != SQLITE_OK)
        fail();
    // The file becomes the output only once it is complete, so it needs no
    // journal of its own: one transaction, nothing kept for a rollback.
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; BEGIN");
}

SqliteRecords::~SqliteRecords()
{
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_failure);
    sqlite3_close(m_db);
}

void SqliteRecords::fail()
{
    // m_db is null only when SQLite could not allocate a handle, so there is no handle to ask for
    // a message.
    throw Failure(FailureCode::PathFileAccessError,
                  m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"));
}

void SqliteRecords::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

sqlite3_stmt *SqliteRecords::prepare(const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        fail();
    return statement;
}

void SqliteRecords::step(sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail();
    // Clearing the bindings matters: record() binds nothing for a null value, so a value bound for
    // the previous row would otherwise reach the next one.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void SqliteRecords::begin(const QList<RecordColumn> &columns)
{
    m_columns = columns;
    QByteArray create = "CREATE TABLE files (";
    QByteArray insert = "INSERT INTO files VALUES (";
    QByteArray view = "CREATE VIEW files_iso AS SELECT ";
    for (const RecordColumn &c : columns) {
        const QByteArray name = quoted(c.key);
        create += name + ' ' + sqlType(c.kind) + ", ";
        insert += "?, ";
        if (c.kind == RecordValue::Time) {
            // Whole seconds rounded down, so times before 1970 keep a
            // fraction from 0 up.
            const QByteArray ns = "((" + name + " % 1000000000) + 1000000000) % 1000000000";
            view += "CASE WHEN " + name + " IS NULL THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%S', (" + name + " - " + ns
                    + ") / 1000000000, 'unixepoch') || printf('.%09dZ', " + ns + ") END AS " + name + ", ";
        } else {
            view += name + ", ";
        }
    }
    // The two extra columns follow the keys, matching the two extra placeholders of the insert.
    create += "escaped INTEGER NOT NULL, file_bytes BLOB)";
    insert += "?, ?)";
    view += "escaped, file_bytes FROM files";
    exec(create.constData());
    exec(view.constData());
    exec("CREATE TABLE failures (file TEXT, property TEXT, reason TEXT)");
    exec("CREATE TABLE runs (started TEXT, finished TEXT, arguments TEXT, host TEXT, files INTEGER, "
         "failures INTEGER, escaped INTEGER NOT NULL)");
    m_insert = prepare(insert);
    m_failure = prepare("INSERT INTO failures VALUES (?, ?, ?)");
}

void SqliteRecords::record(const QList<RecordValue> &values)
{
    // One text or word list needing escaping escapes every text of the row, so the whole row is
    // read back one way.
    bool escaped = false;
    for (const RecordValue &v : values)
        if ((v.kind == RecordValue::Text && needsEscaping(v.text))
            || (v.kind == RecordValue::Words && needsEscaping(v.words.join(u' '))))
            escaped = true;
    auto bindText = [&](int at, const QString &text) {
        const QByteArray utf8 = (escaped ? escapedText(text) : text).toUtf8();
        sqlite3_bind_text(m_insert, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    int at = 1;
    for (qsizetype i = 0; i < m_columns.size(); ++i, ++at) {
        // values.value(i) gives a default, null value for a missing position, so a short record
        // leaves its last columns NULL.
        const RecordValue v = values.value(i);
        switch (v.kind) {
        case RecordValue::Null:
            break;
        case RecordValue::Text:
            bindText(at, v.text);
            break;
        case RecordValue::Words:
            bindText(at, v.words.join(u' '));
            break;
        case RecordValue::Integer:
        case RecordValue::Size:
        case RecordValue::Bool:
            sqlite3_bind_int64(m_insert, at, v.integer);
            break;
        case RecordValue::Time:
            sqlite3_bind_int64(m_insert, at, epochNanoseconds(v.time));
            break;
        }
    }
    sqlite3_bind_int(m_insert, at++, escaped ? 1 : 0);
    // The first value is taken as the path; its exact bytes are kept only for an escaped row, and
    // file_bytes stays NULL otherwise.
    if (escaped && !values.isEmpty() && values[0].kind == RecordValue::Text) {
        const QByteArray bytes = platform::encodeFileName(values[0].text);
        sqlite3_bind_blob(m_insert, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    step(m_insert);
}

void SqliteRecords::end()
{
    // The index names a column called file, so this throws when no key is file.
    exec("CREATE INDEX files_by_file ON files (file)");
}

void SqliteRecords::failure(const QString &path, const QString &property, const QString &reason)
{
    // Before begin() or after close() there is no statement, and the failure is dropped without a
    // word.
    if (!m_failure)
        return;
    const bool escaped = needsEscaping(path);
    const QByteArray p = (escaped ? escapedText(path) : path).toUtf8();
    const QByteArray q = property.toUtf8();
    const QByteArray r = reason.toUtf8();
    sqlite3_bind_text(m_failure, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    // An empty property is stored as NULL, not as an empty text.
    if (!property.isEmpty())
        sqlite3_bind_text(m_failure, 2, q.constData(), int(q.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_failure, 3, r.constData(), int(r.size()), SQLITE_TRANSIENT);
    step(m_failure);
}

void SqliteRecords::run(const Run &run)
{
    // The arguments are bytes as names are: when one of them, or the host
    // name, is not valid UTF-8, every text of the row is escaped, as in a
    // record, and its escaped column says so.
    bool escaped = needsEscaping(run.host);
    for (const QString &argument : run.arguments)
        escaped = escaped || needsEscaping(argument);
    auto text = [escaped](const QString &t) { return escaped ? escapedText(t) : t; };
    QJsonArray arguments;
    for (const QString &argument : run.arguments)
        arguments.append(text(argument));
    // The arguments are kept as one compact JSON array of texts, escaped alike when the row is.
    const QString argumentsJson = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    sqlite3_stmt *insert = prepare("INSERT INTO runs VALUES (?, ?, ?, ?, ?, ?, ?)");
    int at = 1;
    for (const QString &t : {text(run.started), text(run.finished), argumentsJson, text(run.host)}) {
        const QByteArray utf8 = t.toUtf8();
        sqlite3_bind_text(insert, at++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(insert, at++, run.files);
    sqlite3_bind_int64(insert, at++, run.failures);
    sqlite3_bind_int(insert, at++, escaped ? 1 : 0);
    const int stepped = sqlite3_step(insert);
    // The statement is finalized before the result is checked, so a failing step does not leave it
    // open.
    sqlite3_finalize(insert);
    if (stepped != SQLITE_DONE)
        fail();
}

void SqliteRecords::close()
{
    // Statements are finalized and nulled first: sqlite3_close refuses a handle with unfinalized
    // statements, and the destructor's second finalize then does nothing.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_failure);
    m_insert = m_failure = nullptr;
    exec("COMMIT");
    if (sqlite3_close(m_db) != SQLITE_OK)
        fail();
    // A null handle makes the destructor's sqlite3_close do nothing.
    m_db = nullptr;
}

} // namespace qf
