#!/bin/sh
# Fails when two shared libraries define the same exported name.
set -eu
names() { nm -D --defined-only "$1" | awk '{print $3}' | sort -u; }
a=$(mktemp) b=$(mktemp)
trap 'rm -f "$a" "$b"' EXIT
names "$1" >"$a"
names "$2" >"$b"
both=$(comm -12 "$a" "$b" | grep -v '^_' || true)
if [ -n "$both" ]; then
  echo "defined in both $1 and $2:"
  echo "$both"
  exit 1
fi
echo "no name defined twice ($(wc -l <"$a") and $(wc -l <"$b") exported names)"
