# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD_TEST := build/test
BUILD_APP := build/app
JOBS := $(shell nproc)

.PHONY: run test deps web app bench clean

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

bench: app
	@for b in $(BUILD_APP)/bench/*; do [ -x "$$b" ] && "$$b"; done; true
	@cd tests/e2e && npm ci --no-audit --no-fund --silent && node ../../bench/pdf_documents.mjs; true

clean:
	rm -rf build web/dist
