# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD_TEST := build/test
BUILD_APP := build/app
BUILD_FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
JOBS := $(shell nproc)

CRASH_KILLS ?= 200

.PHONY: run test deps web app bench clean fuzz fuzz-build crash

deps:
	@scripts/install-deps.sh

web: deps
	@if [ -f web/package.json ]; then cd web && npm ci --no-audit --no-fund && npm run build; fi

app: deps web
	cmake -S . -B $(BUILD_APP) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEK_TESTS=OFF
	cmake --build $(BUILD_APP) -j $(JOBS)

run: app
	exec $(BUILD_APP)/sorvek

test: deps web
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEK_SANITIZE=ON -DSORVEK_BENCH=OFF
	cmake --build $(BUILD_TEST) -j $(JOBS)
	scripts/run-tests.sh $(BUILD_TEST)
	tests/crash/run.sh $(BUILD_TEST) 20
	$(MAKE) fuzz-build
	tests/fuzz/run.sh $(BUILD_FUZZ) check

# The libFuzzer targets (clang 19, every module instrumented) in their own tree.
fuzz-build: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEK_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run.sh $(BUILD_FUZZ) fuzz

# The crash driver: the harness killed CRASH_KILLS times on real encrypted libraries (make test: 20).
crash: deps web
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEK_SANITIZE=ON -DSORVEK_BENCH=OFF
	cmake --build $(BUILD_TEST) -j $(JOBS) --target sorvek-harness sorvek-crash-inspect
	SORVEK_CRASH_LANES=8 tests/crash/run.sh $(BUILD_TEST) $(CRASH_KILLS)

bench: app
	@for b in $(BUILD_APP)/bench/*; do [ -x "$$b" ] && "$$b"; done; true
	@cd tests/e2e && npm ci --no-audit --no-fund --silent && node ../../bench/pdf_documents.mjs; true

clean:
	rm -rf build web/dist
