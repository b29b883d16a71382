#!/usr/bin/env bash
# The built man pages render without a warning and name both programs where
# man's index (lexgrog) looks.
# usage: man_check.sh BUILD_DIR
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
need man lexgrog
pages=$(cd "$1" && pwd)/man
failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ -f "$pages/rovak.1.gz" ] || { echo "FAIL: no $pages/rovak.1.gz (is scdoc installed?)"; exit 1; }
for page in rovak rovin; do
  file=$pages/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$page.1 warns: $warnings"
  names=$(lexgrog "$file")
  for name in rovak rovin; do
    grep -q "\"$name - " <<< "$names" || fail "lexgrog finds no $name in $page.1: $names"
  done
done
file=$pages/wbstudy.1.gz
warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 > /dev/null)
[ -z "$warnings" ] || fail "wbstudy.1 warns: $warnings"
grep -q '"wbstudy - ' <<< "$(lexgrog "$file")" || fail "lexgrog finds no wbstudy in wbstudy.1"
# Every section a user looks for.
text=$(MANWIDTH=80 man -l "$pages/rovak.1.gz" 2> /dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS EDITIONS "NUMBER FILES" LIMITS FILES \
               ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -q "^$section\$" <<< "$text" || fail "no section $section"
done
exit $failed
