#!/bin/sh
# Builds examples/c-api/convert.c against libzabs in every way a user takes
# it, and compares each program's output with zabs's on the examples and on
# generated lines of every field form, with and without -a:
#
# - installed (the build in $1 into a temporary prefix): examples/c-api's
#   own project (find_package), a project asking for both components
#   (COMPONENTS shared static), and pkg-config's shared and --static lines;
# - built as a part of a project, from this source folder and offline:
#   add_subdirectory and FetchContent, which give the same target names.
#
# find_package fails with a message naming the component when one is
# missing or unknown. JOBS sets the parallel build jobs (tests/jobs.sh).
set -eu
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
. "$source/tests/jobs.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zabs-c-api.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && dirname "$(find . -name libzabs.a | head -1)" | sed 's|^\./||')

# consumer NAME CMAKE-ARGUMENTS...: the test project built one way.
consumer() {
  name=$1
  shift
  cmake -S "$source/tests/cmake_consumer" -B "$work/$name" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/$name" -j "$jobs" --target convert convert_static >>"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log"; echo "the $name project failed (above)"; exit 1; }
}
cmake -S "$source/examples/c-api" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
consumer find_package -DHOW=find_package -DCMAKE_PREFIX_PATH="$prefix"
consumer add_subdirectory -DHOW=add_subdirectory -DZABS_SOURCE="$source"
consumer FetchContent -DHOW=FetchContent -DZABS_SOURCE="$source"

# Installed to /usr, as a package installs it, zabs.pc adds no -I or -L for
# the system's own folders.
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
flags=$(PKG_CONFIG_PATH="$work/staged/usr/$libdir/pkgconfig" pkg-config --cflags --libs zabs)
[ "$(echo $flags)" = -lzabs ] || { echo "zabs.pc installed to /usr gives: $flags"; exit 1; }

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
cc=${CC:-cc}
# shellcheck disable=SC2046 # the flags are words
$cc -Wall -Wextra -Werror "$source/examples/c-api/convert.c" $(pkg-config --cflags --libs zabs) -o "$work/convert-pc"
# shellcheck disable=SC2046
$cc -static "$source/examples/c-api/convert.c" $(pkg-config --static --cflags --libs zabs) -o "$work/convert-pc-static"

"$build/tests/generate_field_forms" 20000 21 > "$work/forms.dat"
"$build/tests/generate_field_forms" 20000 21 --auto > "$work/forms-auto.dat"
for program in "$work/example/convert" "$work/convert-pc" "$work/convert-pc-static" \
    "$work"/find_package/convert "$work"/find_package/convert_static \
    "$work"/add_subdirectory/convert "$work"/add_subdirectory/convert_static \
    "$work"/FetchContent/convert "$work"/FetchContent/convert_static; do
  for input in "$source/examples/resonance.dat" "$work/forms.dat"; do
    "$build/zabs" "$input" "$work/expected" >/dev/null
    LD_LIBRARY_PATH="$prefix/$libdir" "$program" "$input" > "$work/got"
    cmp "$work/expected" "$work/got" || { echo "$program $input: not zabs's records"; exit 1; }
  done
  for input in "$source/examples/resonance-auto.dat" "$work/forms-auto.dat"; do
    "$build/zabs" "$input" "$work/expected" -a 4 900 >/dev/null
    LD_LIBRARY_PATH="$prefix/$libdir" "$program" "$input" -a 4 900 > "$work/got"
    cmp "$work/expected" "$work/got" || { echo "$program $input -a 4 900: not zabs's records"; exit 1; }
  done
done
# Each program links the library it was given: the installed shared one,
# the one built in its project, or none (static).
LD_LIBRARY_PATH="$prefix/$libdir" ldd "$work/example/convert" | grep -q "$prefix/$libdir/libzabs.so.1"
ldd "$work/add_subdirectory/convert" | grep -q "$work/add_subdirectory/zabs/.*libzabs.so.1"
ldd "$work/FetchContent/convert" | grep -q "$work/FetchContent/_deps/.*libzabs.so.1"
for program in "$work"/*/convert_static "$work/convert-pc-static"; do
  if ldd "$program" 2>/dev/null | grep -q libzabs; then
    echo "$program links libzabs.so"
    exit 1
  fi
done

# A missing component and an unknown one: find_package fails and says which.
rm "$prefix/$libdir"/cmake/zabs/zabs-static-targets*.cmake
for case in "static:the static library of zabs is not installed" "dynamic:zabs has no component \"dynamic\""; do
  component=${case%%:*}
  mkdir -p "$work/missing-$component"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES C CXX)\nfind_package(zabs REQUIRED COMPONENTS shared %s)\n' \
    "$component" > "$work/missing-$component/CMakeLists.txt"
  if cmake -S "$work/missing-$component" -B "$work/missing-$component/build" -DCMAKE_PREFIX_PATH="$prefix" \
      >"$work/missing.log" 2>&1; then
    echo "find_package(zabs COMPONENTS shared $component) succeeded without that component"
    exit 1
  fi
  grep -q -F "${case#*:}" "$work/missing.log" || { cat "$work/missing.log"; echo "no message naming $component"; exit 1; }
done
echo "examples/c-api/convert.c, built with find_package, add_subdirectory, FetchContent and pkg-config, writes zabs's records"
