#!/usr/bin/env python3
"""Checks that only src/platform makes raw system calls of the file service.
Outside it, no file under src/ may call statx, open, read, opendir, getxattr,
ioctl, rename and their kin (as `name(`, `::name(` or `std::name(`; member
calls such as `file.open(` and qualified ones such as `QFile::open(` are
fine), nor include the system headers that declare them. Prints file:line."""

import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import lintlib  # noqa: E402

CALLS = """
    stat stat64 lstat lstat64 fstat fstat64 fstatat fstatat64 newfstatat statx
    statfs fstatfs statvfs fstatvfs
    open open64 openat openat2 creat close close_range dup dup2 dup3 fcntl
    read pread pread64 readv preadv preadv2 write pwrite pwrite64 writev pwritev lseek lseek64
    opendir fdopendir readdir readdir64 readdir_r closedir rewinddir seekdir telldir dirfd scandir scandirat
    getdents getdents64
    getxattr lgetxattr fgetxattr listxattr llistxattr flistxattr
    setxattr lsetxattr fsetxattr removexattr lremovexattr fremovexattr
    ioctl readlink readlinkat access faccessat faccessat2 euidaccess eaccess
    realpath canonicalize_file_name
    rename renameat renameat2 unlink unlinkat remove rmdir mkdir mkdirat
    link linkat symlink symlinkat mknod mknodat mkfifo mkfifoat
    mkstemp mkstemps mkostemp mkostemps mkdtemp tmpfile
    fsync fdatasync syncfs ftruncate truncate fallocate posix_fallocate posix_fadvise
    chmod fchmod fchmodat chown fchown lchown fchownat utimensat futimens utimes
    mmap munmap sendfile copy_file_range name_to_handle_at open_by_handle_at
    fopen fdopen freopen umask
""".split()

HEADERS = {
    "sys/stat.h", "fcntl.h", "unistd.h", "dirent.h", "sys/xattr.h", "attr/xattr.h", "sys/ioctl.h",
    "sys/statfs.h", "sys/statvfs.h", "sys/vfs.h", "sys/mman.h", "sys/sendfile.h", "sys/file.h",
    "sys/syscall.h", "sys/sysmacros.h", "ftw.h", "fts.h", "filesystem",
}

# A call: the name, not part of a longer name, followed by "(".
CALL = re.compile(r"(?<![\w$])(" + "|".join(sorted(CALLS, key=len, reverse=True)) + r")\s*\(")
IDENT_BEFORE = re.compile(r"([A-Za-z_]\w*)\s*$")
# Words after which a name in front of "(" is still a call, not a declaration.
EXPRESSION_WORDS = {"return", "if", "while", "for", "switch", "case", "else", "do", "throw",
                    "co_return", "co_await", "not", "and", "or", "sizeof", "decltype", "noexcept"}


def qualifier_of(before):
    """For code ending in "::", the class or namespace in front of it ("std",
    "QFile", "Foo<T>" as ">"), or None for the global "::"."""
    head = before[:-2].rstrip()
    if head.endswith(">"):
        return ">"
    word = IDENT_BEFORE.search(head)
    if word is None or word.group(1) in EXPRESSION_WORDS:
        return None
    if head[:word.start()].rstrip().endswith("::"):
        return "nested"  # a::b::name(: never the global one, nor std's
    return word.group(1)


def is_raw_call(code, start):
    """True when the name at `start` is a call of the global function: not a
    member (x.name, x->name), not qualified by a class or namespace other
    than std, and not the declarator of a function of the same name."""
    before = code[:start].rstrip()
    if before.endswith(".") or before.endswith("->"):
        return False
    if before.endswith("::"):
        qualifier = qualifier_of(before)
        if qualifier is None:
            return True  # ::name(
        return qualifier == "std"
    if before.endswith("~"):
        return False  # a destructor
    word = IDENT_BEFORE.search(before)
    if word is not None:
        # "bool open(" or "ssize_t read(": a declaration, unless the word is
        # a keyword that introduces an expression.
        return word.group(1) in EXPRESSION_WORDS
    stripped = before.rstrip("*& \t\n")
    if len(stripped) < len(before) and (before.endswith("*") or before.endswith("&")):
        # "Foo *open(" or "const Foo &read(" declares; "a & read(" would be rare.
        tail = IDENT_BEFORE.search(stripped)
        if (tail is not None and tail.group(1) not in EXPRESSION_WORDS) or stripped.endswith(">"):
            return False
    return True


def own_names(code):
    """Names this code declares or defines itself (Class::read(, bool open(...):
    an unqualified call of one of them inside the class means the class's own
    function, which hides the system call of the same name."""
    names = set()
    for m in CALL.finditer(code):
        before = code[:m.start()].rstrip()
        if before.endswith("::"):
            if qualifier_of(before) not in (None, "std"):
                names.add(m.group(1))
        elif not before.endswith(".") and not before.endswith("->") and not is_raw_call(code, m.start()):
            names.add(m.group(1))
    return names


def check(root):
    src = root / "src"
    hits = []
    for source in lintlib.sources(src):
        rel_parts = source.relative_to(src).parts
        if rel_parts[0] == "platform":
            continue
        rel = lintlib.relative(source, root)
        text = source.read_text(errors="replace")
        for line, kind, name in lintlib.includes(text):
            if kind == "<" and (name in HEADERS or name.startswith("linux/")):
                hits.append(f"{rel}:{line}: includes <{name}>: system file calls belong in src/platform")
        code = lintlib.blank_code(text)
        header = source.with_suffix(".h")
        own = own_names(code)
        if header != source and header.is_file():
            own |= own_names(lintlib.blank_code(header.read_text(errors="replace")))
        for m in CALL.finditer(code):
            if not is_raw_call(code, m.start()):
                continue
            if m.group(1) in own and not code[:m.start()].rstrip().endswith("::"):
                continue  # the file's own function of that name
            hits.append(f"{rel}:{lintlib.line_number(code, m.start())}: calls {m.group(1)}(): "
                        f"system file calls belong in src/platform")
    return hits


SELF_TEST_TREE = {
    "src/platform/FileService.cpp": "#include <sys/stat.h>\nint f() { return ::statx(0, p, 0, 0, &st); }\n",
    "src/filelist/Scan.cpp": (
        "#include <fcntl.h>\n"                          # 1 hit
        "#include <linux/msdos_fs.h>\n"                 # 2 hit
        "#include <filesystem>\n"                      # 3 hit
        "int a = ::open(path, O_RDONLY);\n"            # 4 hit
        "if (read(fd, buf, 4) < 0) {}\n"                # 5 hit
        "file.open(QIODevice::ReadOnly); p->close();\n"
        "QFile::rename(a, b);\n"
        "QFile::open(x); Foo<T>::close(); a::b::unlink(x);\n"
        "mkdir (QDir::tempPath()) + x;\n"              # 9 hit
        "// ::unlink(path) in a comment\n"
        'auto s = "stat(x) in a string";\n'
        "return std::rename(a, b);\n"                   # 12 hit
        "x = fstatat (dirfd, name, &st, 0);\n"          # 13 hit
        "void Scan::close() {}\n"
        "reopen(x); statistics(y); my_stat(z);\n"
        "  return readdir(d);\n"                        # 16 hit
    ),
    "src/gui/Form.h": (
        "#pragma once\n#include <unistd.h>\n"         # 2 hit
        "class Form { void close(); bool open(const QString &path); Foo *read(int); const Bar &stat(); };\n"
    ),
    "src/base/x/Deep.cpp": "void f()\n{\n    ioctl(fd, 1);\n}\n",
    # A class with its own read(): unqualified calls mean it; ::read( does not.
    "src/base/Store.h": "class Store { static QString read(const QString &key); };\n",
    "src/base/Store.cpp": (
        "QString Store::read(const QString &key) { return {}; }\n"
        "QString a() { return read(QStringLiteral(\"k\")); }\n"
        "int b() { return ::read(0, nullptr, 0); }\n"   # 3 hit
        "#define RAW_CLOSE(fd) ::close(fd)\n"           # 4 hit
    ),
}
SELF_TEST_EXPECTED = [
    ("src/filelist/Scan.cpp", 1, "<fcntl.h>"),
    ("src/filelist/Scan.cpp", 2, "<linux/msdos_fs.h>"),
    ("src/filelist/Scan.cpp", 3, "<filesystem>"),
    ("src/filelist/Scan.cpp", 4, "calls open()"),
    ("src/filelist/Scan.cpp", 5, "calls read()"),
    ("src/filelist/Scan.cpp", 9, "calls mkdir()"),
    ("src/filelist/Scan.cpp", 12, "calls rename()"),
    ("src/filelist/Scan.cpp", 13, "calls fstatat()"),
    ("src/filelist/Scan.cpp", 16, "calls readdir()"),
    ("src/gui/Form.h", 2, "<unistd.h>"),
    ("src/base/x/Deep.cpp", 3, "calls ioctl()"),
    ("src/base/Store.cpp", 3, "calls read()"),
    ("src/base/Store.cpp", 4, "calls close()"),
]


def main():
    args = lintlib.arguments(__doc__).parse_args()
    if not args.no_self_test:
        status = lintlib.run_self_test(check, SELF_TEST_TREE, SELF_TEST_EXPECTED)
        if status or args.self_test:
            return status
    return lintlib.report(check(args.root), "raw system file calls outside src/platform")


if __name__ == "__main__":
    sys.exit(main())
