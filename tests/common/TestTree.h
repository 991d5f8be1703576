#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A QTemporaryDir that builds small file trees for the file-list tests.
// Paths given are relative to the tree's root; raw byte names go through the
// system calls directly, so names that are not UTF-8 can be made.
class TestTree : public QTemporaryDir
{
public:
    // Removes the tree with raw system calls first: QDir cannot remove names
    // that are not UTF-8, nor paths beyond the system's length limit.
    ~TestTree();

    QString root() const { return path(); }
    QString at(const QString &relative) const { return path() + u'/' + relative; }
    QByteArray nativeAt(const QByteArray &relative) const { return path().toUtf8() + '/' + relative; }

    bool file(const QByteArray &relative, const QByteArray &content = "x");
    bool folder(const QByteArray &relative);
    bool symlink(const QByteArray &target, const QByteArray &relative);
    bool fifo(const QByteArray &relative);
    bool chmod(const QByteArray &relative, unsigned mode);
    // Stores a DOS attribute word the way a Samba server does. False when the
    // file system keeps no user attributes.
    bool setDosAttrib(const QByteArray &relative, const char *hexValue);

    // The names of a folder as the system lists them ("." and ".." left out),
    // decoded as file names (decodeFileName);
    // the order every scan result follows.
    QStringList listingOrder(const QByteArray &relative) const;
};

// Runs `work` in a child process and hands back the bytes it returned. With
// `asNobody`, the child first gives up root for user and group 65534, so
// permission bits apply; with `chrootTo`, it first makes that folder its root.
// Returns false when the child could not do so or failed.
bool runInChild(const std::function<QByteArray()> &work, QByteArray *result, bool asNobody,
                const QString &chrootTo = QString());

bool isRoot();

template<typename T>
QByteArray pack(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

template<typename T>
T unpack(const QByteArray &bytes)
{
    T value{};
    QDataStream in(bytes);
    in >> value;
    return value;
}
