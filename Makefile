# The commands a user types. `make demo` is the main job; `make test` is everything CI checks;
# `make check` and `make test-cpp VARIANT=...` are the maintainer's fast loop (CONTRIBUTING.md).
# Each installs what is missing first (tools/install-deps.sh). R packages go into .rlib/, a
# library local to this checkout, never the user's own.

SHELL := /bin/bash
RLIB := $(CURDIR)/.rlib
export R_LIBS := $(RLIB)
export R_LIBS_USER := $(RLIB)

# The build variants: the test presets of CMakePresets.json.
CPP_VARIANTS := $(shell tools/cpp-variants.sh list)
VARIANT ?= $(CPP_VARIANTS)

.PHONY: demo check test test-cpp test-r r-install bench coverage fuzz check-memory clean $(addprefix cpp-,$(CPP_VARIANTS))

demo: ## the main job: two years of daily values, a table and a plot
	@tools/install-deps.sh demo
	@$(MAKE) --no-print-directory r-install
	@Rscript demo/seasonal.R demo-output/seasonal-leafN.png

check: ## the testthat suite against a fresh install of the package (seconds)
	@tools/install-deps.sh check
	@$(MAKE) --no-print-directory r-install
	@Rscript -e 'testthat::test_dir("tests/testthat", package = "seasonalLeafN", load_package = "installed", reporter = "summary")'

test: ## everything CI checks
	@tools/install-deps.sh test
	@$(MAKE) --no-print-directory test-cpp VARIANT="$(CPP_VARIANTS)"
	@$(MAKE) --no-print-directory test-r
	@tools/fuzz.sh 20
	@tools/check-memory.sh
	@tools/cpp-variants.sh summary $(CPP_VARIANTS)
	@echo "== all checks passed"

r-install: ## the package, into the checkout's own library
	@mkdir -p $(RLIB) build
	@R CMD INSTALL --preclean --clean --no-multiarch --library=$(RLIB) . >build/r-install.log 2>&1 \
	  || { cat build/r-install.log; exit 1; }

test-r: r-install
	@echo "== R CMD check --as-cran (runs the testthat suite)"
	@tools/r-check.sh
	@echo "== R CMD check --as-cran of a downstream package that calls the routine both ways"
	@tools/r-check.sh tests/downstream
	@echo "== R benchmark smoke runs"
	@Rscript bench/r-bench.R --smoke
	@Rscript bench/fit-bench.R --smoke
	@Rscript bench/fit-coverage.R --smoke

	@Rscript bench/grid-bench.R --smoke
	@Rscript bench/pixel-bench.R --smoke
	@Rscript bench/workers-bench.R --smoke
	@echo "== demo"
	@Rscript demo/seasonal.R build/demo/seasonal-leafN.png >build/demo.log && tail -1 build/demo.log

test-cpp: ## the C++ suite in every build variant, or in those of VARIANT="asan tsan ..."
	@tools/install-deps.sh cpp $(VARIANT)
	@$(MAKE) --no-print-directory $(addprefix cpp-,$(VARIANT))
	@tools/cpp-variants.sh summary $(VARIANT)

$(addprefix cpp-,$(CPP_VARIANTS)): cpp-%:
	@tools/cpp-variants.sh $*

bench: ## benchmarks: writes BENCHMARKS.md and bench/benchmarks.png
	@tools/install-deps.sh bench
	@$(MAKE) --no-print-directory r-install
	@tools/bench.sh

coverage: ## the line coverage of R/ by the testthat suite, and the lines no test reaches
	@tools/install-deps.sh coverage
	@tools/coverage.sh

check-memory: ## the R suite under valgrind memcheck and with UndefinedBehaviorSanitizer
	@tools/install-deps.sh memory
	@$(MAKE) --no-print-directory r-install
	@tools/check-memory.sh

FUZZ_SECONDS ?= 60
fuzz: ## bounded libFuzzer run (FUZZ_SECONDS, default 60)
	@tools/install-deps.sh fuzz
	@tools/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build .rlib

# ---- the cluster route on a one-node Slurm (tests/slurm/, tools/with-slurm.sh) -------------------
.PHONY: test-slurm step-slurm
test-slurm: ## the Slurm checks on a one-node Slurm started for the run (about a minute)
	@tools/install-deps.sh slurm
	@$(MAKE) --no-print-directory r-install
	@$(MAKE) --no-print-directory step-slurm
step-slurm:  # munged, slurmctld and slurmd of its own on free ports; four jobs of one CPU at a time
	@tools/with-slurm.sh sh -c 'Rscript tests/slurm/checks.R "$(RLIB)" && Rscript bench/slurm-bench.R --smoke'
	@echo "slurm: the checks and the benchmark's smoke run passed on a one-node Slurm"
# In make test: a step of its own where the steps run side by side, else before the other checks.
ifdef TEST_STEPS
TEST_STEPS += slurm:4
else
test: test-slurm
endif
