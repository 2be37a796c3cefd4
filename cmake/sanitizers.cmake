# The sanitizer runtimes of Debian 12's compilers put their shadow memory at fixed addresses.
# A kernel that randomises mmap with more than 28 bits (vm.mmap_rnd_bits) may already have
# mapped something there: ThreadSanitizer then stops at start-up and AddressSanitizer can hang.
# On such a kernel every built program that the build or the tests run goes through
# `setarch -R`, which turns the randomisation off for that process alone.
set(HOLLOWMERLE_NO_ASLR "AUTO" CACHE STRING
    "Run sanitized programs under setarch -R: AUTO (when vm.mmap_rnd_bits exceeds 28), ON or OFF")
set_property(CACHE HOLLOWMERLE_NO_ASLR PROPERTY STRINGS AUTO ON OFF)

if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*(address|thread)")
  set(no_aslr "${HOLLOWMERLE_NO_ASLR}")
  if(no_aslr STREQUAL "AUTO")
    set(no_aslr OFF)
    if(EXISTS /proc/sys/vm/mmap_rnd_bits)
      file(READ /proc/sys/vm/mmap_rnd_bits mmap_rnd_bits)
      string(STRIP "${mmap_rnd_bits}" mmap_rnd_bits)
      if(mmap_rnd_bits GREATER 28)
        set(no_aslr ON)
      endif()
    endif()
  endif()
  if(no_aslr)
    find_program(SETARCH setarch REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${SETARCH};${CMAKE_HOST_SYSTEM_PROCESSOR};-R")
    message(STATUS "Sanitized programs run under setarch -R")
  endif()
endif()
