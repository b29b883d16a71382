# What the study cases share (sourced by study_cases.sh and cluster_cases.sh,
# which set $wbstudy, source cmake/packages.sh for `need`, and work in a
# fresh directory).

# The registry of studies' streams lives in the case's folder, not in the
# user's.
export XDG_STATE_HOME="$PWD/state"

fail() { echo "FAIL: $*"; exit 1; }
# Runs wbstudy, keeping its output in out.txt and err.txt; the status in $status.
ws() { "$wbstudy" "$@" >out.txt 2>err.txt; status=$?; }
expect_status() { [ "$status" = "$1" ] || { cat out.txt err.txt; fail "status $status, expected $1: $2"; }; }
expect_in() { grep -qF -- "$2" "$1" || { cat "$1"; fail "$1 lacks: $2"; }; }

# The 2 x 2 grid: N = 10, 40; Gaussian (3) and slash (8); M = 200; mean,
# median, biweight; the Gaussian draws 2 uniforms a value, the slash 3, so
# the streams are planned for 4000, 6000, 16000 and 24000 draws.
write_template() {
  cat >template.txt <<'T'
# labels: mean, median, biweight
# The source answer 2, then the seed question of the first pass.
2
{seed}
{N}
200
{dist}
# Options: samples not shown, results not shown, results to a file.
y
1
y
6
y
8
n
results.txt
3
1
2
6
n
T
}

# One uniform a condition (distribution 1, N = 1, M = 1), {rep} a label.
write_uniform_template() {
  cat >uniform.txt <<'T'
# labels: first
# replicate {rep}: one uniform (distribution 1), N = 1, M = 1
2
{seed}
1
1
1
y
1
y
6
y
8
n
results.txt
1
1
n
T
}

# make_study DIR [OPTION...]: the 2 x 2 grid, planned and written. A study
# to compare byte for byte with an earlier one takes --no-registry: it then
# gets the seeds the first study of an empty registry gets.
make_study() {
  write_template
  ws grid template.txt N=10,40 dist=3,8 "${@:2}" -o "$1"
  expect_status 0 "grid $1"
}

fingerprint() {  # every file of a study with its checksum and modification time
  (cd "$1" && find . -type f -printf '%P %T@ ' -exec md5sum {} \; | sort)
}
