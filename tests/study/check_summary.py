"""Checks wbstudy summary against a computation of its own from the results
files, standard library only: every measure and Monte Carlo SE of the long
CSV to ten digits, every figure of the table to its printed digits, and the
columns of the wide CSV that the summary has always had by their formulas
(Morris, White and Crowther 2019, Table 6). The jackknife works from exact
sums (fractions), the bootstrap draws from its own Philox4x64-10.

usage: check_summary.py STUDY_DIR [--long CSV] [--table TABLE] [--wide CSV]
                        [--true ...] [--reference L] [--interval N=LO:HI]
                        [--test L=CRIT] [--model-se L=SE[/sqrt(D)]]
   (the summary options as wbstudy summary took them)
"""
import argparse
import csv
import math
import re
import sys
from fractions import Fraction

HEAVY_TAILS = 9
RESAMPLES = 1000
KEY = 2019
MAD_TO_SD = 1.482602218505601860547
MASK = (1 << 64) - 1


def philox_words(count, key=KEY):
    """The first `count` words of Philox4x64-10 keyed (key, 0), counter 0, 1, ..."""
    words = []
    for block in range((count + 3) // 4):
        c0, c1, c2, c3 = block, 0, 0, 0
        k0, k1 = key, 0
        for r in range(10):
            if r:
                k0 = (k0 + 0x9E3779B97F4A7C15) & MASK
                k1 = (k1 + 0xBB67AE8584CAA73B) & MASK
            p0 = 0xD2E7470EE14C6C93 * c0
            p1 = 0xCA5A826395121157 * c2
            c0, c1, c2, c3 = (p1 >> 64) ^ c1 ^ k0, p1 & MASK, (p0 >> 64) ^ c3 ^ k1, p0 & MASK
        words.extend((c0, c1, c2, c3))
    return words[:count]


_indexes = {}


def resample_indexes(n):
    """Resample b of n values takes words b n .. b n + n - 1, each floor(w n / 2^64)."""
    if n not in _indexes:
        words = philox_words(RESAMPLES * n)
        _indexes[n] = [[(w * n) >> 64 for w in words[b * n:(b + 1) * n]] for b in range(RESAMPLES)]
    return _indexes[n]


def read_results(path, statistics):
    with open(path, newline="") as f:
        lines = f.read().split("\r\n")
    assert lines[-1] == "", "the last line ends with CR LF"
    numbers = [float(line) for line in lines[:-1]]
    m, k = int(numbers[0]), int(numbers[1])
    assert k == statistics and len(numbers) == 2 + m * k
    return [numbers[2 + i * m: 2 + (i + 1) * m] for i in range(k)]


def sd(values):
    n = len(values)
    mean = math.fsum(values) / n
    return math.sqrt(math.fsum((v - mean) ** 2 for v in values) / (n - 1))


def median(values):
    s = sorted(values)
    h = len(s) // 2
    return s[h] if len(s) % 2 else (s[h - 1] + s[h]) / 2


def spread(values):
    m = median(values)
    return MAD_TO_SD * median([abs(v - m) for v in values])


def kurtosis(values):
    n = len(values)
    m = math.fsum(values) / n
    ss = math.fsum((v - m) ** 2 for v in values)
    return n * math.fsum((v - m) ** 4 for v in values) / ss ** 2 if n >= 2 and ss > 0 else math.nan


def jackknife(leave_one_out):
    n = len(leave_one_out)
    centre = math.fsum(leave_one_out) / n
    return math.sqrt((n - 1) / n * math.fsum((t - centre) ** 2 for t in leave_one_out))


def sums_without(values):
    """Exactly, for each i: the sum of squares about the mean of the values but x_i."""
    xs = [Fraction(v) for v in values]
    s1, s2, n = sum(xs), sum(x * x for x in xs), len(xs)
    return [float((s2 - x * x) - (s1 - x) ** 2 / (n - 1)) for x in xs]


def flagged(value, mcse, normal, kurt):
    """The summary's warning: heavy tails, or a normal-theory MCSE off by more than 2x."""
    if math.isnan(value) or mcse == 0:
        return False
    if kurt > HEAVY_TAILS:
        return True
    return normal > 0 and mcse > 0 and max(mcse / normal, normal / mcse) > 2


def point_measures(x, truth, reference):
    """The measures of one statistic: name -> (estimate, mcse, method, normal MCSE, flagged)."""
    finite = [v for v in x if math.isfinite(v)]
    n = len(finite)
    out = {"samplings": (len(x),), "non_finite": (len(x) - n,)}
    mean = math.fsum(finite) / n
    s = sd(finite)
    k = kurtosis(finite)
    jk_s = jackknife([math.sqrt(ss / (n - 2)) for ss in sums_without(finite)])
    normal_s = s / math.sqrt(2 * (n - 1))
    out["mean"] = (mean, s / math.sqrt(n), "formula", math.nan, flagged(mean, 1, math.nan, k))
    out["emp_se"] = (s, jk_s, "jackknife", normal_s, flagged(s, jk_s, normal_s, k))
    if truth is not None:
        bias = mean - truth
        out["bias"] = (bias, s / math.sqrt(n), "formula", math.nan, flagged(bias, 1, math.nan, k))
        rel = (bias / truth, s / math.sqrt(n) / abs(truth)) if truth else (math.nan, math.nan)
        out["rel_bias"] = rel + ("formula", math.nan, flagged(rel[0], 1, math.nan, k))
        errors = [(v - truth) ** 2 for v in finite]
        mse = math.fsum(errors) / n
        mse_mcse = math.sqrt(math.fsum((e - mse) ** 2 for e in errors) / (n * (n - 1)))
        out["mse"] = (mse, mse_mcse, "jackknife", math.nan, flagged(mse, mse_mcse, math.nan, k))
        total = math.fsum(errors)
        jk_rmse = jackknife([math.sqrt((total - e) / (n - 1)) for e in errors])
        out["rmse"] = (math.sqrt(mse), jk_rmse, "jackknife", math.nan, flagged(mse, jk_rmse, math.nan, k))
    if reference is not None:
        pairs = [(a, b) for a, b in zip(x, reference) if math.isfinite(a) and math.isfinite(b)]
        a = [p[0] for p in pairs]
        b = [p[1] for p in pairs]
        np_ = len(pairs)
        ma, mb = math.fsum(a) / np_, math.fsum(b) / np_
        saa = math.fsum((v - ma) ** 2 for v in a)
        sbb = math.fsum((v - mb) ** 2 for v in b)
        sab = math.fsum((u - ma) * (v - mb) for u, v in pairs)
        re = sbb / saa
        r = sab / math.sqrt(saa * sbb) if sbb > 0 else math.nan
        normal = 2 * re * math.sqrt(max(0.0, 1 - r * r) / (np_ - 1))
        jk = jackknife([sb / sa for sa, sb in zip(sums_without(a), sums_without(b))])
        out["rel_eff"] = (re, jk, "jackknife", normal, flagged(re, jk, normal, max(kurtosis(a), kurtosis(b))))
    medians, spreads = [], []
    for idx in resample_indexes(n):
        y = [finite[i] for i in idx]
        medians.append(median(y))
        spreads.append(spread(y))
    if truth is not None:
        out["median_bias"] = (median(finite) - truth, sd(medians), "bootstrap", math.nan, False)
    out["robust_spread"] = (spread(finite), sd(spreads), "bootstrap", math.nan, False)
    return out


def share(hits, n):
    p = hits / n
    return (p, math.sqrt(p * (1 - p) / n), "formula", math.nan, False)


def interval_measures(lower, upper, truth):
    pairs = [(a, b) for a, b in zip(lower, upper) if math.isfinite(a) and math.isfinite(b)]
    n = len(pairs)
    out = {"samplings": (len(lower),), "non_finite": (len(lower) - n,)}
    if truth is not None:
        out["coverage"] = share(sum(a <= truth <= b for a, b in pairs), n)
    mids = [(a + b) / 2 for a, b in pairs]
    centre = math.fsum(mids) / n
    be, binomial = share(sum(a <= centre <= b for a, b in pairs), n)[:2]
    shares = []
    for idx in resample_indexes(n):
        c = math.fsum(mids[j] for j in idx) / n
        shares.append(sum(pairs[j][0] <= c <= pairs[j][1] for j in idx) / n)
    boot = sd(shares)
    out["be_coverage"] = (be, boot, "bootstrap", binomial, flagged(be, boot, binomial, kurtosis(mids)))
    widths = [b - a for a, b in pairs]
    mean_width = math.fsum(widths) / n
    out["width"] = (mean_width, sd(widths) / math.sqrt(n), "formula", math.nan,
                    flagged(mean_width, 1, math.nan, kurtosis(widths)))
    return out


def model_se_measures(x, se, divisor):
    pairs = [(a, b) for a, b in zip(x, se) if math.isfinite(a) and math.isfinite(b)]
    n = len(pairs)
    v = [b * b / divisor for _, b in pairs]
    est = [a for a, _ in pairs]
    vbar = math.fsum(v) / n
    model = math.sqrt(vbar)
    var_v = math.fsum((u - vbar) ** 2 for u in v) / (n - 1)
    emp = sd(est)
    normal = model / emp * math.sqrt(var_v / (4 * n * vbar ** 2) + 1 / (2 * (n - 1)))
    total = math.fsum(v)
    jk = jackknife([math.sqrt((total - u) / (n - 1)) / math.sqrt(ss / (n - 2)) - 1
                    for u, ss in zip(v, sums_without(est))])
    rel = model / emp - 1
    return {
        "model_se": (model, math.sqrt(var_v / (4 * n * vbar)), "formula", math.nan,
                     flagged(model, 1, math.nan, kurtosis(v))),
        "rel_err_model_se": (rel, jk, "jackknife", normal, flagged(rel, jk, normal, kurtosis(est))),
    }


def value_of(spec, condition):
    spec = spec.strip()
    if spec.startswith("{") and spec.endswith("}"):
        return float(condition[spec[1:-1]])
    return float(spec)


def expected_figures(study, labels, conditions, options):
    """(condition, statistic, measure) -> figures, as the options ask."""
    truths = {}
    every = None
    for t in options.true:
        if "=" in t:
            name, value = t.rsplit("=", 1)
            truths[name] = value
        else:
            every = t
    intervals = [(i.split("=", 1)[0], *i.split("=", 1)[1].split(":")) for i in options.interval]
    figures = {}
    for c in conditions:
        cid = c["condition"]
        values = read_results(f"{study}/{cid}/results.txt", len(labels))
        by_label = dict(zip(labels, values))
        truth_of = {}
        for label in labels:
            spec = truths.get(label, every)
            truth_of[label] = None if spec is None else value_of(spec, c)
        ref = by_label[options.reference] if options.reference else None
        for label in labels:
            for measure, f in point_measures(by_label[label], truth_of[label], ref).items():
                figures[(cid, label, measure)] = f
        for name, lo, hi in intervals:
            spec = truths.get(name)
            if spec is not None:
                truth = value_of(spec, c)
            else:
                truth = truth_of[lo] if truths.get(lo, every) == truths.get(hi, every) else None
            for measure, f in interval_measures(by_label[lo], by_label[hi], truth).items():
                figures[(cid, name, measure)] = f
        for t in options.test:
            label, crit = t.rsplit("=", 1)
            crit = value_of(crit, c)
            x = [v for v in by_label[label] if math.isfinite(v)]
            figures[(cid, label, "rejection")] = share(sum(abs(v) > crit for v in x), len(x))
            figures[(cid, label, "critical")] = (crit,)
        for m in options.model_se:
            label, se = m.split("=", 1)
            divisor = 1.0
            root = re.fullmatch(r"(.*)/sqrt\((.*)\)", se)
            if root:
                se, divisor = root.group(1), value_of(root.group(2), c)
            for measure, f in model_se_measures(by_label[label], by_label[se], divisor).items():
                figures[(cid, label, measure)] = f
    return figures


def close(got, want, digits):
    """got, printed to `digits` significant digits, is want rounded there."""
    if math.isnan(want):
        return math.isnan(got)
    if want == 0 or got == 0:
        return abs(got - want) <= 1e-12
    unit = 10 ** (math.floor(math.log10(abs(want))) - digits + 1)
    return abs(got - want) <= 0.5 * unit * 1.0001 + 1e-15 * abs(want)


def number(text):
    return math.nan if text in ("", "undefined") else float(text)


def check_long(path, figures, failures):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    seen = set()
    for row in rows:
        key = (row["condition"], row["statistic"], row["measure"])
        assert key not in seen, f"{key} twice"
        seen.add(key)
        want = figures.get(key)
        if want is None:
            failures.append(f"long CSV: {key} not expected")
            continue
        if len(want) == 1:
            if int(row["estimate"]) != want[0]:
                failures.append(f"long CSV {key}: {row['estimate']} != {want[0]}")
            continue
        value, mcse, method, _, warned = want
        for got, expected, what in ((row["estimate"], value, "estimate"), (row["mcse"], mcse, "mcse")):
            if not close(number(got), expected, 10):
                failures.append(f"long CSV {key} {what}: {got}, computed {expected}")
        if row["mcse_method"] != method:
            failures.append(f"long CSV {key}: method {row['mcse_method']}, expected {method}")
        if bool(row["warning"]) != warned:
            failures.append(f"long CSV {key}: warning '{row['warning']}', expected {warned}")
    expected_keys = {k for k, v in figures.items() if len(v) > 1 or k[2] in ("samplings", "non_finite")}
    for key in sorted(expected_keys - seen):
        failures.append(f"long CSV lacks {key}")


TABLE_MEASURES = {
    "mean": "mean", "bias": "bias", "rel. bias": "rel_bias", "median bias [bs]": "median_bias",
    "emp. SE [jk]": "emp_se", "robust SE [bs]": "robust_spread", "MSE [jk]": "mse",
    "RMSE [jk]": "rmse", "coverage": "coverage", "BE coverage": "be_coverage", "width": "width",
    "rejection": "rejection", "model SE": "model_se", "rel. error [jk]": "rel_err_model_se",
}


def check_table(path, figures, failures):
    with open(path) as f:
        lines = f.read().split("\n")
    widest = max(len(line) for line in lines)
    if widest > 80:
        failures.append(f"the table is {widest} columns wide")
    header = None
    shown = set()
    for line in lines:
        if line.startswith("condition"):
            header = re.split(r"\s{2,}", line.strip())
            continue
        if not re.match(r"c\d+ ", line) or header is None:
            if not line.strip():
                header = None
            continue
        cells = dict(zip(header, re.split(r"\s{2,}", line.strip())))
        name = cells.get("statistic", cells.get("interval"))
        for heading, cell in cells.items():
            measure = TABLE_MEASURES.get(heading)
            if heading.startswith("rel. eff. vs"):
                measure = "rel_eff"
            if measure is None:
                continue
            key = (cells["condition"], name, measure)
            shown.add(key)
            want = figures.get(key)
            if want is None:
                failures.append(f"table: {key} not expected")
                continue
            value, mcse, _, _, warned = want
            m = re.fullmatch(r"(\S+) \((\S+)\)(!?)", cell)
            if cell == "undefined" and math.isnan(value):
                continue
            if not m:
                failures.append(f"table {key}: cell '{cell}'")
                continue
            if not close(float(m.group(1)), value, 4) or not close(number(m.group(2)), mcse, 2):
                failures.append(f"table {key}: {cell}, computed {value:.6g} ({mcse:.6g})")
            if bool(m.group(3)) != warned:
                failures.append(f"table {key}: {cell}, warning expected: {warned}")
    for key, want in sorted(figures.items()):
        # The table leaves out a relative bias that is nowhere defined, and
        # the mean where the bias says it.
        if key[2] == "mean" and (key[0], key[1], "bias") in shown:
            continue
        if len(want) > 1 and key not in shown and not (key[2] == "rel_bias" and math.isnan(want[0])):
            failures.append(f"the table lacks {key}")


def check_wide(path, figures, failures):
    """The columns of the earlier summary: normal-theory MCSEs for emp. SE and rel. eff."""
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    for row in rows:
        cid, stat = row["condition"], row["statistic"]
        if (cid, stat, "mean") not in figures:
            continue
        for measure in ("mean", "bias", "emp_se", "mse", "rel_eff"):
            want = figures.get((cid, stat, measure))
            if want is None:
                continue
            value, mcse, _, normal, _ = want
            earlier = normal if measure in ("emp_se", "rel_eff") else mcse
            for got, expected, what in ((row[measure], value, measure),
                                        (row[measure + "_mcse"], earlier, measure + "_mcse")):
                if not close(number(got), expected, 10):
                    failures.append(f"wide CSV {cid} {stat} {what}: {got}, computed {expected}")
        for measure in ("emp_se", "rel_eff"):
            want = figures.get((cid, stat, measure))
            if want and not close(number(row[measure + "_mcse_jackknife"]), want[1], 10):
                failures.append(f"wide CSV {cid} {stat} {measure}_mcse_jackknife: {row[measure + '_mcse_jackknife']}")


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("study")
    parser.add_argument("--long")
    parser.add_argument("--table")
    parser.add_argument("--wide")
    parser.add_argument("--true", action="append", default=[])
    parser.add_argument("--reference")
    parser.add_argument("--interval", action="append", default=[])
    parser.add_argument("--test", action="append", default=[])
    parser.add_argument("--model-se", action="append", default=[], dest="model_se")
    options = parser.parse_args(argv)
    labels = None
    with open(f"{options.study}/study.txt") as f:
        for line in f:
            if line.startswith("labels:"):
                labels = [l.strip() for l in line[len("labels:"):].split(",")]
    with open(f"{options.study}/conditions.csv", newline="") as f:
        conditions = list(csv.DictReader(f))
    figures = expected_figures(options.study, labels, conditions, options)
    failures = []
    if options.long:
        check_long(options.long, figures, failures)
    if options.table:
        check_table(options.table, figures, failures)
    if options.wide:
        check_wide(options.wide, figures, failures)
    for f in failures[:40]:
        print("FAIL:", f)
    if len(failures) > 40:
        print(f"... and {len(failures) - 40} more")
    print(f"{len(figures)} figures computed, {len(failures)} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
