# Front door: `make` builds, `make install` installs, `make check` runs every test under sanitizers,
# `make bench` times the program against its performance targets (bench/run_bench.py).
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

RELEASE_DIR := build/release
CHECK_DIR := build/check
BENCH_DIR := build/bench

FUZZ_SECONDS ?= 60

.PHONY: all deps test-deps bench-deps fuzz-deps install check fuzz format check-format bench clean

all:
	$(CMAKE) -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVRW_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS)

deps:
	scripts/install-deps build

test-deps:
	scripts/install-deps test

bench-deps:
	scripts/install-deps bench

fuzz-deps:
	scripts/install-deps fuzz

install: deps
	$(MAKE) all
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(RELEASE_DIR) --prefix $(PREFIX)

check: test-deps
	$(CMAKE) -S . -B $(CHECK_DIR) -DCMAKE_BUILD_TYPE=Debug -DVRW_SANITIZE=ON -DVRW_WERROR=ON
	$(CMAKE) --build $(CHECK_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(CHECK_DIR) --output-on-failure -j $(JOBS)
	# Every fuzz target for a few seconds: a smoke test of the fuzz build and of the readers.
	JOBS=$(JOBS) scripts/fuzz build
	scripts/fuzz run 3

# Every fuzz target for FUZZ_SECONDS each, one after another (RELIABILITY.md lists what each holds to).
fuzz: fuzz-deps
	JOBS=$(JOBS) scripts/fuzz build
	scripts/fuzz run $(FUZZ_SECONDS)

bench: bench-deps
	$(CMAKE) -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVRW_TESTS=OFF -DVRW_BENCH=ON
	$(CMAKE) --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/vrw_micro_bench --benchmark_min_time=0.2
	python3 bench/run_bench.py --vrw $(BENCH_DIR)/vrw --work $(BENCH_DIR)/data \
		--frame-bench $(BENCH_DIR)/bench/vrw_tui_frame_bench

format:
	find src tests fuzz $(wildcard bench) -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

check-format:
	find src tests fuzz $(wildcard bench) -name '*.cpp' -o -name '*.hpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
