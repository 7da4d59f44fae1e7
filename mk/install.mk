# `make install PREFIX=/opt/tova`: a Release build of what a host needs (the
# shared libraries tova-c and tova-inspect, their headers, the CMake package,
# the pkg-config files and the tova tool), installed under PREFIX (default
# /usr/local). Tests, benchmarks, fuzz targets and bindings are neither
# configured nor built. The build stays in INSTALL_BUILD_DIR, so installing
# again only rebuilds what changed.
# It needs only cmake, g++, nlohmann-json3-dev and libcli11-dev, so it does
# not ask for the test suite's packages (`make deps` installs everything).
.PHONY: install

PREFIX ?= /usr/local
INSTALL_BUILD_DIR ?= build/install

# Make splits words at spaces: a PREFIX holding one would install into a
# truncated path, so it is refused before anything is built.
install:
	@if [ "$(words $(PREFIX))" != 1 ] || [ "$(words $(INSTALL_BUILD_DIR))" != 1 ]; then \
	  echo "make install: PREFIX and INSTALL_BUILD_DIR must be paths without spaces (PREFIX is \"$(PREFIX)\"); install into a path without spaces, or run cmake --install BUILD_DIR --prefix \"PATH WITH SPACES\" yourself" >&2; \
	  exit 2; \
	fi
	cmake --preset install -B $(INSTALL_BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))
	cmake --build $(INSTALL_BUILD_DIR) --target tova-c tova-inspect tova -j 2
	cmake --install $(INSTALL_BUILD_DIR)
