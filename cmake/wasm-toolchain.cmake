# Toolchain of the `wasm` preset: Debian's emscripten, found through
# em-config. emcmake is not used because the node flag it passes to CMake is
# refused by current node releases.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE tova_emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE tova_em_config_failed)
if(tova_em_config_failed OR NOT EXISTS "${tova_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten not found (em-config EMSCRIPTEN_ROOT failed): run `make wasm`, "
    "which installs Debian's emscripten package")
endif()
include(${tova_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's nlohmann JSON is a host package outside emscripten's sysroot; its
# CMake package is used directly (cmake/wasm.cmake narrows its include path).
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json CACHE PATH "Debian's nlohmann JSON CMake package")
