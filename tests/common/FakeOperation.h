#pragma once

#include "base/Operation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Stands in for whoever watches a long operation: records what it is shown,
// in order, as "busy 1", "progress <value>", "status <text>", "message <text>",
// counts yields, and can run code at each yield (to change the world under
// the operation) or ask it to stop after some yields or once a condition holds.
class FakeOperation final : public qf::Operation
{
public:
    void setBusy(bool busy) override
    {
        events.append(QStringLiteral("busy ") + QString::number(int(busy)));
        busyStates.append(busy);
    }
    void setProgress(double value) override
    {
        events.append(QStringLiteral("progress ") + QString::number(value, 'g', 17));
        progress.append(value);
    }
    void setStatus(const QString &text) override
    {
        events.append(QStringLiteral("status ") + text);
        statuses.append(text);
    }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    bool stopRequested() const override
    {
        return (stopAfterYields >= 0 && yields >= stopAfterYields) || (stopWhen && stopWhen());
    }
    void message(const QString &text) override
    {
        events.append(QStringLiteral("message ") + text);
        messages.append(text);
    }

    QStringList events;
    QList<bool> busyStates;
    QList<double> progress;
    QStringList statuses;
    QStringList messages;
    int yields = 0;
    // Negative: never asks to stop.
    int stopAfterYields = -1;
    // Asks to stop once this says so (read whenever the operation asks).
    std::function<bool()> stopWhen;
    std::function<void()> onYield;
};
