#pragma once

#include "extract/ResultsTable.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <optional>

// A small results table written out in a test row: headers, then rows whose
// cells are given as a list and whose check mark is given apart. A header of
// the property catalogue heads that property's column, as in a run.
struct TableFixture
{
    QStringList headers;
    QList<QStringList> rows;
    QList<bool> ticked; // missing entries count as ticked

    void fill(qf::ResultsTable &table) const
    {
        for (const QString &h : headers)
            table.addColumn(h, 1440, propertyOf(h));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QStringList &cells = rows.at(r);
            table.appendRow(cells.constData(), int(cells.size()), r < ticked.size() ? ticked.at(r) : true);
        }
    }

    static std::optional<qf::Property> propertyOf(const QString &header)
    {
        for (int p = 0; p < qf::PropertyCount; ++p)
            if (header == qf::propertyInfo(qf::Property(p)).headerText())
                return qf::Property(p);
        return std::nullopt;
    }
};
Q_DECLARE_METATYPE(TableFixture)

// The worked example: widths 13 (set by the unticked second row) and 6. The
// paths are plain texts here; their backslashes mean nothing to the writers.
inline TableFixture workedExample()
{
    return {{QStringLiteral("Filename"), QStringLiteral("Name")},
            {{QStringLiteral("C:\\x.txt"), QStringLiteral("x.txt")},
             {QStringLiteral("C:\\long\\y.txt"), QStringLiteral("y.txt")},
             {QStringLiteral("C:\\zz.txt"), QStringLiteral("zz.txt")}},
            {true, false, true}};
}
