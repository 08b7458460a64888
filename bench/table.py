#!/usr/bin/env python3
"""Joins the benchmark results of one `make bench` run with bench/targets.tsv into one table.

    python3 bench/table.py OUT_DIR [TARGETS]

OUT_DIR holds core.json, assets.json, photo.json (Google Benchmark JSON) and
figures.jsonl (one JSON object per browser or loopback figure). A figure that did not
run is shown as missing; the exit status is 0 either way (the table is the report).
"""
import glob
import json
import os
import re
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
FROM_MS = {"ms": 1.0, "us": 1e3, "s": 1e-3}
FILES = {"gb": "core*.json", "gb2": "assets.json", "gb3": "photo.json"}


def load_gb(pattern):
    runs = []
    for path in sorted(glob.glob(pattern)):
        try:
            with open(path) as f:
                runs += json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            pass
    return runs


def load_figures(path):
    figs = {}
    try:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line:
                    d = json.loads(line)
                    figs[d["name"]] = d   # the last run of a name counts
    except (OSError, ValueError):
        pass
    return figs


class Results:
    def __init__(self, out):
        self.gb = {k: load_gb(os.path.join(out, v)) for k, v in FILES.items()}
        self.figs = load_figures(os.path.join(out, "figures.jsonl"))

    def gb_entry(self, kind, key):
        found = [b for b in self.gb[kind]
                 if b.get("run_name", b["name"]) == key or b.get("run_name", b["name"]).startswith(key + "/")]
        if not found:
            return None
        for b in found:   # repetitions: the median
            if b.get("aggregate_name") == "median":
                return b
        return found[0]

    def value(self, source, unit):
        """The figure in `unit`, or None when it did not run."""
        if source == "-":
            return None
        kind, _, rest = source.partition(":")
        if kind == "j":
            name, _, field = rest.rpartition(".")
            d = self.figs.get(name)
            v = d.get(field) if d else None
            return None if v is None else float(v) * FROM_MS.get(unit, 1.0)
        key, _, counter = rest.partition("#")
        key, _, clock = key.partition("@")
        b = self.gb_entry(kind, key)
        if b is None or b.get("error_occurred"):
            return None
        if counter:
            v = b.get(counter)
            return None if v is None else float(v)
        t = b["cpu_time" if clock == "cpu" else "real_time"] * TO_MS[b.get("time_unit", "ns")]
        return t * FROM_MS.get(unit, 1.0)


def holds(target, v, beside):
    """None for a figure without a target; otherwise whether every condition holds."""
    if target == "report":
        return None
    ok = True
    for cond in target.split():
        m = re.fullmatch(r"(<=|<|>=)([0-9.]+)(x?)", cond)
        if not m:
            raise ValueError("bad target " + cond)
        op, n, ratio = m.group(1), float(m.group(2)), m.group(3)
        if ratio:
            if not beside:
                return False
            x = v / beside
        else:
            x = v
        ok = ok and (x <= n if op == "<=" else x < n if op == "<" else x >= n)
    return ok


def label(unit):
    return "µs" if unit == "us" else unit


def fmt(v, unit):
    if v is None:
        return "-"
    if abs(v) >= 100:
        s = f"{v:.0f}"
    elif abs(v) >= 10:
        s = f"{v:.1f}"
    elif abs(v) >= 1:
        s = f"{v:.2f}"
    else:
        s = f"{v:.3f}"
    return s + (" " + label(unit) if unit else "")


def main():
    out = sys.argv[1]
    targets = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "targets.tsv")
    r = Results(out)
    rows = []
    counts = {"holds": 0, "SHORT": 0, "missing": 0, "reported": 0}
    with open(targets) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            figure, source, beside_src, unit, target, issue = line.rstrip("\n").split("\t")
            v = r.value(source, unit)
            b = r.value(beside_src, unit)
            ratio = f"{v / b:.2f}x" if v is not None and b else "-"
            if v is None:
                verdict = "missing"
            else:
                h = holds(target, v, b)
                verdict = "reported" if h is None else "holds" if h else "SHORT"
            counts[verdict] += 1
            shown_target = " ".join(c if c == "report" or c.endswith("x") or not unit else c + " " + label(unit)
                                    for c in target.split())
            rows.append((issue, figure.strip(), fmt(v, unit), shown_target, fmt(b, unit), ratio, verdict))
    head = ("#", "figure", "value", "target", "bare SQL / beside", "ratio", "holds")
    widths = [max(len(x[i]) for x in rows + [head]) for i in range(len(head))]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*head))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line.format(*row))
    print()
    print(", ".join(f"{n} {k}" for k, n in counts.items()))


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:
        pass
