/*
 * A progress display for writer tests that records every call as text, so a test can compare the
 * whole order of values and statuses.
 */
#pragma once

#include "output/ProgressDisplay.h"

#include <QString>
#include <QStringList>

#include <functional>

// Records what a writer shows, as "value <number>" and "text <status>".
class FakeProgress final : public qf::ProgressDisplay
{
public:
    void setValue(double value) override
    {
        // 17 significant digits make different doubles print differently.
        events.append(QStringLiteral("value ") + QString::number(value, 'g', 17));
    }
    void setText(const QString &text) override { events.append(QStringLiteral("text ") + text); }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }

    QStringList events;
    int yields = 0;
    // Run on each yield, so a test can change a table while a writer is mid-way through it.
    std::function<void()> onYield;
};
