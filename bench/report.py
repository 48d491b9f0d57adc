"""The benchmark figures and their ratios against the targets, as text on
standard output and, with --markdown, as the performance page.

  report.py BENCH_JSON SCIPY_JSON [PYTHON_JSON [TOOL_JSON]] [--javascript JS_JSON]
            [--markdown PAGE --date DATE --command COMMAND]

JS_JSON is what `js/bench/run --json` writes: the npm package in Node, both
of its WebAssembly builds, with the native exports timed in the same run.

A figure missing from the inputs is shown as '-' and its ratios with it, so
that a partial run still gives a whole report.
"""
import argparse
import json
import re

COUNTS = [100, 500, 10000, 1000000, 10000000]
POWERS = {100: "100", 500: "500", 10000: "10^4", 1000000: "10^6", 10000000: "10^7"}

INTRODUCTION = """\
Each filter output waits for the one before it through a chain that no exact
implementation can shorten (widen, multiply by A, add d G, add the B term,
round to single): the first row, that chain alone, is the floor. The
oscillator's two filters are independent chains, so `Kestravane` runs both
in one pass over the input and hides the sum of squares and the divisions in
their latency. "The oscillator's steps one after another" is the same
arithmetic as its definition reads (two passes, the difference, the sum, the
scaling); scipy's `lfilter` (float64, not bit-exact) is the usual
alternative.

Medians of repeated runs. The library's one-thread benchmarks and the tool
run pinned to one CPU (`taskset`), so that the scheduler moving them between
CPUs is not in their figures; the all-threads benchmarks, the Python package
and scipy run free. Each target is marked "held" or "NOT HELD"."""

FAULTS = """\
`Kestravane` takes its three scratch series of `count` floats from `malloc`
but writes only the first 100 differences into them (both filters' values,
and every later difference, are used in the step that forms them and never
stored). Large requests are mapped fresh on every call and pages that are
never written are never faulted in, so a call costs a few minor page faults
(one per block's header) and the cold call runs as fast as the warm one.
`HighPass` allocates nothing."""

STREAMS = """\
A stream's state lives in the caller's memory between bars, so every bar's
chain also waits for its last output to be stored and loaded back: "the
chain with its state through memory" is that floor. The series library's
many-functions run independent series in the vector lanes, so their figure
is below the one-series floor."""

JAVASCRIPT = """\
The npm package in Node, run by `js/bench/run` in turn with the native
exports on one CPU (`taskset`), in rounds: medians of each round's medians.
A call copies its values into the module's memory and its results out; a new
result is a new `Float32Array`, whose pages the system supplies and zeroes as
they are first written: "a new array alone" is that cost. The 1,000 series
(40 MB, and as much again for the results) do not fit in the caches, so every
copy of them runs at the memory's speed."""

TOOL = """\
Most lines of such a file are read in a few steps (the line's bytes classed
sixteen at a time, the value from them) and, where the value is already its
shortest form, copied as they stand; the results are formatted in batches of
64 rows."""


def medians(path):
    data = json.load(open(path))
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b
    return data["context"], out


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def held(value, target):
    """'held' or 'NOT HELD' for a target written '<= x' or '>= x'; '' otherwise."""
    op, _, bound = target.partition(" ")
    if value is None or op not in ("<=", ">="):
        return ""
    ok = value <= float(bound) if op == "<=" else value >= float(bound)
    return "held" if ok else "NOT HELD"


class Report:
    """Sections of figures (label, value) and of targets (label, value,
    target), each with an optional paragraph for the page."""

    def __init__(self):
        self.sections = []

    def table(self, title, header, rows, digits, note=None):
        self.sections.append(("table", title, header, rows, digits, note))

    def figures(self, title, rows, digits, note=None):
        self.sections.append(("figures", title, None, rows, digits, note))

    def targets(self, title, rows):
        self.sections.append(("targets", title, None, rows, 2, None))

    def text(self, preamble):
        lines = [preamble, ""]
        for kind, title, header, rows, digits, _ in self.sections:
            if title:
                lines.append(title)
            if kind == "table":
                lines.append(f"{header[0]:<44}" + "".join(f"{h:>11}" for h in header[1:]))
                for label, values in rows:
                    lines.append(f"{label:<44}" + "".join(f"{show(v, digits):>11}" for v in values))
            elif kind == "figures":
                lines += [f"{label:<44}{show(value, digits):>10}" for label, value in rows]
            else:
                lines += [f"{label:<44}{show(value, 2):>8}   target {target:<11}{held(value, target)}"
                          for label, value, target in rows]
            lines.append("")
        return "\n".join(lines)

    def markdown(self, heading):
        lines = [heading, ""]
        for kind, title, header, rows, digits, note in self.sections:
            if title:
                lines += [f"## {title}" if kind != "targets" else f"**{title}**", ""]
            if note:
                lines += [note, ""]
            if kind == "table":
                lines.append("| " + " | ".join(header) + " |")
                lines.append("|---|" + "---:|" * (len(header) - 1))
                lines += ["| " + label + " | " + " | ".join(show(v, digits) for v in values) + " |"
                          for label, values in rows]
            elif kind == "figures":
                lines += ["| | |", "|---|---:|"]
                lines += [f"| {label} | {show(value, digits)} |" for label, value in rows]
            else:
                lines += ["| ratio | this run | target | |", "|---|---:|---|---|"]
                lines += [f"| {label} | {show(value, 2)} | {target} | {held(value, target)} |"
                          for label, value, target in rows]
            lines.append("")
        return "\n".join(lines)


def show(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def cpu_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return re.sub(r"\s+", " ", line.split(":", 1)[1].strip())
    except OSError:
        pass
    return None


def javascript_sections(report, js):
    native = js.get("native", {})
    builds = [js.get("simd128", {}), js.get("scalar", {})]

    def row(label, key, native_key=None):
        return (label, [b.get(key) for b in builds] + [native.get(native_key) if native_key else None])

    report.table("The npm package", ["ns per value", "SIMD128", "no SIMD", "native"], [
        row("highPass, 10^6 values", "highPass", "HighPass"),
        row("highPass, 10^6 values, into out", "highPassOut"),
        row("a new Float32Array of 10^6 values alone", "freshArray"),
        row("oscillator, 10^6 values", "oscillator", "Kestravane"),
        row("highPassMany, 1,000 x 10^4", "highPassMany"),
        row("highPass on each of them", "highPassEach"),
        row("highPassMany, 1,000 x 10^4, into out", "highPassManyOut"),
        row("highPass on each of them, into out", "highPassEachOut"),
        row("oscillatorMany, 1,000 x 10^4", "oscillatorMany"),
        row("oscillator on each of them", "oscillatorEach"),
    ], 2, JAVASCRIPT)
    simd, scalar = builds
    report.targets("The npm package's targets", [
        ("highPass 10^6 / HighPass, SIMD128 build", ratio(simd.get("highPass"), native.get("HighPass")), "<= 1.3"),
        ("highPass 10^6 / HighPass, build without", ratio(scalar.get("highPass"), native.get("HighPass")), "<= 1.3"),
        ("highPass 10^6 into out / HighPass, SIMD128", ratio(simd.get("highPassOut"), native.get("HighPass")),
         "(shown)"),
        ("oscillator 10^6 / Kestravane, SIMD128", ratio(simd.get("oscillator"), native.get("Kestravane")), "(shown)"),
        ("highPass on each / highPassMany, SIMD128", ratio(simd.get("highPassEach"), simd.get("highPassMany")),
         ">= 3"),
        ("the same into out, SIMD128", ratio(simd.get("highPassEachOut"), simd.get("highPassManyOut")), ">= 3"),
        ("oscillator on each / oscillatorMany, SIMD128",
         ratio(simd.get("oscillatorEach"), simd.get("oscillatorMany")), "(shown)"),
    ])


def build(context, bench, scipy, python, tool, js=None):
    def get(name, field="ns_per_value"):
        b = bench.get(name)
        return None if b is None else b.get(field)

    def ns(name, n):
        return get(f"{name}/{n}")

    def series(prefix):
        b = next((b for name, b in bench.items() if name.startswith(prefix + "/") or name == prefix), None)
        return None if b is None else b.get("ns_per_value")

    def baseline(name, n=None):
        value = scipy.get(name)
        return value.get(str(n)) if isinstance(value, dict) else value

    report = Report()
    rows = [(label, [ns(name, n) for n in COUNTS]) for name, label in [
        ("Floor", "floor (the latency chain alone)"), ("HighPass", "HighPass"),
        ("Kestravane", "Kestravane"), ("KestravaneWarm", "Kestravane, warm scratch memory"),
        ("KestravanePlain", "the oscillator's steps one after another")]]
    rows += [(label, [baseline(name, n) for n in COUNTS]) for name, label in [
        ("highpass", "scipy lfilter, float64"), ("oscillator", "scipy, two lfilter calls and numpy")]]
    report.table("The module", ["ns per value"] + [POWERS[n] for n in COUNTS], rows, 2, INTRODUCTION)
    rows = [("Kestravane page faults per call", [get(f"Kestravane/{n}", "faults_per_call") for n in COUNTS]),
            ("Kestravane peak heap bytes per value",
             [get(f"Kestravane/{n}", "peak_bytes_per_value") for n in COUNTS]),
            ("HighPass peak heap bytes", [get(f"HighPass/{n}", "peak_heap_bytes") for n in COUNTS])]
    report.table("Memory", ["per call"] + [POWERS[n] for n in COUNTS], rows, 1, FAULTS)
    report.figures(None, [("coefficient set, periods 2..257, ns", get("CoefficientSet", "real_time")),
                          ("coefficient set, long periods, ns", get("LongPeriodCoefficientSet", "real_time"))], 1)
    rows = [
        ("HighPass 10^6 / floor", ratio(ns("HighPass", 1000000), ns("Floor", 1000000)), "<= 1.10"),
        ("Kestravane / HighPass at 10^4", ratio(ns("Kestravane", 10000), ns("HighPass", 10000)), "<= 1.25"),
        ("Kestravane / HighPass at 500", ratio(ns("Kestravane", 500), ns("HighPass", 500)), "<= 1.30"),
        ("warm Kestravane / HighPass at 10^6", ratio(ns("KestravaneWarm", 1000000), ns("HighPass", 1000000)), "<= 1.25"),
        ("cold Kestravane / HighPass at 10^6", ratio(ns("Kestravane", 1000000), ns("HighPass", 1000000)), "<= 1.15"),
        ("faults per call at 10^6", get("Kestravane/1000000", "faults_per_call"), "<= 4"),
        ("faults per call at 10^7", get("Kestravane/10000000", "faults_per_call"), "<= 4"),
        ("plain / fused Kestravane at 10^4", ratio(ns("KestravanePlain", 10000), ns("Kestravane", 10000)), "(baseline)"),
    ]
    for n in (10000, 1000000, 10000000):
        rows.append((f"scipy highpass / HighPass at {POWERS[n]}", ratio(baseline("highpass", n), ns("HighPass", n)), ">= 1.5"))
        rows.append((f"scipy oscillator / Kestravane at {POWERS[n]}", ratio(baseline("oscillator", n), ns("Kestravane", n)),
                     ">= 3" if n < 1000000 else ">= 3.5"))
        if n >= 1000000:
            rows.append((f"scipy oscillator / warm Kestravane at {POWERS[n]}", ratio(baseline("oscillator", n), ns("KestravaneWarm", n)), ">= 3"))
    report.targets("The module's targets", rows)

    report.figures("The series library", [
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
        ("scipy lfilter, 2-D, axis 1", baseline("highpass_2d")),
    ], 3, "ns per value, one thread unless named.\n\n" + STREAMS)
    floor = ns("Floor", 1000000)
    report.targets("The series library's targets", [
        ("high_pass_many 1,000 x 10^4, ns", series("HighPassMany"), "<= 0.8"),
        ("high_pass_many throughput / HighPass", ratio(series("HighPassLoop"), series("HighPassMany")), ">= 6"),
        ("sweep 256 x 10^5, ns", series("HighPassSweep"), "<= 0.8"),
        ("sweep throughput / HighPass", ratio(series("HighPassSweepLoop"), series("HighPassSweep")), ">= 6"),
        ("oscillator_many 1,000 x 10^4, ns", series("OscillatorMany"), "<= 1.6"),
        ("all threads / copy, throughput", ratio(series("CopyAllThreads"), series("HighPassManyAllThreads")), ">= 0.5"),
        # A bar's latency floor: the recursion with its state stored and
        # loaded back between calls, as any stream in the caller's memory
        # must; the in-register chain of one whole-series call is shown too.
        ("high-pass stream / latency floor", ratio(series("HighPassStream"), series("StreamFloor")), "<= 1.3"),
        ("oscillator stream / latency floor", ratio(series("OscillatorStream"), series("StreamFloor")), "<= 1.5"),
        ("high-pass stream / in-register chain", ratio(series("HighPassStream"), floor), "(shown)"),
        ("oscillator stream / in-register chain", ratio(series("OscillatorStream"), floor), "(shown)"),
        ("scipy 2-D / high_pass_many", ratio(baseline("highpass_2d"), series("HighPassMany")), ">= 10"),
    ])

    if tool is not None:
        mb = None if tool.get("bytes") is None else tool["bytes"] / 1e6
        seconds = tool.get("tool_seconds")

        def mib(key):
            return None if tool.get(key) is None else tool[key] / 1024

        report.figures("The kestravane tool", [
            ("CSV size, MB", mb),
            ("tool, seconds", seconds),
            ("pandas pipeline, seconds", tool.get("pandas_seconds")),
            ("peak memory at 10^7 rows, MiB", mib("peak_kib_1e7")),
            ("peak memory at 10^8 rows (a pipe), MiB", mib("peak_kib_1e8")),
        ], 2, "The oscillator over 10^7 rows of time and close, against the pandas pipeline "
              "(`read_csv`, two `lfilter` calls, `to_csv`).\n\n" + TOOL)
        report.targets("The tool's targets", [
            ("tool throughput, MB/s", ratio(mb, seconds), ">= 150"),
            ("pandas / tool", ratio(tool.get("pandas_seconds"), seconds), ">= 15"),
            ("peak memory at 10^8, MiB", mib("peak_kib_1e8"), "<= 24"),
        ])
        if tool.get("all_threads_file") is not None:
            t = tool.get
            report.figures("The tool on every core, many series and sweeps", [
                ("processors", t("processors")),
                ("--threads 1, to a new file, seconds", t("one_thread_file")),
                ("every thread, to a new file, seconds", t("all_threads_file")),
                ("every thread, replacing a file, seconds", t("all_threads_file_replacing")),
                ("every thread, to /dev/null, seconds", t("all_threads_null")),
                ("--threads 1, pipe in and out, seconds", t("one_thread_pipe")),
                ("every thread, pipe in and out, seconds", t("all_threads_pipe")),
                ("--by symbol (1,000 symbols), one thread, seconds", t("by_one_thread")),
                ("--by symbol (1,000 symbols), every thread, seconds", t("by_all_threads")),
                ("8 periods, one thread, to a new file, seconds", t("sweep_one_thread")),
                ("8 periods, every thread, to a new file, seconds", t("sweep_all_threads")),
                ("8 periods, every thread, replacing a file, seconds", t("sweep_all_threads_replacing")),
                ("8 periods, every thread, to /dev/null, seconds", t("sweep_all_threads_null")),
                ("writing one period's bytes to a new file, 1 MiB a write, seconds", t("write_floor_one")),
                ("writing 8 periods' bytes to a new file, 1 MiB a write, seconds", t("write_floor_sweep")),
                ("peak memory at 10^8 rows, a pipe, every thread, MiB", mib("peak_kib_1e8_all_threads")),
            ], 2, "`highpass --period 20` over 10^7 rows of time and close (and of time, symbol and close for "
                  "`--by`); one-thread runs pinned to one CPU, the others free. A run to a file writes a new "
                  "one (the last run's output is removed first, untimed): replacing a file adds the time the "
                  "kernel takes to free the old one's cached pages, shown apart. The sweep's runs and the one "
                  "period's, to a file and to /dev/null, are interleaved; the write floor is the time to write "
                  "as many bytes as the run's output into a new file (its blocks allocated first, as the tool "
                  "allocates them ahead), which a run to a file cannot beat.")
            report.targets("The targets on every core", [
                ("every thread / one, to a file (speed-up)", ratio(t("one_thread_file"), t("all_threads_file")), ">= 4"),
                ("every thread / one, a pipe (speed-up)", ratio(t("one_thread_pipe"), t("all_threads_pipe")), ">= 2.5"),
                ("--by / one series, one thread (throughput)", ratio(t("one_thread_file"), t("by_one_thread")), ">= 0.8"),
                ("--by / one series, every thread (throughput)", ratio(t("all_threads_file"), t("by_all_threads")), ">= 0.8"),
                ("8 periods / one, every thread (time)", ratio(t("sweep_all_threads"), t("all_threads_file")), "<= 2"),
                ("8 periods / one, every thread, to /dev/null (time)",
                 ratio(t("sweep_all_threads_null"), t("all_threads_null")), "(shown)"),
                ("8 periods' write floor / one period, every thread, to a file (time)",
                 ratio(t("write_floor_sweep"), t("all_threads_file")), "(shown)"),
                ("peak memory at 10^8, every thread, MiB", mib("peak_kib_1e8_all_threads"), "<= 64"),
            ])

    if python is not None:
        p = python.get
        report.figures("The Python package", [
            ("HighPass, 10^4 float32, through ctypes", p("c_call_1d")),
            ("high_pass, 10^4 float32", p("python_1d")),
            ("high_pass, 10^4 float64", p("python_1d_float64")),
            ("Kestravane, 10^4 float32, through ctypes", p("c_oscillator_1d")),
            ("oscillator, 10^4 float32", p("python_oscillator_1d")),
            ("high-pass C extend loop, 2 x 10^6", p("c_extend")),
            ("HighPassStream.extend, 2 x 10^6", p("python_extend")),
            ("oscillator C extend loop, 2 x 10^6", p("c_oscillator_extend")),
            ("OscillatorStream.extend, 2 x 10^6", p("python_oscillator_extend")),
            ("HighPassStream.update, one value", p("python_update")),
            ("two threads, each HighPassStream.extend", p("python_extend_two_threads")),
            ("high_pass, 1,000 x 10^4, all threads", p("python_2d")),
            ("high_pass, 1,000 x 10^4, one thread", p("python_2d_one_thread")),
            ("scipy lfilter, the same array, axis -1", p("scipy_2d")),
        ], 1, "Microseconds per call; one CPU (taskset) except the all-threads rows and scipy.")
        float64_cost = None
        if p("python_1d_float64") is not None and p("python_1d") is not None:
            float64_cost = p("python_1d_float64") - p("python_1d")
        report.targets("The Python package's targets", [
            ("high_pass / HighPass, 10^4 float32", ratio(p("python_1d"), p("c_call_1d")), "<= 1.15"),
            ("float64's rounding and check, us", float64_cost, "(shown)"),
            ("oscillator / Kestravane, 10^4 float32", ratio(p("python_oscillator_1d"), p("c_oscillator_1d")),
             "(shown)"),
            ("HighPassStream.extend / its C loop", ratio(p("python_extend"), p("c_extend")), "<= 1.3"),
            ("OscillatorStream.extend / its C loop",
             ratio(p("python_oscillator_extend"), p("c_oscillator_extend")), "<= 1.3"),
            ("two threads' extend / one thread's", ratio(p("python_extend_two_threads"), p("python_extend")),
             "(shown)"),
            ("scipy 2-D / high_pass 2-D", ratio(p("scipy_2d"), p("python_2d")), ">= 10"),
            ("scipy 2-D / high_pass 2-D, one thread", ratio(p("scipy_2d"), p("python_2d_one_thread")), "(shown)"),
        ])
    if js is not None:
        javascript_sections(report, js)
    return report


def machine(context):
    model = cpu_model()
    cpus = f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz"
    return f"{model}, {cpus}" if model else cpus


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("inputs", nargs="+", help="BENCH_JSON SCIPY_JSON [PYTHON_JSON [TOOL_JSON]]")
    parser.add_argument("--javascript", help="the npm package's figures (js/bench/run --json)")
    parser.add_argument("--markdown", help="write the performance page here too")
    parser.add_argument("--date", help="the day of the run, for the page")
    parser.add_argument("--command", default="bench/run-benchmarks", help="the command, for the page")
    args = parser.parse_args()
    paths = args.inputs + [None] * (4 - len(args.inputs))
    context, bench = medians(paths[0])
    scipy = json.load(open(paths[1]))
    python = json.load(open(paths[2])) if paths[2] else None
    tool = json.load(open(paths[3])) if paths[3] else None
    js = json.load(open(args.javascript)) if args.javascript else None
    report = build(context, bench, scipy, python, tool, js)
    repetitions = next(iter(bench.values()), {}).get("repetitions", "?")
    print(report.text(f"machine: {machine(context)}; medians of {repetitions} runs"))
    if args.markdown:
        heading = (f"# Performance\n\nThe benchmark's own report, written by `{args.command}` on "
                   f"{args.date}: {machine(context)}, medians of {repetitions} runs. Run it again to "
                   f"rewrite this page; compare ratios within one run, not figures across machines.")
        with open(args.markdown, "w") as page:
            page.write(report.markdown(heading))


if __name__ == "__main__":
    main()
