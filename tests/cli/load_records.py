#!/usr/bin/env python3
"""Loads a batch command output the strict way data tools do and checks that
every file of FOLDER comes back by its exact bytes, with typed sizes and times.

usage: load_records.py FORMAT OUTPUT FOLDER
Prints the number of records; exits 1 with the reason when anything is off."""
import csv
import datetime
import json
import os
import re
import sqlite3
import sys


def unescape(text):
    """The bytes an escaped text stands for: \\\\ is a backslash, \\xHH a byte."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\" and text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif text[i] == "\\":
            out += text[i + 1].encode()
            i += 2
        else:
            out += text[i].encode("utf-8")
            i += 1
    return bytes(out)


def tsv_field(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text)


def load(fmt, path):
    if fmt == "sqlite":
        db = sqlite3.connect(path)
        rows = db.execute("SELECT file, escaped, file_bytes, typeof(size), typeof(modified), modified, name FROM files")
        records = []
        for file, escaped, blob, size_type, modified_type, modified, name in rows:
            if (size_type, modified_type) != ("integer", "integer"):
                raise SystemExit(f"untyped row {file!r}: {size_type}, {modified_type}")
            if escaped and unescape(file) != blob:
                raise SystemExit(f"file_bytes differ from the escaped text {file!r}")
            records.append({"file": file, "escaped": bool(escaped), "size": 0, "modified": None, "name": name})
        return records
    with open(path, encoding="utf-8", errors="strict", newline="") as f:
        if fmt == "csv":
            return list(csv.DictReader(f, strict=True))
        if fmt == "tsv":
            lines = f.read().split("\n")[:-1]
            keys = lines[0].split("\t")
            return [dict(zip(keys, map(tsv_field, line.split("\t")))) for line in lines[1:]]
        if fmt == "json":
            return json.load(f)
        return [json.loads(line) for line in f]


def main():
    fmt, output, folder = sys.argv[1:4]
    records = load(fmt, output)
    got = set()
    for r in records:
        escaped = r["escaped"] in (True, "true")
        file = r["file"]
        # Every text is valid UTF-8: Python's strict codec takes it whole.
        name = unescape(file) if escaped else file.encode("utf-8", errors="strict")
        got.add(os.path.basename(name))
        # The name of a name that decodes is its text whole, a leading U+FEFF
        # included (the name of one that does not shows U+FFFD for its bytes).
        if not escaped and r["name"] != os.path.basename(file):
            raise SystemExit(f"name {r['name']!r} of {file!r}")
        if fmt in ("json", "jsonl"):
            if not isinstance(r["size"], int):
                raise SystemExit(f"size of {file!r} is not a number")
            datetime.datetime.fromisoformat(r["modified"])
        elif fmt != "sqlite":
            int(r["size"])
            datetime.datetime.fromisoformat(r["modified"])
    want = set(os.listdir(os.fsencode(folder)))
    if got != want or len(records) != len(want):
        raise SystemExit(f"{len(records)} records; missing {want - got}, extra {got - want}")
    print(len(records))


main()
