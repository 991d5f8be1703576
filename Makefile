# make run   - install what is missing, build, start Quillfacet
# make test  - install what is missing, build, run every test
# make check - the tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#              the tests that run threads under ThreadSanitizer, then every
#              fuzz target for $(FUZZ_SECONDS) s (clang)
# make bench - build and run the benchmarks
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)

# Warnings fail the build in CI, or when QUILLFACET_WERROR is set.
WERROR := -DQUILLFACET_WERROR=$(if $(or $(CI),$(QUILLFACET_WERROR)),ON,OFF)

# The trees these targets build carry line tables only: enough for
# backtraces, sanitizer reports and profiles to name file and line, at a
# fraction of the object size and link time of full debugging information.
# DEBUG_INFO=-g gives a debugger's view.
DEBUG_INFO ?= -g1
DEBUG_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" \
	-DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_INFO)"
# The fuzz targets are built at -O1: the instrumented libraries compile
# faster than at -O2, which make check pays for on every run.
FUZZ_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 $(DEBUG_INFO) -DNDEBUG" \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 $(DEBUG_INFO) -DNDEBUG"

# The sanitizer and fuzz trees are built as unity builds, eight sources to a unit:
# make check builds them from scratch every time, and the headers each source
# parses are most of its cost. So is make test's tree in CI, which builds it
# from scratch too. Elsewhere it keeps one unit per source, so that a source
# that does not include what it uses still fails in every developer's build.
UNITY := -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
MAIN_UNITY := $(if $(CI),$(UNITY),-DCMAKE_UNITY_BUILD=OFF)

# Sanitizer settings for make check. AddressSanitizer and LeakSanitizer
# reports go to files; UndefinedBehaviorSanitizer (which GCC cannot send to a
# file) aborts the program and is looked for in the tests' output. So a report
# in a program that a test starts (the batch command, the window) fails the
# check even when that test does not look at how the program ended.
SANITIZER_LOGS = $(ASAN_BUILD)/sanitizer-logs
ASAN_CHECK_OPTIONS = detect_leaks=1:check_initialization_order=1:strict_init_order=1:log_path=$(abspath $(SANITIZER_LOGS))/asan
LSAN_CHECK_OPTIONS = suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
UBSAN_CHECK_OPTIONS = print_stacktrace=1:halt_on_error=1:abort_on_error=1
SANITIZER_REPORT = runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|SUMMARY: [A-Za-z]*Sanitizer

# ThreadSanitizer runs the tests that run threads of their own: the
# extraction, the batch command's parts (the list splitter among them) and the
# command itself. Only they are built in its tree. Reports go
# to files, so that one in the command a test starts fails the check too.
# A test that races a thread of its own against the command forks (QProcess)
# while that thread runs; ThreadSanitizer would end the child before it
# starts the command (die_after_fork), which runs no code of ours before exec.
# The folder scan's own tests run scans in forked children (as nobody, in a
# chroot) after the read-ahead's threads have run, which ThreadSanitizer's
# runtime cannot follow; the walk's threads are checked through the command,
# whose scan tests run it with 1, 3 and 16 workers.
TSAN_TESTS ?= test_extract test_batchparts test_cli test_textreport
TSAN_LOGS = $(TSAN_BUILD)/sanitizer-logs
TSAN_CHECK_OPTIONS = suppressions=$(CURDIR)/scripts/tsan.supp:print_suppressions=0:die_after_fork=0:log_path=$(abspath $(TSAN_LOGS))/tsan

.PHONY: all deps test-deps check-deps bench-deps configure build run test bench clean \
        check asan-configure asan-build asan-test tsan-configure tsan-build tsan-test \
        fuzz-configure fuzz-build fuzz-run

all: build

deps:
	@scripts/install-deps.sh

test-deps:
	@scripts/install-deps.sh --test

check-deps:
	@scripts/install-deps.sh --check

bench-deps: deps
	@scripts/install-deps.sh --bench

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(DEBUG_FLAGS) $(MAIN_UNITY) $(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: deps build
	@scripts/run.sh $(BUILD)/src/app/quillfacet $(ARGS)

test: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check: check-deps asan-test tsan-test fuzz-run

# Scripts that run no program of ours gain nothing under the sanitizers, and
# make test has run them: the source lints, the shell completion and the
# validators of the desktop entry and the AppStream file. Nor does reading a
# written workbook back with LibreOffice, which the tests then skip.
ASAN_SKIPPED = ^(test_completion|test_desktop_entry|test_metainfo)$$

asan-configure:
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLFACET_SANITIZE=ON $(DEBUG_FLAGS) $(UNITY) $(WERROR) >/dev/null

asan-build: asan-configure
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-test: check-deps asan-build
	@rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS) && chmod 1777 $(SANITIZER_LOGS)
	@cd $(ASAN_BUILD) && QUILLFACET_TEST_NO_OFFICE=1 \
	ASAN_OPTIONS=$(ASAN_CHECK_OPTIONS) LSAN_OPTIONS=$(LSAN_CHECK_OPTIONS) UBSAN_OPTIONS=$(UBSAN_CHECK_OPTIONS) \
		ctest --output-on-failure -j $(JOBS) -LE lint -E '$(ASAN_SKIPPED)'; status=$$?; \
	cd $(CURDIR); failed=0; \
	for log in $(SANITIZER_LOGS)/*; do \
		[ -e "$$log" ] || continue; echo "== $$log"; cat "$$log"; failed=1; \
	done; \
	if grep -Eq '$(SANITIZER_REPORT)' $(ASAN_BUILD)/Testing/Temporary/LastTest.log; then \
		grep -E -B2 -A20 '$(SANITIZER_REPORT)' $(ASAN_BUILD)/Testing/Temporary/LastTest.log; failed=1; \
	fi; \
	if [ $$failed -ne 0 ]; then echo "make check: sanitizer reports above" >&2; exit 1; fi; \
	exit $$status

tsan-configure:
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DQUILLFACET_SANITIZE=thread $(DEBUG_FLAGS) \
		-DQUILLFACET_LINT=OFF $(UNITY) $(WERROR) >/dev/null

tsan-build: tsan-configure
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)

tsan-test: check-deps tsan-build
	@rm -rf $(TSAN_LOGS) && mkdir -p $(TSAN_LOGS) && chmod 1777 $(TSAN_LOGS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=$(TSAN_CHECK_OPTIONS) \
		ctest --output-on-failure -j $(JOBS) -R '^($(subst $(eval) ,|,$(strip $(TSAN_TESTS))))$$'; status=$$?; \
	cd $(CURDIR); failed=0; \
	for log in $(TSAN_LOGS)/*; do \
		[ -e "$$log" ] || continue; echo "== $$log"; cat "$$log"; failed=1; \
	done; \
	if [ $$failed -ne 0 ]; then echo "make check: ThreadSanitizer reports above" >&2; exit 1; fi; \
	exit $$status

fuzz-configure:
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFACET_FUZZ=ON $(FUZZ_FLAGS) \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(UNITY) $(WERROR) >/dev/null

fuzz-build: check-deps fuzz-configure
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quillfacet_fuzzers

fuzz-run: fuzz-build
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

bench: bench-deps build
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
