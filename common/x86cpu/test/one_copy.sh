#!/bin/sh
# Fails when a library of the output folder other than the detection's own defines the detection's code: every
# library with processor-specific paths links the one copy.
set -eu
out=$1
status=0
count=0
for lib in "$out"/lib*.so; do
  count=$((count + 1))
  [ "$(basename "$lib")" = libx86_cpu_flags.so ] && continue
  own=$(nm -C --defined-only "$lib" 2>/dev/null | grep -E ' [TtWw] velkaro_x86::' || true)
  if [ -n "$own" ]; then
    echo "$lib holds a copy of the detection:"
    echo "$own"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no copy of the detection in $count libraries"
exit "$status"
