# The two set-up commands of the README, and little else.
#   make run    installs what is missing, builds, starts rvvesk
#   make test   installs what is missing, builds with sanitizers, runs every test
#   make bench  builds optimised and runs the benchmarks
#   make eval   builds optimised and runs the analyser's field evaluation (EVAL_ARGS=--quick for
#               its one-minute subset; the table goes to stdout and build/eval/table.txt)

JOBS ?= $(shell nproc)
RUN_DIR := build/run
TEST_DIR := build/test

.PHONY: run test bench deps lumet eval

deps:
	@scripts/install-deps

$(RUN_DIR)/build.ninja: | deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVV_BUILD_TESTS=OFF

run: deps $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) --target rvvesk -j $(JOBS)
	$(RUN_DIR)/apps/rvvesk/rvvesk

lumet: deps $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) --target rvlumet -j $(JOBS)
	$(RUN_DIR)/apps/rvlumet/rvlumet

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVV_SANITIZE=ON \
	    -DRVV_BUILD_BENCH=OFF -DRVV_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: deps $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS)
	@for b in $(RUN_DIR)/bench/bench_*; do \
	    if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; \
	done
	@tools/measure-cpu/measure-cpu --binary $(RUN_DIR)/apps/rvvesk/rvvesk --seconds 40 \
	    --no-displays || echo "measure-cpu could not measure the whole of rvvesk (see above)"

EVAL_ARGS ?=
eval: deps $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) --target analyser-eval -j $(JOBS)
	mkdir -p build/eval
	$(RUN_DIR)/tools/analyser-eval/analyser-eval --cache=build/eval-cache \
	    --out=build/eval/table.txt $(EVAL_ARGS)
