"""Prints the benchmark figures and their ratios against the targets.

  report.py BENCH_JSON SCIPY_JSON
"""
import json
import sys


def medians(path):
    data = json.load(open(path))
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        out[name] = b
    return data["context"], out


def held(value, target):
    """'held' or 'NOT HELD' for a target written '<= x' or '>= x'; '' otherwise."""
    op, _, bound = target.partition(" ")
    if op not in ("<=", ">="):
        return ""
    ok = value <= float(bound) if op == "<=" else value >= float(bound)
    return "held" if ok else "NOT HELD"


def print_targets(rows):
    """Each (label, value, target) with whether the target holds."""
    for label, value, target in rows:
        print(f"{label:<40}{value:>8.2f}   target {target:<11}{held(value, target)}")


def print_figures(figures, digits):
    for label, value in figures:
        print(f"{label:<44}{value:>10.{digits}f}")


def main():
    context, bench = medians(sys.argv[1])
    scipy = json.load(open(sys.argv[2]))
    counts = [100, 500, 10000, 1000000, 10000000]

    def ns(name, n):
        return bench[f"{name}/{n}"]["ns_per_value"]

    print(f"machine: {context.get('host_name', '?')}, {context['num_cpus']} CPUs at "
          f"{context['mhz_per_cpu']} MHz; medians of {bench['Floor/100'].get('repetitions', '?')} runs")
    print()
    # The rows have the names of the README's table.
    width = 44
    header = f"{'ns per value':<{width}}" + "".join(f"{n:>11}" for n in counts)
    print(header)
    for name, label in [("Floor", "floor (the latency chain alone)"), ("HighPass", "HighPass"),
                        ("Kestravane", "Kestravane"), ("KestravaneWarm", "Kestravane, warm scratch memory"),
                        ("KestravanePlain", "the oscillator's steps one after another")]:
        print(f"{label:<{width}}" + "".join(f"{ns(name, n):>11.2f}" for n in counts))
    for name, label in [("highpass", "scipy lfilter, float64"), ("oscillator", "scipy, two lfilter calls and numpy")]:
        print(f"{label:<{width}}" + "".join(f"{scipy[name][str(n)]:>11.2f}" for n in counts))
    print(f"{'Kestravane page faults per call':<{width}}" + "".join(f"{bench[f'Kestravane/{n}']['faults_per_call']:>11.1f}" for n in counts))
    print(f"{'Kestravane peak heap bytes per value':<{width}}" + "".join(f"{bench[f'Kestravane/{n}']['peak_bytes_per_value']:>11.2f}" for n in counts))
    print(f"{'HighPass peak heap bytes':<{width}}" + "".join(f"{bench[f'HighPass/{n}']['peak_heap_bytes']:>11.0f}" for n in counts))
    print()
    coefficient_ns = bench["CoefficientSet"]["real_time"]
    long_ns = bench["LongPeriodCoefficientSet"]["real_time"]
    print(f"coefficient set, periods 2..257: {coefficient_ns:.1f} ns; long periods: {long_ns:.1f} ns")
    print()
    fault_share = 1 - ns("KestravaneWarm", 1000000) / ns("Kestravane", 1000000)
    rows = [
        ("HighPass 10^6 / floor", ns("HighPass", 1000000) / ns("Floor", 1000000), "<= 1.10"),
        ("Kestravane / HighPass at 10^4", ns("Kestravane", 10000) / ns("HighPass", 10000), "<= 1.25"),
        ("Kestravane / HighPass at 500", ns("Kestravane", 500) / ns("HighPass", 500), "<= 1.30"),
        ("warm Kestravane / HighPass at 10^6", ns("KestravaneWarm", 1000000) / ns("HighPass", 1000000), "<= 1.25"),
        ("cold Kestravane / HighPass at 10^6", ns("Kestravane", 1000000) / ns("HighPass", 1000000), "<= 1.15"),
        ("faults per call at 10^6", bench["Kestravane/1000000"]["faults_per_call"], "<= 4"),
        ("faults per call at 10^7", bench["Kestravane/10000000"]["faults_per_call"], "<= 4"),
        ("plain / fused Kestravane at 10^4", ns("KestravanePlain", 10000) / ns("Kestravane", 10000), "(baseline)"),
    ]
    for n, label in [(10000, "10^4"), (1000000, "10^6"), (10000000, "10^7")]:
        rows.append((f"scipy highpass / HighPass at {label}", scipy["highpass"][str(n)] / ns("HighPass", n), ">= 1.5"))
        rows.append((f"scipy oscillator / Kestravane at {label}", scipy["oscillator"][str(n)] / ns("Kestravane", n),
                     ">= 3" if n < 1000000 else ">= 3.5"))
        if n >= 1000000:
            rows.append((f"  the same, warm scratch memory", scipy["oscillator"][str(n)] / ns("KestravaneWarm", n), ">= 3"))
    print_targets(rows)
    print(f"{'page-fault share of Kestravane at 10^6':<40}{100 * fault_share:>7.1f}%")

    print()
    print("series library (ns per value; one thread unless named)")

    def series(prefix):
        return next(b for name, b in bench.items() if name.startswith(prefix + "/") or name == prefix)["ns_per_value"]

    figures = [
        ("high_pass_many, 1,000 x 10^4", series("HighPassMany")),
        ("HighPass on each of them", series("HighPassLoop")),
        ("high_pass_many, sweep of 256 over 10^5", series("HighPassSweep")),
        ("HighPass for each period", series("HighPassSweepLoop")),
        ("oscillator_many, 1,000 x 10^4", series("OscillatorMany")),
        ("Kestravane on each of them", series("KestravaneLoop")),
        ("high_pass_many, 2,000 x 10^5, all threads", series("HighPassManyAllThreads")),
        ("copy of the same bytes, all threads", series("CopyAllThreads")),
        ("the chain with its state through memory", series("StreamFloor")),
        ("high-pass stream, next()", series("HighPassStream")),
        ("oscillator stream, next()", series("OscillatorStream")),
        ("scipy lfilter, 2-D, axis 1", scipy["highpass_2d"]),
    ]
    print_figures(figures, 3)
    floor = ns("Floor", 1000000)
    rows = [
        ("high_pass_many 1,000 x 10^4, ns", series("HighPassMany"), "<= 0.8"),
        ("  throughput / HighPass", series("HighPassLoop") / series("HighPassMany"), ">= 6"),
        ("sweep 256 x 10^5, ns", series("HighPassSweep"), "<= 0.8"),
        ("  throughput / HighPass", series("HighPassSweepLoop") / series("HighPassSweep"), ">= 6"),
        ("oscillator_many 1,000 x 10^4, ns", series("OscillatorMany"), "<= 1.6"),
        ("all threads / copy, throughput", series("CopyAllThreads") / series("HighPassManyAllThreads"), ">= 0.5"),
        # A bar's latency floor: the recursion with its state stored and
        # loaded back between calls, as any stream in the caller's memory
        # must; the in-register chain of one whole-series call is shown too.
        ("high-pass stream / latency floor", series("HighPassStream") / series("StreamFloor"), "<= 1.3"),
        ("oscillator stream / latency floor", series("OscillatorStream") / series("StreamFloor"), "<= 1.5"),
        ("high-pass stream / in-register chain", series("HighPassStream") / floor, "(shown)"),
        ("oscillator stream / in-register chain", series("OscillatorStream") / floor, "(shown)"),
        ("scipy 2-D / high_pass_many", scipy["highpass_2d"] / series("HighPassMany"), ">= 10"),
    ]
    print_targets(rows)

    if len(sys.argv) > 4:
        tool = json.load(open(sys.argv[4]))
        print()
        print("kestravane tool, oscillator over 10^7 rows of time and close")
        mb = tool["bytes"] / 1e6
        figures = [
            ("CSV size, MB", mb),
            ("tool, seconds", tool["tool_seconds"]),
            ("pandas pipeline, seconds", tool["pandas_seconds"]),
            ("peak memory at 10^7 rows, MiB", tool["peak_kib_1e7"] / 1024),
            ("peak memory at 10^8 rows (a pipe), MiB", tool["peak_kib_1e8"] / 1024),
        ]
        print_figures(figures, 2)
        rows = [
            ("tool throughput, MB/s", mb / tool["tool_seconds"], ">= 150"),
            ("pandas / tool", tool["pandas_seconds"] / tool["tool_seconds"], ">= 15"),
            ("peak memory at 10^8, MiB", tool["peak_kib_1e8"] / 1024, "<= 24"),
        ]
        print_targets(rows)

    if len(sys.argv) > 3:
        python = json.load(open(sys.argv[3]))
        print()
        print("Python package (microseconds per call)")
        figures = [
            ("HighPass, 10^4 float32, through ctypes", python["c_call_1d"]),
            ("high_pass, 10^4 float32", python["python_1d"]),
            ("high_pass, 10^4 float64", python["python_1d_float64"]),
            ("Kestravane, 10^4 float32, through ctypes", python["c_oscillator_1d"]),
            ("oscillator, 10^4 float32", python["python_oscillator_1d"]),
            ("high-pass C extend loop, 2 x 10^6", python["c_extend"]),
            ("HighPassStream.extend, 2 x 10^6", python["python_extend"]),
            ("oscillator C extend loop, 2 x 10^6", python["c_oscillator_extend"]),
            ("OscillatorStream.extend, 2 x 10^6", python["python_oscillator_extend"]),
            ("HighPassStream.update, one value", python["python_update"]),
            ("high_pass, 1,000 x 10^4, all threads", python["python_2d"]),
            ("high_pass, 1,000 x 10^4, one thread", python["python_2d_one_thread"]),
            ("scipy lfilter, the same array, axis -1", python["scipy_2d"]),
        ]
        print_figures(figures, 1)
        rows = [
            ("high_pass / HighPass, 10^4 float32", python["python_1d"] / python["c_call_1d"], "<= 1.15"),
            ("  float64's rounding and check, us", python["python_1d_float64"] - python["python_1d"], "(shown)"),
            ("oscillator / Kestravane, 10^4 float32", python["python_oscillator_1d"] / python["c_oscillator_1d"], "(shown)"),
            ("HighPassStream.extend / its C loop", python["python_extend"] / python["c_extend"], "<= 1.3"),
            ("OscillatorStream.extend / its C loop",
             python["python_oscillator_extend"] / python["c_oscillator_extend"], "<= 1.3"),
            ("scipy 2-D / high_pass 2-D", python["scipy_2d"] / python["python_2d"], ">= 10"),
            ("  the same, one thread", python["scipy_2d"] / python["python_2d_one_thread"], "(shown)"),
        ]
        print_targets(rows)


if __name__ == "__main__":
    main()
