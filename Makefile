# The commands a user types. `make demo` is the main job; `make test` is everything CI checks.
# Each installs what is missing first (tools/install-deps.sh). R packages go into .rlib/, a
# library local to this checkout, never the user's own.

SHELL := /bin/bash
RLIB := $(CURDIR)/.rlib
export R_LIBS := $(RLIB)
export R_LIBS_USER := $(RLIB)

CPP_VARIANTS := default asan tsan fma-gcc fma-clang

.PHONY: demo test test-cpp bench fuzz check-memory clean $(addprefix cpp-,$(CPP_VARIANTS))

test: ## everything CI checks
	@tools/install-deps.sh test
	@$(MAKE) --no-print-directory test-cpp
	@echo "== all checks passed"

test-cpp: $(addprefix cpp-,$(CPP_VARIANTS))

$(addprefix cpp-,$(CPP_VARIANTS)): cpp-%:
	@tools/cpp-variants.sh $*

clean:
	rm -rf build .rlib
