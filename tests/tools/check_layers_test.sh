#!/usr/bin/env bash
# scripts/check-layers and the build's layer guard on small source trees, one include per case:
# each must be accepted by both or refused by both.
# Usage: check_layers_test.sh PROJECT_ROOT [--build]   (--build also builds every tree with CMake)
set -uo pipefail
project=$(realpath "$1")
build=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree like the program's: text below web and services, quotes linking all three, skin and qt
# linking services only, main_window linking quotes and skin. The links are written the ways the
# real CMakeLists write them: several lines, PUBLIC and PRIVATE, libraries that are not layers.
make_tree() {
  local tree=$1 layer
  mkdir -p "$tree/src"
  cat >"$tree/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(layer_fixture LANGUAGES CXX)
include("$project/cmake/Layers.cmake")
foreach(layer text web services quotes skin qt main_window)
  add_subdirectory(src/\${layer})
endforeach()
EOF
  for layer in text web services quotes skin qt main_window; do
    mkdir -p "$tree/src/$layer"
    echo "#pragma once" >"$tree/src/$layer/$layer.h"
    printf '#include "%s/%s.h"\n' "$layer" "$layer" >"$tree/src/$layer/$layer.cpp"
    printf 'add_library(fx_%s STATIC %s.cpp)  # the %s layer\nqinghe_layer(fx_%s %s)\n' \
      "$layer" "$layer" "$layer" "$layer" "$layer" >"$tree/src/$layer/CMakeLists.txt"
  done
  echo 'target_link_libraries(fx_web PUBLIC fx_text Threads::Threads)' >>"$tree/src/web/CMakeLists.txt"
  echo 'target_link_libraries(fx_services PUBLIC fx_text)' >>"$tree/src/services/CMakeLists.txt"
  printf 'target_link_libraries(fx_quotes\n  PUBLIC fx_web # fx_qt\n  PRIVATE fx_services)\n' \
    >>"$tree/src/quotes/CMakeLists.txt"
  echo 'target_link_libraries(fx_skin PUBLIC fx_services)' >>"$tree/src/skin/CMakeLists.txt"
  echo 'target_link_libraries(fx_qt PUBLIC fx_services)' >>"$tree/src/qt/CMakeLists.txt"
  echo 'target_link_libraries(fx_main_window PUBLIC fx_quotes fx_skin)' \
    >>"$tree/src/main_window/CMakeLists.txt"
  # Threads::Threads must exist for the build; it is not a layer.
  sed -i '3a find_package(Threads REQUIRED)' "$tree/CMakeLists.txt"
}

# name | file that gets the include | the include | expected: pass or fail
cases=(
  'own and linked layers|src/main_window/main_window.cpp|#include "text/text.h"|pass'
  'a layer reached through a link|src/quotes/quotes.cpp|#include "text/text.h"|pass'
  'a library header in angle brackets|src/qt/qt.cpp|#include <vector>|pass'
  'a file beside the includer|src/skin/skin.cpp|#include "skin.h"|pass'
  'a layer that is not linked|src/quotes/quotes.cpp|#include "main_window/main_window.h"|fail'
  'a relative include that climbs|src/quotes/quotes.cpp|#include "../main_window/main_window.h"|fail'
  'an angle-bracket include of a higher layer|src/quotes/quotes.cpp|#include <main_window/main_window.h>|fail'
  'an angle-bracket include that climbs out of the include root|src/quotes/quotes.cpp|#include <../main_window/main_window/main_window.h>|fail'
  'a climb hidden behind an allowed layer|src/quotes/quotes.cpp|#include "text/../main_window/main_window.h"|fail'
  'a sibling branch: qt to quotes|src/qt/qt.cpp|#include "quotes/quotes.h"|fail'
  'a sibling branch: skin to web|src/skin/skin.cpp|#include "web/web.h"|fail'
  'a link in a comment is no link|src/quotes/quotes.cpp|#include "qt/qt.h"|fail'
  'a spaced-out directive|src/text/text.cpp|  #  include "services/services.h"|fail'
)

# One tree, configured once; each case adds its include to one file, which the next case puts back.
tree="$work/tree"
make_tree "$tree"
cp -r "$tree/src" "$work/pristine"
if [ "$build" = --build ] && ! cmake -S "$tree" -B "$tree/build" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name file include expected <<<"$entry"
  [ -n "${last:-}" ] && cp "$work/pristine/${last#src/}" "$tree/$last"
  last=$file
  echo "$include" >>"$tree/$file"

  if "$project/scripts/check-layers" "$tree" >/dev/null 2>"$work/script.err"; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: check-layers, $name: expected $expected, got $got" >&2
    cat "$work/script.err" >&2
    failures=$((failures + 1))
  elif [ "$got" = fail ] && ! grep -q "^$file:" "$work/script.err"; then
    echo "FAIL: check-layers, $name: the refusal does not name $file" >&2
    cat "$work/script.err" >&2
    failures=$((failures + 1))
  fi

  if [ "$build" = --build ]; then
    if cmake --build "$tree/build" >"$work/build.log" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$expected" ]; then
      echo "FAIL: build, $name: expected $expected, got $got" >&2
      tail -n 20 "$work/build.log" >&2
      failures=$((failures + 1))
    fi
  fi
done

# The project itself keeps to its layers.
if ! "$project/scripts/check-layers" "$project" >/dev/null; then
  echo "FAIL: the project's own sources break their layers" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "check-layers: ${#cases[@]} cases as expected."
exit $((failures > 0))
