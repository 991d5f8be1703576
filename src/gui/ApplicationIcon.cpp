/*
 * Builds the application icon from two built-in PNG resources, one for each size.
 */
#include "gui/ApplicationIcon.h"

namespace qf {

QIcon applicationIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/quillfacet/quillfacet-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/quillfacet/quillfacet.png"), QSize(256, 256));
    return icon;
}

} // namespace qf
