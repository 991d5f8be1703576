#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace qf {

// The selected row of a single-selection list view, or -1.
inline int selectedRow(const QAbstractItemView &view)
{
    const QItemSelectionModel *selection = view.selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace qf
