#pragma once

#include <QString>
#include <exception>

namespace qf {

// Failure codes the program tests itself; everything else keeps the OS wording.
namespace FailureCode {
inline constexpr int Overflow = 6;
inline constexpr int BadFileName = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int InputPastEndOfFile = 62;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidPropertyValue = 380;
} // namespace FailureCode

// What a failing statement raises: a numeric code and a description in the
// platform's own words. Guards catch it and turn it into an error report.
class Failure : public std::exception
{
public:
    Failure(int code, QString description);

    // Maps an errno value onto the failure codes above, with strerror's text.
    // `isFolder` says whether the path was expected to be a folder, which
    // decides between "path not found" (76) and "file not found" (53).
    static Failure fromErrno(int err, bool isFolder = false);

    int code() const noexcept { return m_code; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_code;
    QString m_description;
    QByteArray m_utf8;
};

} // namespace qf
