# The sanitizers of a build: HOLLOWMERLE_SANITIZE lists them as -fsanitize= takes them (e.g.
# "address,undefined" or "thread"). They apply to the project's own targets, those defined after
# this file is included; the font generator, which runs during the build, comes before.
set(HOLLOWMERLE_SANITIZE "" CACHE STRING
    "Sanitizers for the project's targets, as -fsanitize= lists them: empty, address,undefined, thread, ...")

set(sanitize_compile "")
if(HOLLOWMERLE_SANITIZE)
  list(APPEND sanitize_compile "-fsanitize=${HOLLOWMERLE_SANITIZE}" -fno-omit-frame-pointer)
  if(HOLLOWMERLE_SANITIZE MATCHES "address|undefined")
    list(APPEND sanitize_compile -fno-sanitize-recover=all)
  endif()
  add_link_options("-fsanitize=${HOLLOWMERLE_SANITIZE}")
  # Every built program the build or the tests run goes through the wrapper, which switches off
  # the address-space randomisation that collides with the runtimes' shadow memory.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/run-sanitized.sh")
endif()
if(HOLLOWMERLE_FUZZ)
  # Coverage for libFuzzer everywhere; only the fuzz targets link its main (fuzz/CMakeLists.txt).
  list(APPEND sanitize_compile -fsanitize=fuzzer-no-link)
endif()
add_compile_options(${sanitize_compile})
