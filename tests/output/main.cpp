#include "TestClipboardText.h"
#include "TestLocaleDates.h"
#include "TestSpreadsheetApp.h"
#include "TestTextReport.h"
#include "TestWorkbook.h"

#include <QCoreApplication>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

// The headless output tests, one class per writer. A first argument naming a
// class runs only that class; the remaining arguments go to Qt Test.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(std::make_unique<TestTextReport>());
    tests.push_back(std::make_unique<TestClipboardText>());
    tests.push_back(std::make_unique<TestLocaleDates>());
    tests.push_back(std::make_unique<TestWorkbook>());
    tests.push_back(std::make_unique<TestSpreadsheetApp>());

    const char *only = nullptr;
    std::vector<char *> args(argv, argv + argc);
    if (argc > 1) {
        for (const auto &t : tests) {
            if (std::strcmp(argv[1], t->metaObject()->className()) == 0) {
                only = argv[1];
                args.erase(args.begin() + 1);
                break;
            }
        }
    }
    int failed = 0;
    for (const auto &t : tests) {
        if (!only || std::strcmp(only, t->metaObject()->className()) == 0)
            failed += QTest::qExec(t.get(), int(args.size()), args.data());
    }
    return failed == 0 ? 0 : 1;
}
