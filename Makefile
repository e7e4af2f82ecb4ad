# The two commands of the project: `make play` plays a local session in this terminal from
# the bundled examples, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build play test bench clean

all: build

build:
	@scripts/ensure-deps.sh
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@ninja -C $(BUILD) -j $(JOBS)

# A scratch copy of the examples, so a session's files never land in the repository.
play: build
	@rm -rf $(BUILD)/play && mkdir -p $(BUILD)/play
	@cp examples/door.cfg $(BUILD)/play/door.cfg
	@cp examples/local/DOOR.SYS $(BUILD)/play/DOOR.SYS
	@cd $(BUILD)/play && ../vpoker door.cfg; status=$$?; echo "vpoker exited with code $$status"; exit $$status

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The door's own figures beside their baselines, as a table (a benchmark, not a test).
bench: build
	@BUILD=$(BUILD) bench/run.sh $(BUILD)/vpoker

clean:
	rm -rf $(BUILD)
