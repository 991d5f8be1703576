/*
 * Builds one list's context-menu actions: each is owned by the owner object and kept in menu
 * order, and when triggered it opens its own reporter operation and runs its handler under a
 * procedure name made from the list name and the action's name.
 */
#include "gui/ListMenuActions.h"

#include "gui/MessageBoxReporter.h"
#include "gui/WindowTags.h"

#include <QAction>

namespace qf {

ListMenuActions::ListMenuActions(QObject &owner, MessageBoxReporter &reporter, const QString &listName)
    : m_owner(owner), m_reporter(reporter), m_listName(listName)
{
}

QAction *ListMenuActions::add(const QString &text, const char *name, std::function<void()> triggered)
{
    auto *action = new QAction(text, &m_owner);
    action->setObjectName(QString::fromLatin1(name));
    // Drops the first six characters: "actionCopyPath" under list "ListView2" gives
    // "ListView2_CopyPath".
    const QString procedure = m_listName + u'_' + QString::fromLatin1(name).mid(6); // after "action"
    QObject::connect(action, &QAction::triggered, &m_owner, [this, procedure, triggered] {
        // Each trigger is one operation, so a ticked suppression lasts only for that run.
        MessageBoxReporter::Operation scope(m_reporter);
        runWithoutGuard(m_reporter, procedure, triggered);
    });
    m_actions.push_back(action);
    return action;
}

} // namespace qf
