#!/usr/bin/env python3
"""Completes file names with the command's bash completion in a real,
interactive bash on a terminal, as a user presses Tab, and checks what lands
on the command line: one whole name, quoted as bash quotes it, whatever
blanks, quotes or special characters it holds.

Usage: completion_test.py COMPLETION_SCRIPT"""

import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

# (what is typed before Tab, what the line must then hold)
CASES = [
    ("quillfacet-cli my", "quillfacet-cli my\\ file.txt "),
    ("quillfacet-cli 'two", "quillfacet-cli 'two  blanks' "),
    ("quillfacet-cli --output=my", "quillfacet-cli --output=my\\ file.txt "),
    ("quillfacet-cli --list it", "quillfacet-cli --list it\\'s\\ \\(1\\).txt "),
    ("quillfacet-cli sub/st", "quillfacet-cli sub/star\\*name "),
]
NAMES = ["my file.txt", "two  blanks", "it's (1).txt", "other", "sub/star*name"]
MARK = "READY-FOR-TAB"


def read_until(fd, wanted, seconds):
    """Reads the terminal until `wanted` appears; gives what was read."""
    seen = b""
    end = time.monotonic() + seconds
    while wanted.encode() not in seen:
        left = end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return seen.decode(errors="replace")


def complete(script, folder, typed):
    """The command line after `typed` and a Tab in a fresh interactive bash."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "HOME": folder,
               "INPUTRC": "/dev/null", "PS1": "$ "}
        os.execve(shutil.which("bash"), ["bash", "--norc", "--noprofile", "-i"], env)
    try:
        os.write(fd, f"bind 'set enable-bracketed-paste off' 2>/dev/null; source '{script}'; echo {MARK[:5]}''{MARK[5:]}\n".encode())
        # The prompt after the marker: readline is then reading the line.
        seen = read_until(fd, MARK, 20)
        if "$ " not in seen.partition(MARK)[2]:
            read_until(fd, "$ ", 20)
        os.write(fd, typed.encode() + b"\t")
        # The line is redrawn with the completion; Ctrl+E, then a marker
        # echoed by a comment, ends the screen's part of it.
        os.write(fd, b"\x05#END\n")
        screen = read_until(fd, "#END", 20)
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    # Only the last redraw of the line counts.
    line = screen.split("#END")[0]
    line = line.replace("\r", "\n").split("\n")[-1]
    # Bell and backspaces a dumb terminal may show.
    line = line.replace("\x07", "")
    while "\b" in line:
        i = line.index("\b")
        line = line[: max(0, i - 1)] + line[i + 1:]
    if line.startswith("$ "):
        line = line[2:]
    return line


def main():
    script = os.path.abspath(sys.argv[1])
    if shutil.which("bash") is None:
        print("bash is not installed")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "sub"))
        for name in NAMES:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        for typed, wanted in CASES:
            got = complete(script, folder, typed)
            ok = got == wanted
            failures += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {typed!r} + Tab -> {got!r}" + ("" if ok else f", wanted {wanted!r}"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
