#!/usr/bin/env bash
# CI, after the test builds: the programs as a user gets them on a clean
# clone. The programs build and run with the tests off and GoogleTest out of
# reach; `make run` keeps a program's own status to itself; `make install`
# and `make uninstall` through the Makefile; `make package`, and the package
# installed for real with apt (as root on a fresh machine), then removed.
set -euo pipefail
cd "$(dirname "$0")/.."
cases=tests/transcripts/cases

# Programs alone: configuring must not look for GoogleTest or Benchmark.
plain=build-plain
rm -rf "$plain"
cmake -S . -B "$plain" -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
make programs BUILD="$plain"
for c in rovak-first-session rovin-first-session; do
  bash "$cases/../run_case.sh" "$plain" "$cases/$c"
done
# A run ending in a fatal report (status 1) or at the end of input (status
# 2) under `make run`: make reports no error of its own.
root=$PWD
for answers in '1\nno-such-file\n' '3\n'; do
  tmp=$(mktemp -d)
  (printf "$answers" | make -s -C "$root" run BUILD="$root/$plain" EDITION=rovin > "$tmp/out" 2> "$tmp/err") ||
    { echo "make run with answers $answers: status $?"; exit 1; }
  if grep -E 'make.*(Error|\*\*\*)' "$tmp/out" "$tmp/err"; then echo "make run printed an error"; exit 1; fi
  rm -rf "$tmp"
done
rm -rf "$plain"

# make install DESTDIR=... and make uninstall.
bash tests/install/install_check.sh build --make

# make package (its contents and lintian are checked by make test), then
# the package installed for real and removed again.
make package
deb=$(ls build/workbench_*.deb)
if [ "$(id -u)" = 0 ] && ! dpkg -s workbench > /dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb"
  rovak --version
  rovin --version
  bash "$cases/../run_case.sh" /usr/bin "$cases/rovin-first-session"
  man -w rovak rovin
  [ -z "$(man --warnings rovin 2>&1 > /dev/null)" ]
  DEBIAN_FRONTEND=noninteractive apt-get remove -y workbench
  if [ -e /usr/bin/rovak ] || dpkg -s workbench > /dev/null 2>&1; then echo "workbench is still installed"; exit 1; fi
fi
