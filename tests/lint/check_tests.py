#!/usr/bin/env python3
"""Checks the waits in the tests under tests/: no bare QTest::qWait (wait
for the condition with QTRY_VERIFY / QTRY_COMPARE or for the signal with
QSignalSpy::wait instead), and the result of qWaitForWindowExposed and
qWaitForWindowActive is always checked (QVERIFY(...), if (...)), since a
window that never appeared makes everything after it meaningless.
Prints file:line."""

import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import lintlib  # noqa: E402

BARE_WAIT = re.compile(r"(?<![\w.>])qWait\s*\(")
WINDOW_WAIT = re.compile(r"(?<![\w.>])(qWaitForWindowExposed|qWaitForWindowActive)\s*\(")
QUALIFIER = re.compile(r"(?:\b[A-Za-z_]\w*\s*)?::\s*$")


def result_discarded(code, start):
    """True when the call at `start` is a statement of its own: what stands
    before it (after any QTest:: qualifier) ends the previous statement, opens
    a block, or is a cast to void, a control header or else/do."""
    before = code[:start]
    q = QUALIFIER.search(before)
    if q is not None:
        before = before[:q.start()]
    before = before.rstrip()
    if not before or before[-1] in ";{}:)":
        return True  # ...; qWait... / { qWait... / (void)qWait... / if (x) qWait...
    return re.search(r"\b(else|do)$", before) is not None


def check(root):
    hits = []
    for source in lintlib.sources(root / "tests"):
        rel = lintlib.relative(source, root)
        code = lintlib.blank_code(source.read_text(errors="replace"))
        for m in BARE_WAIT.finditer(code):
            hits.append(f"{rel}:{lintlib.line_number(code, m.start())}: bare qWait(): "
                        f"wait for the condition (QTRY_VERIFY, QTRY_COMPARE) or the signal (QSignalSpy::wait)")
        for m in WINDOW_WAIT.finditer(code):
            if result_discarded(code, m.start()):
                hits.append(f"{rel}:{lintlib.line_number(code, m.start())}: {m.group(1)}() result not checked: "
                            f"wrap it in QVERIFY")
    return hits


SELF_TEST_TREE = {
    "tests/app/tst_window.cpp": (
        "void T::shows()\n"
        "{\n"
        "    QTest::qWait(100);\n"                                   # 3 hit
        "    QTRY_VERIFY(w.isVisible());\n"
        "    QVERIFY(spy.wait());\n"
        "    QVERIFY(QTest::qWaitForWindowExposed(&w));\n"
        "    QTest::qWaitForWindowExposed(&w);\n"                    # 7 hit
        "    if (!QTest::qWaitForWindowExposed(&w))\n"
        "        QSKIP(\"no window\");\n"
        "    (void)QTest::qWaitForWindowActive(&w);\n"               # 10 hit
        "    // QTest::qWait(10) in a comment\n"
        "    const bool shown = QTest::qWaitForWindowExposed(&w);\n"
        "    QVERIFY2(QTest::qWaitForWindowActive(&w, 5000), \"qWait(1) in a message\");\n"
        "    qWait (5); QTest::qWaitFor([&] { return done; });\n"     # 14 hit
        "    if (x) qWaitForWindowExposed(&w);\n"                   # 15 hit
        "}\n"
    ),
    "tests/common/Fixture.h": "#pragma once\ninline void settle() { QTest::qWait(1); }\n",  # 2 hit
    "tests/lint/notes.txt": "QTest::qWait(1) in a file that is not C++\n",
}
SELF_TEST_EXPECTED = [
    ("tests/app/tst_window.cpp", 3, "bare qWait()"),
    ("tests/app/tst_window.cpp", 7, "qWaitForWindowExposed() result not checked"),
    ("tests/app/tst_window.cpp", 10, "qWaitForWindowActive() result not checked"),
    ("tests/app/tst_window.cpp", 14, "bare qWait()"),
    ("tests/app/tst_window.cpp", 15, "qWaitForWindowExposed() result not checked"),
    ("tests/common/Fixture.h", 2, "bare qWait()"),
]


def main():
    args = lintlib.arguments(__doc__).parse_args()
    if not args.no_self_test:
        status = lintlib.run_self_test(check, SELF_TEST_TREE, SELF_TEST_EXPECTED)
        if status or args.self_test:
            return status
    return lintlib.report(check(args.root), "unchecked or bare waits in the tests")


if __name__ == "__main__":
    sys.exit(main())
