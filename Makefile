# The two commands of the README. Each installs what is missing, configures and builds.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
# How long `make fuzz` runs each fuzz target, in seconds.
FUZZ_SECONDS ?= 60

.PHONY: all deps build test run fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --parallel $$(nproc)

test: build
	@status=0; ctest --preset $(PRESET) || status=$$?; bash scripts/skipped-tests.sh $(BUILD_DIR); exit $$status

run: build
	@bash scripts/run.sh $(BUILD_DIR)

# Builds the fuzz targets with clang (build/fuzz) and runs each in turn for FUZZ_SECONDS.
fuzz: deps
	@bash scripts/fuzz.sh build
	@bash scripts/fuzz.sh all $(FUZZ_SECONDS)

clean:
	rm -rf build
