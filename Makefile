# The commands of the README: `make run`, `make test`, `make install`,
# `make package`. The programs need only the compiler, CMake and the
# libraries they link; GoogleTest and Google Benchmark are looked for only by
# `make test` and `make bench`, which turn the tests and benchmarks on in
# the same build folder.
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
TSAN_TESTS ?= threads_sameness|ParallelSamplings|Sessions\.|transcript\.|faults\.file_faults|big_studies
EDITION   ?= rovak
ARGS      ?=
JOBS      ?= $(shell nproc)
PREFIX    ?= /usr/local
DESTDIR   ?=
PROGRAMS  := rovak rovin

# cmake --install takes DESTDIR from the environment; relative to here.
destdir := $(if $(DESTDIR),$(abspath $(DESTDIR)))

.PHONY: all build programs run test test-asan test-tsan fuzz bench install uninstall package clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# The run's own exit status (a fatal report, the end of input) is the
# program's business, not a failed build: make says nothing about it.
run: programs
	@./$(BUILD)/$(EDITION) $(ARGS) || true

# $(1): build folder, $(2): option; configures again only when it is off.
define turn_on
grep -q '^$(2):BOOL=ON' $(1)/CMakeCache.txt 2>/dev/null || cmake -S . -B $(1) -D$(2)=ON
endef

test: $(BUILD)/CMakeCache.txt
	$(call turn_on,$(BUILD),WB_TESTS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DWB_SANITIZE=ON -DWB_TESTS=ON

test-asan: $(ASAN)/CMakeCache.txt
	$(call turn_on,$(ASAN),WB_TESTS)
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests that run samplings on several threads (the
# rest run on one thread and meet no other). faults.signals is left out:
# there a signal can wait up to a second for the sanitizer's own thread,
# beyond that test's bound; the sameness test's SIGINT runs here.
$(TSAN)/CMakeCache.txt:
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWB_TSAN=ON -DWB_TESTS=ON

test-tsan: $(TSAN)/CMakeCache.txt
	$(call turn_on,$(TSAN),WB_TESTS)
	cmake --build $(TSAN) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 ctest --test-dir $(TSAN) --output-on-failure \
	  -j $(JOBS) -R '$(TSAN_TESTS)'

# The libFuzzer targets (clang, the fuzz preset of CMakePresets.json, in
# build-fuzz/), each run for FUZZ_SECONDS (default 60).
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash tests/fuzz/run.sh build-fuzz

# Microbenchmarks (statistics, generators), then workload W and its variants;
# bench/compare_peers.sh times W beside its R and numpy peers.
bench: $(BUILD)/CMakeCache.txt
	$(call turn_on,$(BUILD),WB_BENCH)
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/workbench_bench --benchmark_min_time=0.05
	bash bench/w_variants.sh

# Programs, man pages, README and LICENSE under PREFIX (default /usr/local),
# staged under DESTDIR when given; `make uninstall` (with the same DESTDIR)
# removes what it wrote.
install: build
	DESTDIR=$(destdir) cmake --install $(BUILD) --prefix $(PREFIX)

uninstall: $(BUILD)/CMakeCache.txt
	DESTDIR=$(destdir) cmake --build $(BUILD) --target uninstall

# build/workbench_X.Y.Z_ARCH.deb, for `apt install ./build/workbench_*.deb`.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) build-fuzz
