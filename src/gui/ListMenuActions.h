#pragma once

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QObject;

namespace qf {

class MessageBoxReporter;

// The actions of one list's context menu, in menu order. Each action's
// object name is "action" and its words ("actionCopyPath"); when triggered
// it runs as a handler of the list ("ListView2_CopyPath"), so a failure is
// reported under that name and the operation goes on.
class ListMenuActions
{
public:
    ListMenuActions(QObject &owner, MessageBoxReporter &reporter, const QString &listName);

    QAction *add(const QString &text, const char *name, std::function<void()> triggered);
    const std::vector<QAction *> &all() const { return m_actions; }

private:
    QObject &m_owner;
    MessageBoxReporter &m_reporter;
    QString m_listName;
    std::vector<QAction *> m_actions;
};

} // namespace qf
