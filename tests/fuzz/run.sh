#!/usr/bin/env bash
# Runs every fuzz target the fuzz preset built for a fixed time, all at once,
# from a few seeds written here (no corpus is kept in the tree). A crash,
# a sanitizer report, a failed property, a timeout or a memory blow-up
# fails the run; its input is kept in OUT_DIR/artifacts/.
# usage: run.sh OUT_DIR          (FUZZ_SECONDS: time per target, default 60;
#                                 FUZZ_SEED: libFuzzer's seed, default 1, so CI repeats)
set -u
out=$(cd "$1" && pwd)
seconds=${FUZZ_SECONDS:-60}
targets=(fuzz_number_answer fuzz_text_answer fuzz_number_file fuzz_free_format fuzz_template_format)
mkdir -p "$out/artifacts"

seed() {  # target name bytes (printf %b)
  mkdir -p "$out/corpus/$1"
  printf '%b' "$3" > "$out/corpus/$1/$2"
}
rm -rf "$out/corpus"
for t in fuzz_number_answer fuzz_text_answer; do
  seed $t plain '1.5'; seed $t exponent '-2.5D-3'; seed $t hex '&Hff%'; seed $t blanks ' 1 e 5 '
  seed $t huge '1e400'; seed $t digits '123456789012345678901234'; seed $t quoted '"a, b" '
done
seed fuzz_number_file lines ' 2 \r\n 3 \r\n 1.5 \r\n-2 \r\n'
seed fuzz_number_file items '1,2 ,,3\n4\r\n\r\n5 6\r\nInf\r\n-inf,NaN\x1a7'
seed fuzz_number_file overflow ' 1 \r\n 1e39 \r\n'
for t in fuzz_free_format fuzz_template_format; do
  seed $t one '\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x80\x3f'
  seed $t small '\x02\x7b\x14\xae\x47\xe1\x7a\x84\x3f'
  seed $t huge '\x00\xff\xff\xff\xff\xff\xff\xef\x7f'
done
seed fuzz_template_format text '\x01\x02\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00\x04\xc0###.##, x'
cat > "$out/number.dict" <<'DICT'
"&H"
"&O"
"E+"
"D-"
"Inf"
"NaN"
"\x0d\x0a"
"\x1a"
DICT

pids=()
for t in "${targets[@]}"; do
  dict=()
  case $t in fuzz_number_answer | fuzz_number_file) dict=(-dict="$out/number.dict") ;; esac
  "$out/$t" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" > "$out/$t.log" 2>&1 &
  pids+=($!)
done
failures=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$')
  if [ "$status" = 0 ]; then
    echo "$t: ${runs:-?} inputs in ${seconds} s, no fault"
  else
    echo "FAIL: $t (status $status):"
    grep -E 'ERROR|runtime error|property failed|SUMMARY|Test unit written' "$out/$t.log" | head -8
    failures=$((failures + 1))
  fi
done
exit "$failures"
