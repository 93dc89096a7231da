#!/usr/bin/env bash
# Each library given that has thread-local storage must keep it in the static TLS block
# (the STATIC_TLS flag that the initial-exec model gives): a module loaded at run time with
# dynamically allocated TLS makes the sanitizer build's leak checker crash at exit.
set -u
failed=0
for library in "$@"; do
  if readelf -lW "$library" | grep -q ' TLS '; then
    if ! readelf -dW "$library" | grep -q 'STATIC_TLS'; then
      echo "FAIL: $library has thread-local storage outside the static TLS block"
      failed=1
    fi
  fi
done
[[ $failed == 0 ]] && echo "every library keeps its thread-local storage static: $*"
exit $failed
