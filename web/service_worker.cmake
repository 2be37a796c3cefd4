# Writes DIR/service_worker.js from service_worker.js.in: the list of files it keeps (the page's
# files, page_files.txt), and as its version the first 16 hex digits of a SHA-256 over those
# files as they are in DIR.
#
#   cmake -DDIR=build/web -P web/service_worker.cmake
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/page_files.txt" kept REGEX "^[^#]")

set(digests "")
set(quoted "")
foreach(name IN LISTS kept)
  if(NOT EXISTS "${DIR}/${name}")
    message(FATAL_ERROR "${DIR}/${name} is missing: the service worker keeps it")
  endif()
  file(SHA256 "${DIR}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  list(APPEND quoted "\"${name}\"")
endforeach()
list(JOIN quoted ", " HM_WEB_KEPT)
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 HM_WEB_VERSION)
configure_file("${CMAKE_CURRENT_LIST_DIR}/service_worker.js.in" "${DIR}/service_worker.js" @ONLY)
