#!/bin/sh
# Fails when a source under the given folders casts a function to a function-pointer type: a call through a
# pointer of another type than the function's own is undefined (clang's -fsanitize=function reports it at the
# call). Free, copy, compare and sort functions are passed with the list's own types, or through a wrapper of them.
set -eu
casts='reinterpret_cast<[A-Za-z_:]*(FUNC|Func|Fn|Callback|CB|Proc)[A-Za-z_]*>|reinterpret_cast<[^>]*\(\*\)|\(\s*[A-Z][A-Z0-9_]*_FUNC\s*\)\s*&?[A-Za-z_]|\(\s*[A-Za-z_][A-Za-z0-9_ ]*\(\s*\*\s*\)\s*\([^()]*\)\s*\)\s*&?[A-Za-z_]'
found=$(grep -rnE "$casts" --include='*.cpp' --include='*.h' "$@" || true)
if [ -n "$found" ]; then
  echo "functions cast to another function-pointer type:"
  echo "$found"
  exit 1
fi
echo "no function cast to another function-pointer type under $*"
