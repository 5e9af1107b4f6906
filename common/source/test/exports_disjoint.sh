#!/bin/sh
# Fails when two of the given shared libraries define the same exported name.
set -eu
names() { nm -D --defined-only "$1" | awk '{print $3}' | grep -v '^_' | sort -u; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
i=0
for lib in "$@"; do
  i=$((i + 1))
  names "$lib" >"$dir/$i"
done
status=0
a=1
while [ "$a" -le "$i" ]; do
  b=$((a + 1))
  while [ "$b" -le "$i" ]; do
    both=$(comm -12 "$dir/$a" "$dir/$b")
    if [ -n "$both" ]; then
      eval "first=\${$a}; second=\${$b}"
      echo "defined in both $first and $second:"
      echo "$both"
      status=1
    fi
    b=$((b + 1))
  done
  a=$((a + 1))
done
[ "$status" -eq 0 ] && echo "no name defined twice among $i libraries ($(cat "$dir"/* | wc -l) exported names)"
exit "$status"
