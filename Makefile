# The two commands of the README. Each installs what is missing, configures and builds.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps build test run clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --parallel $$(nproc)

test: build
	@ctest --preset $(PRESET)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

clean:
	rm -rf build
