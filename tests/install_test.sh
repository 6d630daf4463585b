#!/bin/sh
# Installs the build in $1 (of build type $2, major version $3) into a temporary prefix,
# checks the files a package needs and runs the installed zabs. The version
# that the man page and the changelog name is version_check.cmake's check.
set -eu
build=$1
config=$2
major=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zabs-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zabs"
test -f "$prefix/share/man/man1/zabs.1.gz"
test -f "$prefix/share/doc/zabs/README.md"
test -f "$prefix/share/doc/zabs/copyright"
test -f "$prefix/share/doc/zabs/changelog.gz"
# An optimised build installs a stripped program without a .comment section.
case $config in
  Release | MinSizeRel)
    if readelf -S "$prefix/bin/zabs" | grep -q -E ' \.(symtab|comment) '; then
      echo "installed zabs is not stripped"
      exit 1
    fi ;;
esac
got=$(printf '1 3 4 peak\n' | "$prefix/bin/zabs")
expected=$(printf '; zabs\n              1               5 peak')
if [ "$got" != "$expected" ]; then
  echo "installed zabs printed: $got"
  exit 1
fi
gzip -dc "$prefix/share/man/man1/zabs.1.gz" | grep -q '^\.TH ZABS 1'
# The library: its header, both libraries and both package files; the
# shared one, of SONAME libzabs.so.MAJOR, exports the C interface alone.
if [ -f "$build/src/library/libzabs.a" ]; then
  test -f "$prefix/include/zabs/zabs.h"
  lib=$(dirname "$(find "$prefix" -name libzabs.a)")
  test -f "$lib/pkgconfig/zabs.pc"
  test -f "$lib/cmake/zabs/zabsConfig.cmake"
  readelf -d "$lib/libzabs.so" | grep -q "SONAME.*\[libzabs\.so\.$major\]"
  sh "$(dirname "$0")/exported_symbols.sh" "$lib/libzabs.so" "$(dirname "$0")/../src/library/zabs.symbols" nm objdump >/dev/null
  # zabs.pc names the install's own prefix, so that pkg-config leaves out
  # the system's folders, and the C++ runtime that the library needs.
  test "$(sed -n 's/^prefix=//p' "$lib/pkgconfig/zabs.pc")" = "$prefix"
  runtime=$(readelf -d "$lib/libzabs.so" | sed -n 's/.*NEEDED.*\[lib\(stdc++\|c++\)\.so.*/-l\1/p')
  if [ -z "$runtime" ] || ! grep -q -e "^Libs.private: .*$runtime " "$lib/pkgconfig/zabs.pc"; then
    echo "zabs.pc does not name the library's C++ runtime ${runtime:-(none found)}:"
    cat "$lib/pkgconfig/zabs.pc"
    exit 1
  fi
fi
echo "installed and ran $prefix/bin/zabs"
