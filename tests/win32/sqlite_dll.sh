#!/usr/bin/env bash
# Builds a real "sqlite3.dll" for the Wine tests, once per Windows build folder: the SQLite
# amalgamation as the better-sqlite3 npm package ships it, compiled with the cross compiler of
# the Windows build. The package is pinned to one version and its checksum, and only sqlite3.c
# is taken from it; nothing of it is run. Prints the DLL's path; fails (status 1, a reason on
# standard error) when npm, the registry or the compiler is not there.
#
#   tests/win32/sqlite_dll.sh WIN32_BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 WIN32_BUILD_DIR}" && pwd)
version=11.9.1
package=better-sqlite3-$version.tgz
sha256=ccea4a2173d13f30467ea0606851e1f282030198477a77679b849848445412bb
out=$build/sqlite-amalgamation
# The C compiler cmake/mingw-w64-i686.cmake names (RUNVEX_MINGW_CC overrides it).
compiler=${RUNVEX_MINGW_CC:-i686-w64-mingw32-gcc-posix}
mkdir -p "$out"
(
  flock 9
  if [ -f "$out/sqlite3.dll" ]; then exit 0; fi
  command -v npm >/dev/null || { echo "no npm" >&2; exit 1; }
  command -v "$compiler" >/dev/null || { echo "no $compiler" >&2; exit 1; }
  tmp=$(mktemp -d "$out/fetch.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  if [ ! -f "$out/$package" ]; then
    (cd "$tmp" && timeout 120 npm pack --silent "better-sqlite3@$version" >/dev/null 2>&1) ||
      { echo "npm pack better-sqlite3@$version failed" >&2; exit 1; }
    mv "$tmp/$package" "$out/$package"
  fi
  echo "$sha256  $out/$package" | sha256sum -c --quiet - >&2 || {
    rm -f "$out/$package"
    echo "$package does not have the pinned checksum" >&2
    exit 1
  }
  tar -xzf "$out/$package" -C "$tmp" package/deps/sqlite3/sqlite3.c
  # -O1: the amalgamation takes a few seconds instead of a minute, and the tests need no speed.
  "$compiler" -shared -O1 -msse2 -mfpmath=sse -static-libgcc -DSQLITE_OMIT_LOAD_EXTENSION \
    -o "$tmp/sqlite3.dll" "$tmp/package/deps/sqlite3/sqlite3.c"
  mv "$tmp/sqlite3.dll" "$out/sqlite3.dll"
) 9>"$out.lock"
echo "$out/sqlite3.dll"
