# The commands of the README: `make run`, `make test`, `make install`,
# `make package`. Each first installs the Debian packages of its lists in
# cmake/packages.txt that are missing (cmake/packages.sh), then configures
# its build folder from a preset of CMakePresets.json when it is new, and
# builds. GoogleTest and Google Benchmark are looked for only by `make test`
# and `make bench`, which turn the tests and benchmarks on in the same build
# folder.
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
FUZZ      := build-fuzz
EDITION   ?= rovak
ARGS      ?=
JOBS      ?= $(shell nproc)
PREFIX    ?= /usr/local
DESTDIR   ?=
# ON stops the build at a warning in the product code (CI sets it); off by
# default, so that a newer compiler's new warning does not fail a build.
WERROR    ?= OFF
PROGRAMS  := rovak rovin

# cmake --install takes DESTDIR from the environment; relative to here.
destdir := $(if $(DESTDIR),$(abspath $(DESTDIR)))

.PHONY: all build programs run test test-asan test-tsan fuzz bench format install uninstall \
        package clean need-programs need-packaging need-tests need-bench need-fuzz need-format
# One command at a time: the packages are installed before anything is
# configured, and cmake runs the JOBS of a build itself.
.NOTPARALLEL:

need-programs:
	@bash cmake/packages.sh install programs
need-packaging:
	@bash cmake/packages.sh install programs packaging
need-tests:
	@bash cmake/packages.sh install programs packaging tests
need-bench:
	@bash cmake/packages.sh install programs benchmarks
need-fuzz:
	@bash cmake/packages.sh install programs fuzzing
need-format:
	@bash cmake/packages.sh install format

# $(1): build folder, $(2): configure preset, $(3): options NAME=VALUE the
# folder must have. Configures a new folder from the preset (a failed first
# configure leaves no cache behind, so the next command tries again), and an
# existing one again only when one of the options differs.
define configure
@test -f $(1)/CMakeCache.txt || cmake --preset $(2) -B $(1) $(addprefix -D,$(3)) || \
  { rm -f $(1)/CMakeCache.txt; exit 1; }
$(foreach o,$(3),@grep -qx '$(subst =,:BOOL=,$(o))' $(1)/CMakeCache.txt || cmake -S . -B $(1) -D$(o)
)
endef

all: build

build: need-programs
	$(call configure,$(BUILD),release,WB_WERROR=$(WERROR))
	cmake --build $(BUILD) -j $(JOBS)

programs: need-programs
	$(call configure,$(BUILD),release,WB_WERROR=$(WERROR))
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# The run's own exit status (a fatal report, the end of input) is the
# program's business, not a failed build: make says nothing about it.
run: programs
	@./$(BUILD)/$(EDITION) $(ARGS) || true

test: need-tests
	$(call configure,$(BUILD),release,WB_WERROR=$(WERROR) WB_TESTS=ON)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --preset release --test-dir $(BUILD) -j $(JOBS)

test-asan: need-tests
	$(call configure,$(ASAN),asan,WB_WERROR=$(WERROR) WB_TESTS=ON)
	cmake --build $(ASAN) -j $(JOBS)
	ctest --preset asan --test-dir $(ASAN) -j $(JOBS)

# The tests labelled tsan (tests/CMakeLists.txt) under ThreadSanitizer.
test-tsan: need-tests
	$(call configure,$(TSAN),tsan,WB_WERROR=$(WERROR) WB_TESTS=ON)
	cmake --build $(TSAN) -j $(JOBS)
	ctest --preset tsan --test-dir $(TSAN) -j $(JOBS)

# The libFuzzer targets (clang, the fuzz preset, in build-fuzz/), each run
# for FUZZ_SECONDS (default 60).
fuzz: need-fuzz
	$(call configure,$(FUZZ),fuzz,)
	cmake --build --preset fuzz -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ)

# Microbenchmarks (statistics, generators), then workload W and its variants;
# bench/compare_peers.sh times W beside its R and numpy peers.
bench: need-bench
	$(call configure,$(BUILD),release,WB_WERROR=$(WERROR) WB_BENCH=ON)
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/workbench_bench --benchmark_min_time=0.05
	bash bench/w_variants.sh

# Every C++ file of the tree in the house style (.clang-format).
format: need-format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# Programs, man pages, README and LICENSE under PREFIX (default /usr/local),
# staged under DESTDIR when given; `make uninstall` (with the same DESTDIR)
# removes what it wrote.
install: build
	DESTDIR=$(destdir) cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	DESTDIR=$(destdir) cmake --build $(BUILD) --target uninstall

# build/workbench_X.Y.Z_ARCH.deb, for `apt install ./build/workbench_*.deb`.
package: need-packaging build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ)
