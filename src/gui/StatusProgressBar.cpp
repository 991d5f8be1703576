#include "gui/StatusProgressBar.h"

namespace qf {

void StatusProgressBar::setStatus(const QString &status)
{
    m_status = status;
    // The format stays in step for accessibility and for readers of format();
    // doubling "%" keeps it from being read as a placeholder there too.
    QString format = status;
    setFormat(format.replace(u'%', QLatin1String("%%")));
    update();
}

} // namespace qf
