#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says;
# lists the files that are not and fails. Exits 77 (skipped) when clang-format
# is not installed. A self-test on a small planted tree runs first.
# Usage: check_format.sh [--root DIR] [--self-test] [--no-self-test]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
self_test=run
while [[ $# -gt 0 ]]; do
    case "$1" in
        --root) root=$(cd "$2" && pwd); shift 2 ;;
        --self-test) self_test=only; shift ;;
        --no-self-test) self_test=skip; shift ;;
        *) echo "usage: check_format.sh [--root DIR] [--self-test] [--no-self-test]" >&2; exit 2 ;;
    esac
done

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
    echo "SKIP: $formatter is not installed"
    exit 77
fi

# Prints the C++ files under ROOT that clang-format would change. The files
# go to clang-format in batches on every core; each one it would change is
# named in its "code should be clang-formatted" warnings.
unformatted() {
    local tree=$1 folder
    for folder in src tests bench fuzz data; do
        [[ -d $tree/$folder ]] || continue
        find "$tree/$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0
    done | xargs -0 -r -n 16 -P "$(nproc)" "$formatter" --style=file --dry-run 2>&1 \
        | sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(error\|warning\): code should be clang-formatted.*$/\1/p' \
        | sort -u | sed "s|^$tree/||"
}

if [[ $self_test != skip ]]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cp "$here/../../.clang-format" "$scratch/.clang-format"
    mkdir -p "$scratch/src/base" "$scratch/tests/base" "$scratch/docs"
    printf 'namespace qf {\n\nclass Tidy\n{\npublic:\n    int value() const { return m_value; }\n\nprivate:\n    int m_value = 0;\n};\n\n} // namespace qf\n' \
        >"$scratch/src/base/Tidy.h"
    printf 'int  messy( int *p ) { if(p) return *p; return 0; }\n' >"$scratch/src/base/Messy.cpp"
    printf 'void f()\n{\n\tint x = 1;\n}\n' >"$scratch/tests/base/Tabs.cpp"
    printf 'int  not_cpp( ) ;\n' >"$scratch/docs/notes.txt"
    found=$(unformatted "$scratch" | tr '\n' ' ')
    expected="src/base/Messy.cpp tests/base/Tabs.cpp "
    if [[ $found != "$expected" ]]; then
        echo "self-test: expected [$expected], found [$found]" >&2
        exit 1
    fi
    echo "self-test passed: the planted unformatted files are found, the tidy one is not"
    [[ $self_test == only ]] && exit 0
fi

files=$(unformatted "$root")
if [[ -n $files ]]; then
    echo "$files"
    echo "$(echo "$files" | wc -l) files are not formatted ($("$formatter" --version)); run clang-format -i on them" >&2
    exit 1
fi
echo "every C++ file is formatted"
