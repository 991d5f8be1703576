#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFile;

namespace qf {

// The records of an earlier output as RecordCompare looks them up: by
// "file" as the program holds it (unescaped), each value as its written text.
class PreviousRecords
{
public:
    virtual ~PreviousRecords() = default;

    // The keys of the records, in the order holds() takes them.
    const QStringList &keys() const { return m_keys; }
    // Whether values are as SQLite keeps them (times in nanoseconds, booleans
    // as 0 and 1) rather than as the text formats write them.
    bool fromSqlite() const { return m_fromSqlite; }
    virtual qsizetype count() const = 0;

    // Finds the record of `file` and marks it seen; false when there is none.
    // When several records have the file, the last one is found and the
    // others stay unseen. Throws qf::Failure when the output cannot be read.
    virtual bool find(const QString &file) = 0;
    // Whether the value of keys()[at] in the record found last is `text`.
    virtual bool holds(qsizetype at, const QString &text) const = 0;
    // Hands the file of each record never found to `take`, in the order of
    // the output. Throws qf::Failure when the output cannot be read.
    virtual void forEachUnseen(const std::function<void(const QString &)> &take) = 0;

protected:
    QStringList m_keys;
    bool m_fromSqlite = false;
};

// Every record read first into a hash table of the files, with a hash of each
// value: about 250 B a record with two properties, more with more.
class HashedRecords final : public PreviousRecords
{
public:
    HashedRecords(QStringList keys, bool fromSqlite);
    // Adds a record: its file (unescaped) and its values in keys() order.
    void add(QString file, const QStringList &values);

    qsizetype count() const override { return qsizetype(m_records.size()); }
    bool find(const QString &file) override;
    bool holds(qsizetype at, const QString &text) const override;
    void forEachUnseen(const std::function<void(const QString &)> &take) override;

private:
    struct Record
    {
        QString file;
        bool seen = false;
    };
    std::vector<Record> m_records;
    std::vector<size_t> m_hashes; // keys().size() per record
    QHash<QString, qsizetype> m_index;
    qsizetype m_found = -1;
};

// A CSV, TSV, JSON or JSON Lines output, open for reading: streamed from the
// file when its records are in ascending order of "file", else hashed.
// Throws qf::Failure naming what is wrong.
std::unique_ptr<PreviousRecords> readTextRecords(std::unique_ptr<QFile> file);
// An SQLite output: looked up in the database through its index on "file",
// else hashed. Throws qf::Failure with SQLite's own text.
std::unique_ptr<PreviousRecords> openSqliteRecords(const QString &path);

// The inverse of escapedText().
QString unescapedRecordText(QStringView text);

} // namespace qf
