#!/bin/sh
# Runs a sanitized program. The sanitizer runtimes of Debian 12's compilers put their shadow
# memory at fixed addresses; a kernel that randomises mmap with more than 28 bits
# (vm.mmap_rnd_bits) may already have mapped something there, and then ThreadSanitizer stops at
# start-up and AddressSanitizer can hang. On such a kernel the program runs under `setarch -R`,
# which turns the randomisation off for that process alone.
# Usage: scripts/run-sanitized.sh PROGRAM [ARGUMENT...]
bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
if [ "$bits" -gt 28 ]; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
