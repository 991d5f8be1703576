#pragma once

// Header only: the common test library links Qt Core alone, and this fixture
// needs the window. The window tests build it in.

#include "PrivateSettings.h"

#include "gui/Form1.h"
#include "gui/MessageBoxReporter.h"
#include "gui/MessageBoxes.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// The main window under test. Each fixture brings a private settings store
// and an empty program folder (no Samples, HAND-M.CUR or skin until a test
// puts them there). Every message box a window made here shows is recorded
// with the window's pointer state at that moment, and answered by `answer`
// (no button at all while it is unset).
class FormFixture
{
public:
    FormFixture()
    {
        if (isValid())
            usePrivateSettings(settings.path());
    }

    bool isValid() const { return settings.isValid() && program.isValid(); }

    // A window over the program folder, its start-up sequence run unless
    // `load` is false.
    std::unique_ptr<qf::Form1> makeForm(bool load = true)
    {
        auto form = std::make_unique<qf::Form1>();
        form->setProgramFolder(program.path());
        qf::Form1 *window = form.get();
        form->setMessageFunction([this, window](const qf::MessageRequest &request) {
            messages.append(request);
            pointerAtMessage.append(window->pointer().state());
            return answer ? answer(request) : qf::MessageAnswer{};
        });
        if (load)
            form->Form_Load();
        return form;
    }

    void clearMessages()
    {
        messages.clear();
        pointerAtMessage.clear();
    }

    // The statement numbers of the error reports shown under `tag`, in order.
    QList<int> reportLines(const QString &tag) const
    {
        QList<int> lines;
        const QRegularExpression at(QRegularExpression::escape(tag) + QStringLiteral("at line (\\d+)\\r\\r"));
        for (const qf::MessageRequest &r : messages) {
            if (r.title != qf::MessageBoxReporter::Title)
                continue;
            const auto match = at.match(r.text);
            if (match.hasMatch())
                lines.append(match.captured(1).toInt());
        }
        return lines;
    }

    // The texts of the boxes with this title, in order.
    QStringList messageTexts(const QString &title) const
    {
        QStringList texts;
        for (const qf::MessageRequest &r : messages)
            if (r.title == title)
                texts.append(r.text);
        return texts;
    }

    QTemporaryDir settings;
    QTemporaryDir program;
    QList<qf::MessageRequest> messages;
    QList<int> pointerAtMessage;
    std::function<qf::MessageAnswer(const qf::MessageRequest &)> answer;
};

// The window's control of that name; a test cannot go on without it.
template<typename T>
T *control(QWidget *form, const QString &name)
{
    T *w = form->findChild<T *>(name);
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

// Shows the window and waits until the platform has put it on screen. A test
// that needs it there (rows to hit, geometry) is skipped, with the reason,
// when that never happens.
#define QF_SHOW_OR_SKIP(window)                                                                       \
    do {                                                                                              \
        (window)->show();                                                                             \
        if (!QTest::qWaitForWindowExposed(window))                                                    \
            QSKIP("the platform never exposed the window, so there is nothing on screen to work on"); \
    } while (false)
