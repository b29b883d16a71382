#!/usr/bin/env bash
# Both programs with --generator philox, checked against an independent
# Philox4x32-10 (philox_reference.py): the uniforms of the first samplings of
# two passes, for several keys and seed words. ROVAK's time of day seeds
# nothing then: two --clock readings give the same bytes.
# usage: long_stream_sessions.sh BIN_DIR
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
need python3
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

python3 "$here/philox_reference.py" sessions "$bin" || fail "the programs against the reference"

answers='2\n5\n3\n3\nn\n1\n1\ny\n2\n5\n3\n3\nn\n1\n1\nn\n'
for clock in 13:25:00 09:28:24; do
  printf "$answers" | "$bin/rovak" --generator philox --clock "$clock" > "screen.$clock" 2> err
  [ $? = 0 ] && [ ! -s err ] || fail "rovak --clock $clock: $(cat err)"
done
cmp -s screen.13:25:00 screen.09:28:24 || fail "the time of day changed the long stream"
exit $failed
