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

.PHONY: demo check test test-cpp r-install r-install-quick mutants bench coverage fuzz check-memory site site-check figures r-install-vignettes clean \
  $(addprefix cpp-,$(CPP_VARIANTS))

demo: ## the main job: two years of daily values, a table and a plot
	@tools/install-deps.sh demo
	@$(MAKE) --no-print-directory r-install-vignettes
	@Rscript demo/seasonal.R demo-output/seasonal-leafN.png

# The package with its vignettes built, for vignette(package = "seasonalLeafN"): installed from a
# source tarball that is built again only when a source changes, and installed again only when the
# tarball is newer than the last install from it (r-install, which has no vignettes, removes the
# stamp).
PKG_VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
PKG_TARBALL := build/vignettes/seasonalLeafN_$(PKG_VERSION).tar.gz
PKG_SOURCES := DESCRIPTION NAMESPACE .Rbuildignore $(wildcard R/*.R src/*.cpp src/*.h src/Makevars \
  man/*.Rd man/figures/* vignettes/*.Rmd demo/* inst/*)
VIGNETTES_STAMP := $(RLIB)/.seasonalLeafN-vignettes

$(PKG_TARBALL): $(PKG_SOURCES)
	@mkdir -p $(dir $@)
	@echo "== building the package and its vignettes (once for each change of the sources)"
	@cd $(dir $@) && R CMD build --no-manual $(CURDIR) >build.log 2>&1 || { cat build.log; exit 1; }

$(VIGNETTES_STAMP): $(PKG_TARBALL)
	@mkdir -p $(RLIB) build
	@R CMD INSTALL --no-multiarch --library=$(RLIB) $< >build/r-install.log 2>&1 \
	  || { cat build/r-install.log; exit 1; }
	@touch $@ $(INSTALL_FULL) $(INSTALL_QUICK)

r-install-vignettes: $(VIGNETTES_STAMP)

check: ## the unit tier of the testthat suite, and the help pages against the code (seconds); FILTER=regexp of test files
	@tools/install-deps.sh check
	@$(MAKE) --no-print-directory r-install-quick
	@Rscript tools/check-docs.R >build/check-docs.log 2>&1 & docs=$$!; \
	  FILTER="$(FILTER)" Rscript tools/test-tiers.R; tests=$$?; \
	  wait $$docs; status=$$?; cat build/check-docs.log; [ $$tests -eq 0 ] && [ $$status -eq 0 ]

# ---- make test: its independent steps side by side ----------------------------------------------
# Each step NAME is a target step-NAME below; tools/run-steps.sh runs them on TEST_JOBS cores
# (default all), each logging to build/steps/NAME.log, and ends with "N passed, N failed".
# NAME:CORES is how many cores a step keeps busy (default 1; the step sees it as TOPLN_JOBS); 0 for
# a step that mostly waits (slurm: its daemons and one-CPU jobs), which starts at its turn beside
# the others. On a small machine a step that reserves more cores than it keeps busy leaves them
# idle: R CMD check, a C++ variant's build and tests and a benchmark's smoke run each keep about
# one busy. A new check adds a step-NAME target and appends itself: TEST_STEPS += NAME:CORES; a new
# benchmark with a --smoke mode appends its script's name to BENCH_SMOKES. The longest steps come
# first.
BENCH_SMOKES := r-bench fit-bench fit-coverage grid-bench pixel-bench workers-bench ode-bench cores-bench
TEST_STEPS := valgrind:6 slurm:0 r-check r-check-downstream r-tiers:2 site ubsan fuzz:2 \
  $(addprefix cpp-,$(CPP_VARIANTS)) $(addprefix smoke-,$(BENCH_SMOKES)) demo mutants:2
TEST_JOBS ?= $(shell nproc)

test: ## everything CI checks, its steps side by side on TEST_JOBS cores
	@tools/install-deps.sh test
	@$(MAKE) --no-print-directory r-install
	@TEST_JOBS="$(TEST_JOBS)" MAKE="$(MAKE)" tools/run-steps.sh $(TEST_STEPS)

step-valgrind:  # the unit tier (the raw-call tests in it) under valgrind memcheck
	@tools/check-memory.sh valgrind
step-ubsan:  # the package built with UndefinedBehaviorSanitizer, the unit tier run on it
	@tools/check-memory.sh ubsan
step-r-check:  # R CMD check --as-cran; its run of the testthat suite is the unit tier, as on CRAN
	@tools/r-check.sh
step-r-check-downstream:  # a downstream package that calls the routine both ways
	@tools/r-check.sh tests/downstream
step-r-tiers:  # the large and integration tiers, natively, against the installed package
	@SEASONALLEAFN_TIERS=large,integration FILTER= Rscript tools/test-tiers.R
step-site:  # the code users read within 80 columns; the web site built and opened in a browser that may fetch nothing from elsewhere
	@Rscript tools/code-width.R
	@Rscript tools/site.R >build/site.log 2>&1 || { cat build/site.log; exit 1; }
	@node tools/site-check.js build/site build/site-check
step-fuzz:
	@tools/fuzz.sh 20
$(addprefix step-cpp-,$(CPP_VARIANTS)): step-cpp-%:
	@tools/cpp-variants.sh $* && tools/cpp-variants.sh summary $*
$(addprefix step-smoke-,$(BENCH_SMOKES)): step-smoke-%:
	@Rscript bench/$*.R --smoke
step-mutants:  # the quick planted faults of tools/mutants.dcf, each caught by the test named for it
	@Rscript tools/mutants.R --quick
step-demo:
	@mkdir -p build/demo
	@Rscript demo/seasonal.R build/demo/seasonal-leafN.png >build/demo.log && tail -1 build/demo.log

# The package's files that an install reads, and their directories (whose times change when a file
# is added or removed); the install is redone when one is newer than it.
# (The directories by their full paths: `demo` alone is the target of that name.)
PKG_FILES := DESCRIPTION NAMESPACE $(addprefix $(CURDIR)/,R man src demo) \
  $(wildcard R/*.R man/*.Rd src/*.cpp src/*.h src/Makevars demo/*) \
  $(shell find inst -type f 2>/dev/null)
# Two forms (tools/r-install.sh): the package as it ships (r-install), and make check's quick
# install of the same sources (r-install-quick: the R code not byte-compiled), each recorded by a
# stamp; a full install serves as a quick one too. Either rebuilds the C++ only when it changed.
INSTALL_FULL := $(RLIB)/.seasonalLeafN-full
INSTALL_QUICK := $(RLIB)/.seasonalLeafN-quick
r-install: $(INSTALL_FULL) ## the package, into the checkout's own library
	@:
r-install-quick: $(INSTALL_QUICK)
	@:
$(INSTALL_FULL): $(PKG_FILES)
	@mkdir -p $(RLIB) build
	@rm -f $(VIGNETTES_STAMP) $(INSTALL_QUICK)
	@tools/r-install.sh full $(RLIB) build/r-install.log
	@touch $@ $(INSTALL_QUICK)
$(INSTALL_QUICK): $(PKG_FILES)
	@mkdir -p $(RLIB) build
	@if [ -f $(INSTALL_FULL) ] && [ -z "$$(find $(PKG_FILES) -newer $(INSTALL_FULL) -print -quit)" ]; then :; else \
	  rm -f $(VIGNETTES_STAMP) $(INSTALL_FULL) && tools/r-install.sh quick $(RLIB) build/r-install.log; fi
	@touch $@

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

mutants: ## every planted fault of tools/mutants.dcf in a scratch copy, and the test that caught it
	@tools/install-deps.sh check
	@Rscript tools/mutants.R

coverage: ## the line coverage of R/ by the testthat suite, and the lines no test reaches
	@tools/install-deps.sh coverage
	@tools/coverage.sh

check-memory: ## the unit tier under valgrind memcheck and with UndefinedBehaviorSanitizer
	@tools/install-deps.sh memory
	@tools/check-memory.sh

site: ## the web site, into build/site/, and its check in a browser (screenshots in build/site-check/)
	@tools/install-deps.sh site
	@$(MAKE) --no-print-directory r-install
	@$(MAKE) --no-print-directory step-site

figures: ## redraws man/figures (the help pages' figures and the README's) with the package
	@tools/install-deps.sh figures
	@$(MAKE) --no-print-directory r-install
	@Rscript tools/figures.R

site-check: ## the browser check of the site built last
	@tools/install-deps.sh site
	@node tools/site-check.js build/site build/site-check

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
