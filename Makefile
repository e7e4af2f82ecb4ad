# The two commands of the project: `make play` plays a local session in this terminal from
# the bundled examples, `make test` builds and runs every test. `make package` builds the
# Debian package, `make pictures` the documentation's screen pictures.
# ARCH=arm64 or ARCH=armhf cross-builds for that ARM architecture (a Raspberry Pi) with
# Debian's cross toolchain, in build-ARCH: `make package ARCH=arm64` leaves its package
# there, and `make test ARCH=arm64` runs the tests under qemu-user.
ARCH ?=
ifneq ($(ARCH),)
ifeq ($(filter $(ARCH),arm64 armhf),)
$(error ARCH is arm64 or armhf (or unset for this machine's own), not '$(ARCH)')
endif
BUILD ?= build-$(ARCH)
CROSS_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$(ARCH).cmake
DEPS_FLAGS = --for-arch $(ARCH)
# The door, as this machine runs it: through the emulator, by the build's launcher script.
DOOR = launch/vpoker
# The bench's figures are those of the machine it runs on: here, the emulator's.
ifneq ($(filter bench,$(MAKECMDGOALS)),)
$(error make bench measures the machine it runs on: run it without ARCH on the $(ARCH) board itself)
endif
endif
DOOR ?= vpoker
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# More options for ctest in `make test`, e.g. CTEST_FLAGS='-E NAME' to leave a test out.
CTEST_FLAGS ?=

.PHONY: all configure build play test format-check bench package pictures record-pictures clean

all: build

configure:
	@scripts/ensure-deps.sh $(DEPS_FLAGS)
	@cmake -S . -B $(BUILD) -G Ninja $(CROSS_FLAGS) $(CMAKE_FLAGS) >/dev/null

build: configure
	@ninja -C $(BUILD) -j $(JOBS)

# Only the door itself is built (not the tests), in a scratch copy of the examples, so a
# session's files never land in the repository. A failed build fails; the door's own endings
# (quit, the sysop's F8, a time-out) are reported in one line and are no failure.
play: configure
	@ninja -C $(BUILD) -j $(JOBS) vpoker
	@scripts/play.sh $(BUILD) $(DOOR)

test:
	@scripts/ensure-deps.sh --for-tests $(DEPS_FLAGS)
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# The committed .clang-format, checked over every source file (CI runs it).
format-check:
	@scripts/check-format.sh

# The door's own figures beside their baselines, as a table (a benchmark, not a test).
bench: build
	@BUILD=$(BUILD) bench/run.sh $(BUILD)/vpoker

# The Debian package, left in $(BUILD) (vpoker_VERSION_ARCH.deb).
package: build
	@ninja -C $(BUILD) package

# docs/pictures/*.png painted from tools/recordings/*.ans, the bytes a caller received in a
# recorded session of the door: the same recording always gives the same pictures. After a
# change in what the door shows, `make record-pictures` records a new session (its deal is
# the door's own) and paints the pictures from it.
PICTURES = machine hand records tournament
pictures: build
	@mkdir -p docs/pictures
	@for screen in $(PICTURES); do \
		$(BUILD)/screen_picture tools/recordings/$$screen.ans docs/pictures/$$screen.png || exit 1; \
		echo "docs/pictures/$$screen.png"; \
	done

record-pictures: build
	@$(BUILD)/capture_screens tools/recordings
	@$(MAKE) --no-print-directory pictures

clean:
	rm -rf $(BUILD)
