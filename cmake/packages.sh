#!/usr/bin/env bash
# The Debian packages of cmake/packages.txt, by purpose.
#   packages.sh install PURPOSE...  installs those that are missing: with
#       apt-get as root, through sudo otherwise; without either it stops with
#       the apt-get line to run. Where there is no apt it names what is
#       missing and goes on. Nothing missing: it says nothing.
#   packages.sh list PURPOSE...     the packages of those lists, one a line
# Sourced by a test script, it gives `need PROGRAM...`: a program the test
# runs that is missing fails the test with the package to install.

wb_packages_file=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages.txt

# The lines "package probe..." of the given lists (of all without one).
wb_package_lines() {
  awk -v wanted=" $* " '
    { sub(/[ \t]*#.*/, "") }
    /^\[.*\]$/ { list = substr($0, 2, length($0) - 2); next }
    NF && (wanted == "  " || index(wanted, " " list " ")) { $1 = $1; print }
  ' "$wb_packages_file"
}

# Fails, naming it, when a list asked for is not in the file.
wb_check_lists() {
  local list
  for list in "$@"; do
    grep -qx "\[$list\]" "$wb_packages_file" ||
      { echo "packages.sh: $wb_packages_file has no list [$list]" >&2; return 2; }
  done
}

# Whether a probe is there: a path (a glob) or a program.
wb_found() {
  if [[ $1 == /* ]]; then
    compgen -G "$1" > /dev/null
  else
    PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" type -P "$1" > /dev/null
  fi
}

# The packages of the given lists that are missing, one a line.
wb_missing() {
  local package probe
  wb_package_lines "$@" | while read -r package probes; do
    for probe in $probes; do
      wb_found "$probe" || { echo "$package"; break; }
    done
  done | awk '!seen[$0]++'
}

# need PROGRAM...: fails the test (status 1) when one is missing, naming its
# package; a program that no line of packages.txt names fails it too.
need() {
  local program package
  for program in "$@"; do
    package=$(wb_package_lines | awk -v p="$program" '{ for (i = 2; i <= NF; i++) if ($i == p) { print $1; exit } }')
    if [ -z "$package" ]; then
      echo "FAIL: $program is run by this test but $wb_packages_file names no package for it"
      exit 1
    fi
    wb_found "$program" ||
      { echo "FAIL: $program is not installed: install the Debian package $package (make test does)"; exit 1; }
  done
}

wb_install() {
  local missing
  mapfile -t missing < <(wb_missing "$@")
  [ ${#missing[@]} = 0 ] && return 0
  local line="apt-get install --no-install-recommends ${missing[*]}"
  if ! type -P apt-get > /dev/null; then
    echo "Not found (Debian packages): ${missing[*]}; install them with this system's own packages." >&2
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! type -P sudo > /dev/null; then
      printf '%s\n' "These Debian packages are missing: ${missing[*]}." \
        "Install them as root, then run the command again:" "  $line" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing the missing Debian packages: ${missing[*]}" >&2
  # Answers piped into `make run` are the program's, not apt's.
  if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q update &&
         "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends \
           "${missing[@]}"; } < /dev/null >&2; then
    printf '%s\n' "The packages could not be installed. As root:" "  $line" >&2
    return 1
  fi
  mapfile -t missing < <(wb_missing "$@")
  if [ ${#missing[@]} != 0 ]; then
    echo "Installed, but still not found as $wb_packages_file says: ${missing[*]}" >&2
    return 1
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  command=${1:-}
  shift || true
  [ $# -gt 0 ] && wb_check_lists "$@" || command=usage
  case $command in
  install) wb_install "$@" ;;
  list) wb_package_lines "$@" | awk '{ print $1 }' ;;
  *)
    echo "usage: packages.sh install|list PURPOSE..." >&2
    exit 2
    ;;
  esac
fi
