"""Shared pieces of the source lints: finding the C++ files of a tree,
blanking comments and string literals, reporting hits, and the self-test
harness that runs a check over a small planted tree."""

import argparse
import pathlib
import re
import sys
import tempfile

CXX_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx"}
REPO = pathlib.Path(__file__).resolve().parents[2]


def sources(folder):
    """Every C++ source or header below `folder`, sorted."""
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.suffix in CXX_SUFFIXES and p.is_file())


_RAW_STRING = re.compile(r'R"([^()\\ ]{0,16})\(')


def _raw_prefix_ok(text, i):
    """True when the R at `i` starts a raw string: R"(, u8R"(, uR"(, UR"(, LR"(."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] == "_"):
        start -= 1
    return text[start:i] in ("", "u8", "u", "U", "L")


def blank_code(text, keep_strings=False):
    """The text with comments (and, unless keep_strings, the contents of string
    and character literals) replaced by blanks. Newlines stay, so offsets and
    line numbers still match the original."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            # A backslash at the end continues a line comment.
            while end < n and end > 0 and text[end - 1] == "\\":
                nxt = text.find("\n", end + 1)
                end = n if nxt < 0 else nxt
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == "R" and _RAW_STRING.match(text, i) and _raw_prefix_ok(text, i):
            m = _RAW_STRING.match(text, i)
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end + len(close)
            if not keep_strings:
                blank(m.end(), end - len(close))
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if not keep_strings:
                blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def line_number(text, offset):
    return text.count("\n", 0, offset) + 1


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)


def includes(text):
    """(line, delimiter, name) of every #include outside comments."""
    code = blank_code(text, keep_strings=True)
    return [(line_number(code, m.start()), m.group(1), m.group(2).strip()) for m in INCLUDE.finditer(code)]


def relative(path, root):
    try:
        return str(path.relative_to(root))
    except ValueError:
        return str(path)


def report(hits, what):
    """Prints the hits and returns the exit status of the check."""
    for hit in hits:
        print(hit)
    if hits:
        print(f"{len(hits)} {what}", file=sys.stderr)
        return 1
    return 0


def run_self_test(check, tree, expected, **kwargs):
    """Plants `tree` (relative path -> text) in a scratch folder, runs
    check(root, **kwargs) and compares its hits with `expected`, a list of
    (file, line, fragment) that must each match exactly one hit. Every hit
    must be expected, so the check can neither miss a fault nor invent one."""
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        for name, text in tree.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        hits = check(root, **{k: (v(root) if callable(v) else v) for k, v in kwargs.items()})
    problems = []
    unmatched = list(hits)
    for name, line, fragment in expected:
        prefix = f"{name}:{line}:" if line is not None else name
        found = [h for h in unmatched if h.startswith(prefix) and fragment in h]
        if len(found) != 1:
            problems.append(f"expected one hit {prefix} ...{fragment}..., found {len(found)}")
        else:
            unmatched.remove(found[0])
    problems += [f"unexpected hit: {h}" for h in unmatched]
    for p in problems:
        print(f"self-test: {p}", file=sys.stderr)
    if not problems:
        print(f"self-test passed: {len(expected)} planted faults found, no false hits")
    return 1 if problems else 0


def arguments(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--root", type=pathlib.Path, default=REPO,
                        help="the source tree to check (default: this repository)")
    parser.add_argument("--self-test", action="store_true",
                        help="only check the check, on a small planted tree")
    parser.add_argument("--no-self-test", action="store_true",
                        help="check the tree without running the self-test first")
    return parser
