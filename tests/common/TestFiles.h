#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Small file helpers the tests share. Each returns false (and the caller's
// QVERIFY fails) instead of leaving a half-made fixture behind silently.

// Creates or replaces the file at `path` with exactly `bytes`.
inline bool writeFile(const QString &path, const QByteArray &bytes = QByteArrayLiteral("x"))
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
