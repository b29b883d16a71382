"""Checks wbstudy summary against a computation of its own from the results
files: the CSV to ten digits, the table to its four printed digits, and the
median's relative efficiency against the mean below 1 at the Gaussian
(distribution 3) and above 1 at the slash (8) by more than three of its Monte
Carlo standard errors. Standard library only.

usage: check_summary.py STUDY_DIR SUMMARY_CSV SUMMARY_TABLE
"""
import csv
import math
import sys


def read_results(path, statistics):
    with open(path, newline="") as f:
        lines = f.read().split("\r\n")
    assert lines[-1] == "", "the last line ends with CR LF"
    numbers = [float(line) for line in lines[:-1]]
    m, k = int(numbers[0]), int(numbers[1])
    assert k == statistics and len(numbers) == 2 + m * k
    return [numbers[2 + i * m: 2 + (i + 1) * m] for i in range(k)]


def measures(x, truth, ref):
    finite = [v for v in x if math.isfinite(v)]
    n = len(finite)
    mean = sum(finite) / n
    s = math.sqrt(sum((v - mean) ** 2 for v in finite) / (n - 1))
    errors = [(v - truth) ** 2 for v in finite]
    mse = sum(errors) / n
    pairs = [(a, b) for a, b in zip(x, ref) if math.isfinite(a) and math.isfinite(b)]
    ma = sum(a for a, _ in pairs) / len(pairs)
    mb = sum(b for _, b in pairs) / len(pairs)
    saa = sum((a - ma) ** 2 for a, _ in pairs)
    sbb = sum((b - mb) ** 2 for _, b in pairs)
    sab = sum((a - ma) * (b - mb) for a, b in pairs)
    re = sbb / saa
    r = sab / math.sqrt(saa * sbb)
    return {
        "M": len(x), "non_finite": len(x) - n,
        "mean": (mean, s / math.sqrt(n)),
        "bias": (mean - truth, s / math.sqrt(n)),
        "emp_se": (s, s / math.sqrt(2 * (n - 1))),
        "mse": (mse, math.sqrt(sum((e - mse) ** 2 for e in errors) / (n * (n - 1)))),
        "rel_eff": (re, 2 * re * math.sqrt(max(0.0, 1 - r * r) / (len(pairs) - 1))),
    }


def close(a, b, digits):
    return abs(a - b) <= 0.5 * 10 ** (math.floor(math.log10(abs(b))) - digits + 1) * 1.0001 if b else abs(a) < 1e-12


def main(study, summary_csv, summary_table):
    labels = None
    with open(f"{study}/study.txt") as f:
        for line in f:
            if line.startswith("labels:"):
                labels = [l.strip() for l in line[len("labels:"):].split(",")]
    with open(f"{study}/conditions.csv", newline="") as f:
        conditions = list(csv.DictReader(f))
    with open(summary_csv, newline="") as f:
        rows = {(r["condition"], r["statistic"]): r for r in csv.DictReader(f)}
    with open(summary_table) as f:
        table = {}
        for line in f:
            words = line.split()
            if words and words[0].startswith("c0"):
                table[(words[0], words[3])] = line
    assert len(rows) == len(conditions) * len(labels), "one row per condition and statistic"
    failures = []
    for c in conditions:
        values = read_results(f"{study}/{c['condition']}/results.txt", len(labels))
        for k, label in enumerate(labels):
            expected = measures(values[k], 0.0, values[labels.index("mean")])
            row = rows[(c["condition"], label)]
            printed = table[(c["condition"], label)]
            for key in ("M", "non_finite"):
                if int(row[key]) != expected[key]:
                    failures.append(f"{c['condition']} {label} {key}: {row[key]} != {expected[key]}")
            for key in ("mean", "bias", "emp_se", "mse", "rel_eff"):
                value, mcse = expected[key]
                for got, want, what in ((row[key], value, key), (row[key + "_mcse"], mcse, key + "_mcse")):
                    if not close(float(got), want, 10):
                        failures.append(f"{c['condition']} {label} {what}: csv {got}, computed {want}")
                shown = f"{float(row[key]):.4g} ({float(row[key + '_mcse']):.4g})"
                if shown not in printed:
                    failures.append(f"{c['condition']} {label} {key}: table lacks {shown}: {printed}")
            if label == "median":
                re, mcse = expected["rel_eff"]
                gaussian = c["dist"] == "3"
                margin = (1 - re) if gaussian else (re - 1)
                if not margin > 3 * mcse:
                    failures.append(f"{c['condition']} median vs mean: {re} +- {mcse}")
                print(f"{c['condition']} dist {c['dist']} N {c['N']}: median's relative efficiency "
                      f"{re:.4f} (MCSE {mcse:.4f})")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
