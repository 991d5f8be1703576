# make run   - install what is missing, build, start Quillfacet
# make test  - install what is missing, build, run every test
# make check - the tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#              then every fuzz target for $(FUZZ_SECONDS) s (clang)
# make bench - build and run the benchmarks
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)

# Warnings fail the build in CI, or when QUILLFACET_WERROR is set.
WERROR := -DQUILLFACET_WERROR=$(if $(or $(CI),$(QUILLFACET_WERROR)),ON,OFF)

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

.PHONY: all deps test-deps check-deps bench-deps configure build run test bench clean \
        check asan-configure asan-build asan-test fuzz-configure fuzz-build fuzz-run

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
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: deps build
	@scripts/run.sh $(BUILD)/src/app/quillfacet $(ARGS)

test: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check: check-deps asan-test fuzz-run

asan-configure:
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLFACET_SANITIZE=ON $(WERROR) >/dev/null

asan-build: asan-configure
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-test: check-deps asan-build
	@rm -rf $(SANITIZER_LOGS) && mkdir -p $(SANITIZER_LOGS) && chmod 1777 $(SANITIZER_LOGS)
	@cd $(ASAN_BUILD) && \
	ASAN_OPTIONS=$(ASAN_CHECK_OPTIONS) LSAN_OPTIONS=$(LSAN_CHECK_OPTIONS) UBSAN_OPTIONS=$(UBSAN_CHECK_OPTIONS) \
		ctest --output-on-failure -j $(JOBS); status=$$?; \
	cd $(CURDIR); failed=0; \
	for log in $(SANITIZER_LOGS)/*; do \
		[ -e "$$log" ] || continue; echo "== $$log"; cat "$$log"; failed=1; \
	done; \
	if grep -Eq '$(SANITIZER_REPORT)' $(ASAN_BUILD)/Testing/Temporary/LastTest.log; then \
		grep -E -B2 -A20 '$(SANITIZER_REPORT)' $(ASAN_BUILD)/Testing/Temporary/LastTest.log; failed=1; \
	fi; \
	if [ $$failed -ne 0 ]; then echo "make check: sanitizer reports above" >&2; exit 1; fi; \
	exit $$status

fuzz-configure:
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFACET_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(WERROR) >/dev/null

fuzz-build: check-deps fuzz-configure
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quillfacet_fuzzers

fuzz-run: fuzz-build
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

bench: bench-deps build
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
