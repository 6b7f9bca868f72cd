# Front door: `make` builds, `make install` installs, `make check` runs every test under sanitizers,
# `make bench` times the program against its performance targets (bench/run_bench.py).
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

RELEASE_DIR := build/release
CHECK_DIR := build/check
BENCH_DIR := build/bench

.PHONY: all deps test-deps bench-deps install check format check-format bench clean

all:
	$(CMAKE) -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVRW_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS)

deps:
	scripts/install-deps build

test-deps:
	scripts/install-deps test

bench-deps:
	scripts/install-deps bench

install: deps
	$(MAKE) all
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(RELEASE_DIR) --prefix $(PREFIX)

check: test-deps
	$(CMAKE) -S . -B $(CHECK_DIR) -DCMAKE_BUILD_TYPE=Debug -DVRW_SANITIZE=ON -DVRW_WERROR=ON
	$(CMAKE) --build $(CHECK_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(CHECK_DIR) --output-on-failure -j $(JOBS)

bench: bench-deps
	$(CMAKE) -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVRW_TESTS=OFF -DVRW_BENCH=ON
	$(CMAKE) --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/vrw_micro_bench --benchmark_min_time=0.2
	python3 bench/run_bench.py --vrw $(BENCH_DIR)/vrw --work $(BENCH_DIR)/data

format:
	find src tests $(wildcard bench) -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

check-format:
	find src tests $(wildcard bench) -name '*.cpp' -o -name '*.hpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
