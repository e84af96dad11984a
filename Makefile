# The two commands of the README, plus the benchmark and the fuzzer.
# Each one installs what is missing, configures and builds by itself.

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PACKAGES := cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libxml2-dev libzip-dev libdeflate-dev \
            libgl-dev zip xvfb xauth x11-utils qt6-translations-l10n
FUZZ_PACKAGES := clang libclang-rt-14-dev
# One version of the formatter for everyone: another version formats some constructs differently.
CLANG_FORMAT  := clang-format-14
FORMAT_FILES   = $$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
FUZZ_SECONDS  ?= 120

# Installs those of the given Debian packages that are missing (through sudo when not root).
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test sanitize tsan bench fuzz deps configure build clean format format-check

run: build
	./$(BUILD)/lirvel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize:
# any report stops the process, which fails its test.
SANITIZE_ENV := QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:print_stacktrace=1:detect_leaks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/leaks.supp:print_suppressions=0
sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLIRVEL_WERROR=ON -DLIRVEL_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# The tests labelled "threads" built with ThreadSanitizer in build-tsan: any report of a data race
# fails the test that ran into it.
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DLIRVEL_WERROR=ON -DLIRVEL_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target util_test_ordered_pool books_test_new_books
	cd build-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitize/tsan.supp \
	  ctest --output-on-failure -L threads

# The warm start's floor parses the stored configuration with xmllint.
bench: deps
	$(call install_missing,libxml2-utils)
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLIRVEL_WERROR=ON
	cmake --build build-bench -j $(JOBS) --target lirvel_bench
	./build-bench/bench/lirvel_bench $(BENCH_ARGS)

# The book file reader under libFuzzer for FUZZ_SECONDS; what it finds lands in build-fuzz/findings.
fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRVEL_FUZZ=ON -DLIRVEL_WERROR=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_book_file
	mkdir -p build-fuzz/corpus build-fuzz/findings
	cp tests/data/books/* tests/data/fuzz/* build-fuzz/corpus/
	./build-fuzz/fuzz/fuzz_book_file -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=60 -rss_limit_mb=4096 \
	  -dict=fuzz/fb2.dict -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus

deps:
	$(call install_missing,$(PACKAGES))

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRVEL_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Formats every C++ file of the tree, new ones included, by .clang-format.
format:
	$(call install_missing,$(CLANG_FORMAT))
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

# Fails, naming the lines, on any C++ file that `make format` would change.
format-check:
	$(call install_missing,$(CLANG_FORMAT))
	$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-sanitize build-release

# Installing for one user: `make install` puts the program into PREFIX (by default ~/.local) with its
# help pages, a link on the PATH, the menu entry and the icons; `make uninstall` removes exactly that.
# The configuration lives beside the executable, in PREFIX/lib/lirvel: that folder must be writable by
# whoever runs the program, and the uninstall keeps the configuration there.
PREFIX ?= $(HOME)/.local
.PHONY: install uninstall
# The install test (part of `make test`) validates the menu entry with desktop-file-validate.
PACKAGES += desktop-file-utils

install: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DLIRVEL_WERROR=OFF
	cmake --build build-release -j $(JOBS) --target lirvel
	@prefix=$$(realpath -m -- "$(PREFIX)"); \
	cmake --install build-release --prefix "$$prefix" --strip || exit 1; \
	app="$$prefix/lib/lirvel"; \
	echo; \
	echo "Установлено в $$prefix:"; \
	echo "  программа:   $$app/lirvel"; \
	echo "  справка:     $$app/help/"; \
	echo "  команда:     $$prefix/bin/lirvel"; \
	echo "  ярлык меню:  $$prefix/share/applications/lirvel.desktop"; \
	echo "  значки:      $$prefix/share/icons/hicolor/"; \
	echo "  настройки:   $$app/lirvel.xml (создаётся при первом запуске)"; \
	echo "Запуск: из меню приложений (раздел «Офис») или командой $$prefix/bin/lirvel"; \
	case ":$$PATH:" in *":$$prefix/bin:"*) ;; *) echo "(папки $$prefix/bin нет в PATH: запускайте по полному пути)";; esac; \
	echo "Удаление: make uninstall PREFIX=$$prefix"; \
	home=$$(realpath -m -- "$$HOME"); \
	if [ "$$(id -u)" = 0 ] || [ ! -w "$$app" ]; then \
	  case "$$prefix/" in "$$home"/*) inhome=1;; *) inhome=0;; esac; \
	  echo; \
	  echo "ВНИМАНИЕ: файл настроек хранится рядом с программой, в $$app."; \
	  echo "Эта папка должна быть доступна для записи тому пользователю, который запускает Лирвель,"; \
	  echo "иначе настройки и каталог книг не сохранятся."; \
	  if [ "$$(id -u)" = 0 ] && [ "$$inhome" = 0 ]; then \
	    echo "Установка выполнена от имени root вне домашней папки root: дайте папку пользователю, например"; \
	    echo "  chown $${SUDO_USER:-ИМЯ_ПОЛЬЗОВАТЕЛЯ} '$$app'"; \
	  elif [ "$$(id -u)" = 0 ]; then \
	    echo "Установка выполнена от имени root в его домашнюю папку: запускать Лирвель сможет только root."; \
	  fi; \
	fi

uninstall:
	cmake -DPREFIX="$(PREFIX)" -P cmake/LirvelUninstall.cmake

# A demo library of some 300 generated books (covers, series, several authors, reading states,
# favourites, dates in every band of the new books) in $(BUILD)/demo, beside a copy of the program
# that is started from there: the demo's configuration is $(BUILD)/demo/lirvel.xml, and no other
# configuration is touched. Each run starts afresh.
.PHONY: demo
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target lirvel lirvel_demo
	rm -rf $(BUILD)/demo
	mkdir -p $(BUILD)/demo
	cp $(BUILD)/lirvel $(BUILD)/demo/lirvel
	cp -R $(BUILD)/help $(BUILD)/demo/help
	$(BUILD)/bench/lirvel_demo $(BUILD)/demo
	cd $(BUILD)/demo && ./lirvel
