# Two commands do everything on a fresh Debian 12 machine:
#   make run    build kestr.exe (and nothing else) and start it under Wine
#   make test   build everything (tests, tools, benches) and run every test
# Each runs in a Wine prefix of its own: the tests never touch the one
# `make run` uses, where the user's downloads, task list and settings are.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: run test build program setup prefix clean

setup:
	@tools/setup.sh

# The user's prefix; the tests' own is made by tools/run-tests.sh.
prefix: setup
	@tools/wineprefix.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=tools/mingw-i686.cmake >/dev/null

# The program alone: what `run` starts.
program: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kestr

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: program prefix
	@tools/run-app.sh $(BUILD)

test: build
	@tools/run-tests.sh $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)
