#pragma once

#include <QProgressBar>

namespace qf {

// The progress bar whose text is the status line. The status is shown as
// given: QProgressBar would expand "%p", "%v" and "%m" in a file name.
class StatusProgressBar final : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

    void setStatus(const QString &status);
    const QString &status() const { return m_status; }
    QString text() const override { return m_status; }

private:
    QString m_status;
};

} // namespace qf
