# The two commands of the README: `make run` and `make test`. Both install what is missing.
.PHONY: all deps build run test bench fuzz clean

JOBS ?= $(shell nproc)

all: build

deps:
	@tools/install-deps.sh

build: deps
	@tools/build.sh release

run: build
	build/release/App/strovane-av

test: deps
	@tools/test-all.sh

bench: build
	@tools/run-benchmarks.sh

fuzz: deps
	@FUZZ_SECONDS=$${FUZZ_SECONDS:-120} tools/build.sh fuzz --run
	@tools/build.sh release
	@STROVANE_SAVED_DOCUMENT_STEPS=$${SAVED_DOCUMENT_STEPS:-300} QT_QPA_PLATFORM=offscreen \
	  build/release/tests/MI/Widgets/MIWidgetsTests --gtest_filter='MISavedDocumentTest.ASeeded*'

clean:
	rm -rf build

.PHONY: screenshots
screenshots: build
	@ninja -C build/release screenshots
