# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build asan demo test install deb clean

PREFIX ?= /usr/local

all: build

# The real ROM images (optional test data) may be named with
# PORTER_ROMS_DIR=DIR on the command line or in the environment; otherwise
# the build looks for ../shared/roms beside the checkout.
CONFIGURE = cmake -S . -B $(1) $(2) \
  $(if $(PORTER_ROMS_DIR),-DPORTER_ROMS_DIR=$(abspath $(PORTER_ROMS_DIR))) >/dev/null

# The optimised build keeps line tables only (-g1): a backtrace still names
# files and lines, the installed programs are stripped anyway, and full
# debugging information would take a third of the build's time.
OPTIMISED = -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

build:
	$(call CONFIGURE,$(BUILD),$(OPTIMISED))
	cmake --build $(BUILD) -j $(JOBS)

asan:
	$(call CONFIGURE,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DPORTER_SANITIZE=ON)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The demo needs only the program and the image maker; the build's own
# output is shown only when it fails.
demo:
	@echo "building porter and mkrom in $(BUILD)/ ..."
	@mkdir -p $(BUILD)
	@{ $(call CONFIGURE,$(BUILD),$(OPTIMISED)) && \
	  cmake --build $(BUILD) -j $(JOBS) --target porter mkrom >/dev/null; } >$(BUILD)/demo-build.log 2>&1 || \
	  { cat $(BUILD)/demo-build.log; exit 1; }
	@tools/demo.sh $(BUILD)

# Every test once in each build: one process per test under the sanitizers,
# each binary in a shuffled order in four shards in the optimised build. The last
# lines say whether the tests of the real ROM images and of the package ran.
test: build asan
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@if grep -q '^PORTER_REAL_IMAGES:INTERNAL=$$' $(BUILD)/CMakeCache.txt; then \
	  echo "The tests of the real ROM images were skipped: to run them, give their folder with" \
	       "make test PORTER_ROMS_DIR=DIR (or put it at ../shared/roms beside the checkout)."; \
	fi
	@for tool in dpkg-deb dpkg-shlibdeps file; do \
	  command -v $$tool >/dev/null || \
	    { echo "The packaging test was skipped: it needs $$tool (apt install dpkg-dev file)."; break; }; \
	done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian package build/porter_<version>-1_<arch>.deb, made by CPack from
# the optimised build. Its dependencies come from dpkg-shlibdeps (package
# dpkg-dev), which CPack would otherwise leave out without failing.
deb: build
	@for tool in dpkg-deb dpkg-shlibdeps file; do \
	  command -v $$tool >/dev/null || { echo "make deb needs $$tool (apt install dpkg-dev file)" >&2; exit 1; }; \
	done
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# ---- fuzzing: the header analysis and the dump under libFuzzer ----
# `make fuzz` builds with clang++ in its own directory and runs the target for
# FUZZ_TIME seconds on a corpus seeded with the headers of the real images.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_CORPUS ?= $(FUZZ_BUILD)/corpus-header
# The real images: PORTER_ROMS_DIR when given, else ../shared/roms beside
# the checkout; without them the corpus starts empty.
ROMS_DIR ?= $(or $(PORTER_ROMS_DIR),$(wildcard ../shared/roms))

.PHONY: fuzz fuzz-build
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DPORTER_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_header fuzz_dat

fuzz: fuzz-build
	mkdir -p $(FUZZ_CORPUS)
	for rom in $(if $(ROMS_DIR),$(ROMS_DIR)/*/*.gb); do \
	  [ -f "$$rom" ] || continue; \
	  for control in 000 200 204 214; do \
	    seed=$(FUZZ_CORPUS)/seed-$$control-$$(basename $$rom .gb); \
	    printf "\\$$control" > $$seed; \
	    dd if=$$rom bs=1 skip=256 count=80 status=none >> $$seed; \
	  done; \
	done
	$(FUZZ_BUILD)/tests/fuzz/fuzz_header -max_total_time=$(FUZZ_TIME) \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_CORPUS)

# `make fuzz-dat`: the DAT readers (both forms) for FUZZ_TIME seconds, on a
# corpus seeded with a small DAT of each form.
FUZZ_DAT_CORPUS ?= $(FUZZ_BUILD)/corpus-dat
.PHONY: fuzz-dat
fuzz-dat: fuzz-build
	mkdir -p $(FUZZ_DAT_CORPUS)
	printf '<?xml version="1.0"?>\n<datafile><header><name>N</name><version>1</version></header>\n<game name="G"><rom name="g.gb" size="32768" crc="8cac1307" sha1="c2b9606703e336e1b4cc2f3c3572075c4bae3ac1" status="baddump"/></game></datafile>\n' \
	  > $(FUZZ_DAT_CORPUS)/seed-xml
	printf 'clrmamepro ( name "N" version 1 )\ngame ( name "G" rom ( name g.gb size 32768 crc 8cac1307 sha1 c2b9606703e336e1b4cc2f3c3572075c4bae3ac1 flags baddump ) )\n' \
	  > $(FUZZ_DAT_CORPUS)/seed-text
	$(FUZZ_BUILD)/tests/fuzz/fuzz_dat -max_total_time=$(FUZZ_TIME) \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_DAT_CORPUS)
# ---- end fuzzing ----

# ---- benchmark ----
# Work and CPU cost of the main jobs on the emulated cartridges, the
# system calls of the ppdev path through the fake device, the full write
# against -u on modelled time, and the DAT lookup on a generated 3,000-game
# DAT; not part of make test.
.PHONY: bench
bench: build
	status=0; tools/bench.sh $(BUILD) || status=1; \
	tools/bench_ppdev.sh $(BUILD) || status=1; \
	tools/bench_update.sh $(BUILD) || status=1; \
	tools/bench_dat.sh $(BUILD) || status=1; exit $$status
# ---- end benchmark ----
