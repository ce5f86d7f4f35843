# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build asan demo test install clean

PREFIX ?= /usr/local

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPORTER_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

demo: build
	tools/demo.sh $(BUILD)

test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# ---- fuzzing: the header analysis and the dump under libFuzzer ----
# `make fuzz` builds with clang++ in its own directory and runs the target for
# FUZZ_TIME seconds on a corpus seeded with the headers of the real images.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_CORPUS ?= $(FUZZ_BUILD)/corpus-header
# The real images beside the checkout, or at their home on this machine.
ROMS_DIR ?= $(firstword $(wildcard ../shared/roms /work/shared/roms))

.PHONY: fuzz fuzz-build
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DPORTER_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_header

fuzz: fuzz-build
	mkdir -p $(FUZZ_CORPUS)
	for rom in $(ROMS_DIR)/*/*.gb; do \
	  [ -f "$$rom" ] || continue; \
	  for control in 000 200 204 214; do \
	    seed=$(FUZZ_CORPUS)/seed-$$control-$$(basename $$rom .gb); \
	    printf "\\$$control" > $$seed; \
	    dd if=$$rom bs=1 skip=256 count=80 status=none >> $$seed; \
	  done; \
	done
	$(FUZZ_BUILD)/tests/fuzz/fuzz_header -max_total_time=$(FUZZ_TIME) \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_CORPUS)
# ---- end fuzzing ----

# ---- benchmark ----
# Work and CPU cost of the main jobs on the emulated cartridges, and the
# system calls of the ppdev path through the fake device; not part of make
# test.
.PHONY: bench
bench: build
	status=0; tools/bench.sh $(BUILD) || status=1; \
	tools/bench_ppdev.sh $(BUILD) || status=1; exit $$status
# ---- end benchmark ----
