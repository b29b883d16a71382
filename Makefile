# The two commands of the README: `make run` and `make test`.
BUILD     ?= build
ASAN      ?= build-asan
EDITION   ?= rovak
JOBS      ?= $(shell nproc)

.PHONY: all build run test test-asan bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/$(EDITION)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DWB_SANITIZE=ON

test-asan: $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# Microbenchmarks (statistics, generators), then workload W and its variants;
# bench/compare_peers.sh times W beside its R and numpy peers.
bench: build
	./$(BUILD)/workbench_bench --benchmark_min_time=0.05
	bash bench/w_variants.sh

clean:
	rm -rf $(BUILD) $(ASAN)
