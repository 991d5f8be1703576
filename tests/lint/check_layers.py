#!/usr/bin/env python3
"""Checks that the layer folders of src/ depend one way only:
    base < platform < filelist < extract < output < gui, cli < app
A file may include its own layer and the layers below it, never one above or
beside it, and the core layers (base to output) include no Qt Gui or Qt
Widgets header. Prints one line per offending include: file, line, include."""

import pathlib
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import lintlib  # noqa: E402

LAYERS = ["base", "platform", "filelist", "extract", "output", "gui", "cli", "app"]
RANK = {"base": 0, "platform": 1, "filelist": 2, "extract": 3, "output": 4, "gui": 5, "cli": 5, "app": 6}
CORE = {"base", "platform", "filelist", "extract", "output"}
GUI_MODULES = ["QtGui", "QtWidgets", "QtOpenGL", "QtOpenGLWidgets", "QtPrintSupport", "QtSvg", "QtSvgWidgets"]
DEFAULT_QT_INCLUDE = pathlib.Path("/usr/include/x86_64-linux-gnu/qt6")


def gui_headers(qt_include):
    """The modules and the names of every public Qt Gui and Widgets header
    (QWidget, qimage.h, ...) as the installed Qt lists them; names that Qt
    Core has too are left out."""
    modules = [m for m in GUI_MODULES if (qt_include / m).is_dir()]
    missing = [m for m in ("QtGui", "QtWidgets") if m not in modules]
    if missing:
        raise SystemExit(f"no {', '.join(missing)} headers in {qt_include}: pass --qt-include")
    names = set()
    for module in modules:
        names |= {p.name for p in (qt_include / module).iterdir() if p.is_file()}
    core = qt_include / "QtCore"
    if core.is_dir():
        names -= {p.name for p in core.iterdir() if p.is_file()}
    for required in ("QWidget", "QImage", "QGuiApplication", "qwidget.h"):
        if required not in names:
            raise SystemExit(f"the Qt header list from {qt_include} lacks {required}")
    return set(modules), names


def included_layer(source, kind, name, src):
    """The layer folder an include names, or None for anything else."""
    candidates = []
    if kind == '"':
        candidates.append((source.parent / name).resolve())
    parts = pathlib.PurePosixPath(name).parts
    if parts and parts[0] == "src":
        parts = parts[1:]
    if parts and parts[0] in RANK:
        return parts[0]
    for path in candidates:
        try:
            rel = path.relative_to(src.resolve())
        except ValueError:
            continue
        if len(rel.parts) > 1 and rel.parts[0] in RANK:
            return rel.parts[0]
    return None


def check(root, qt_include):
    modules, names = gui_headers(qt_include)
    src = root / "src"
    hits = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()) if src.is_dir() else []:
        if folder.name not in RANK:
            if lintlib.sources(folder):
                hits.append(f"{lintlib.relative(folder, root)}/: not a known layer folder "
                            f"(add it to the layer order in tests/lint/check_layers.py)")
            continue
        layer = folder.name
        for source in lintlib.sources(folder):
            rel = lintlib.relative(source, root)
            for line, kind, name in lintlib.includes(source.read_text(errors="replace")):
                target = included_layer(source, kind, name, src)
                if target is not None and target != layer and RANK[target] >= RANK[layer]:
                    hits.append(f"{rel}:{line}: includes {kind}{name}{'>' if kind == '<' else kind}: "
                                f"{layer} must not depend on {target}")
                    continue
                if layer in CORE:
                    first = pathlib.PurePosixPath(name).parts[0] if name else ""
                    if first in modules or (len(pathlib.PurePosixPath(name).parts) == 1 and name in names):
                        hits.append(f"{rel}:{line}: includes {kind}{name}{'>' if kind == '<' else kind}: "
                                    f"{layer} is a core layer and must not use Qt Gui or Widgets")
    return hits


def fake_qt(root):
    qt = root / "qt"
    for module, files in {
        "QtCore": ["QString", "qstring.h", "QObject", "QtCore", "qtconfigmacros.h"],
        "QtGui": ["QImage", "qimage.h", "QGuiApplication", "QColor", "QtGui", "qtconfigmacros.h"],
        "QtWidgets": ["QWidget", "qwidget.h", "QApplication", "QtWidgets"],
    }.items():
        (qt / module).mkdir(parents=True, exist_ok=True)
        for f in files:
            (qt / module / f).write_text("")
    return qt


SELF_TEST_TREE = {
    "src/base/Fine.h": '#pragma once\n#include <QString>\n#include "base/Other.h"\n#include <qtconfigmacros.h>\n',
    "src/base/Up.cpp": '#include "platform/X.h"\n// #include "gui/Commented.h"\n/* #include <QWidget>\n */\n#include <QImage>\n',
    "src/platform/Gui.cpp": '#include <QtGui/QColor>\n#include <QtWidgets>\n  #  include "base/Ok.h"\n#include "../gui/Rel.h"\n',
    "src/filelist/Sub/Deep.cpp": '#include "../../output/Up.h"\n#include "Same.h"\n#include <qwidget.h>\n',
    "src/output/Ok.cpp": '#include "extract/A.h"\n#include "filelist/B.h"\n#include <QObject>\n',
    "src/gui/Form.cpp": '#include <QWidget>\n#include "output/Ok.h"\n#include "app/Main.h"\n',
    "src/app/main.cpp": '#include "gui/Form.h"\n#include "cli/Batch.h"\n#include <QApplication>\n',
    "src/cli/main.cpp": '#include "output/Ok.h"\n#include "src/app/Thing.h"\n#include "gui/Form.h"\n',
    "src/gui/Batch.cpp": '#include "cli/Batch.h"\n',
    "src/stray/Thing.cpp": "int x;\n",
    "src/empty/README": "no sources here\n",
}
SELF_TEST_EXPECTED = [
    ("src/base/Up.cpp", 1, "base must not depend on platform"),
    ("src/base/Up.cpp", 5, "<QImage>"),
    ("src/platform/Gui.cpp", 1, "<QtGui/QColor>"),
    ("src/platform/Gui.cpp", 2, "<QtWidgets>"),
    ("src/platform/Gui.cpp", 4, "platform must not depend on gui"),
    ("src/filelist/Sub/Deep.cpp", 1, "filelist must not depend on output"),
    ("src/filelist/Sub/Deep.cpp", 3, "<qwidget.h>"),
    ("src/gui/Form.cpp", 3, "gui must not depend on app"),
    ("src/cli/main.cpp", 2, "cli must not depend on app"),
    ("src/cli/main.cpp", 3, "cli must not depend on gui"),
    ("src/gui/Batch.cpp", 1, "gui must not depend on cli"),
    ("src/stray/", None, "not a known layer folder"),
]


def main():
    parser = lintlib.arguments(__doc__)
    parser.add_argument("--qt-include", type=pathlib.Path, default=DEFAULT_QT_INCLUDE,
                        help="Qt's include folder, holding QtCore, QtGui and QtWidgets")
    args = parser.parse_args()
    if not args.no_self_test:
        status = lintlib.run_self_test(check, SELF_TEST_TREE, SELF_TEST_EXPECTED, qt_include=fake_qt)
        if status or args.self_test:
            return status
    return lintlib.report(check(args.root, args.qt_include), "includes break the layering")


if __name__ == "__main__":
    sys.exit(main())
