"""The C# binding (the build's Kestravane.cs), compiled with Mono's mcs and run
with mono on the Linux libraries: every path of the managed API against the
C exports bit for bit on the shared corpus, the settings table's messages,
the stream structs against the C header, the imports against the export
lists, and the example host against the tool.

Environment: KESTRAVANE_BUILD_DIR (the build: its libraries, Kestravane.cs,
corpus tool, layout printer and kestravane tool), KESTRAVANE_SOURCE_DIR."""
import os
import struct
import subprocess

import pytest

BUILD = os.environ["KESTRAVANE_BUILD_DIR"]
SOURCE = os.environ["KESTRAVANE_SOURCE_DIR"]
BINDING = os.path.join(BUILD, "bindings/dotnet/Kestravane.cs")

CONFIG = """<configuration>
  <dllmap dll="Kestravane" target="libKestravane.so.1"/>
  <dllmap dll="KestravaneSeries" target="libKestravaneSeries.so.1"/>
</configuration>
"""


def compile_program(directory, name, *sources, flags=()):
    """An .exe from Kestravane.cs and sources, every warning an error (with
    -doc, a public member without its XML comment is one), beside its
    .config that maps the library names to the .so files."""
    exe = os.path.join(directory, name + ".exe")
    subprocess.run(["mcs", "-langversion:latest", "-warnaserror+", "-doc:" + exe + ".xml", *flags,
                    "-out:" + exe, BINDING, *sources], check=True)
    with open(exe + ".config", "w") as f:
        f.write(CONFIG)
    return exe


def mono(exe, *args, **kwargs):
    env = dict(os.environ, LD_LIBRARY_PATH=BUILD)
    return subprocess.run(["mono", exe, *args], env=env, capture_output=True, text=True, **kwargs)


@pytest.fixture(scope="module")
def checks(tmp_path_factory):
    directory = tmp_path_factory.mktemp("checks")
    return compile_program(str(directory), "Checks", os.path.join(SOURCE, "tests/dotnet/Checks.cs"),
                           flags=["-unsafe"])


PATHS = ["native", "array", "span", "in_place", "overlapping_ahead", "overlapping_behind", "many",
         "sweep", "stream_next", "stream_extend", "stream_clone"]


def test_every_path_gives_the_exports_bits(checks, tmp_path):
    corpus = tmp_path / "corpus.bin"
    subprocess.run([os.path.join(BUILD, "corpus"), "write", str(corpus)], check=True,
                   capture_output=True)
    run = mono(checks, "corpus", str(corpus), str(tmp_path))
    assert run.returncode == 0, run.stdout + run.stderr
    for path in PATHS:
        compared = subprocess.run([os.path.join(BUILD, "corpus"), "compare", str(corpus),
                                   str(tmp_path / (path + ".bin"))], capture_output=True, text=True)
        assert compared.returncode == 0, (path, compared.stdout[-2000:], compared.stderr)


def settings_rows():
    rows = []
    with open(os.path.join(SOURCE, "tests/data/settings_cases.tsv")) as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                settings, message = line.split("\t")
                rows.append((settings, message))
    return rows


CSHARP_NAMES = {"period": "period", "short_period": "shortPeriod", "ratio": "ratio"}
# The parameter each message is about; for the long period, the ratio.
PARAMETER_OF = {"{period}": "period", "{short_period}": "shortPeriod", "{ratio}": "ratio",
                "the long period": "ratio"}


def expected(message, many):
    """(parameter, message) for a single call, or for the many-calls and
    sweeps, whose job 1 holds the row's settings: their parameters are the
    arrays (periods, shortPeriods, ratios) and a message names the item."""
    parameter = next(p for key, p in PARAMETER_OF.items() if message.startswith(key))
    names = {k: v + "s[1]" if many else v for k, v in CSHARP_NAMES.items()}
    for key, name in names.items():
        message = message.replace("{" + key + "}", name)
    return (parameter + "s" if many else parameter), message


def test_settings_table_messages(checks):
    run = mono(checks, "settings", os.path.join(SOURCE, "tests/data/settings_cases.tsv"))
    assert run.returncode == 0, run.stderr
    blocks = {}
    for line in run.stdout.splitlines():
        if line.startswith("row\t"):
            current = blocks.setdefault(line.split("\t", 1)[1], [])
        else:
            current.append(line.split("\t"))
    rows = settings_rows()
    assert set(blocks) == {s for s, _ in rows} | {"other"}
    for settings, message in rows:
        outcomes = blocks[settings]
        if outcomes == [["unrepresentable"]]:
            # A value past 2147483647 cannot be passed to an int parameter.
            assert message and any(int(v.split("=")[1]) > 2**31 - 1 for v in settings.split())
            continue
        assert len(outcomes) == 5, (settings, outcomes)
        for surface, *outcome in outcomes:
            if not message:
                assert outcome == ["ok"], (settings, surface, outcome)
                continue
            parameter, words = expected(message, many=surface.endswith("[1]"))
            assert outcome == ["ArgumentOutOfRangeException", parameter, words], (settings, surface)
    other = {surface: outcome for surface, *outcome in blocks["other"]}
    null = "Value cannot be null."
    assert other == {
        "null HighPass": ["ArgumentNullException", "input", null],
        "null Oscillator": ["ArgumentNullException", "input", null],
        "null HighPassMany inputs": ["ArgumentNullException", "inputs", null],
        "null HighPassMany periods": ["ArgumentNullException", "periods", null],
        "null OscillatorMany series": ["ArgumentNullException", "inputs", "inputs[1] is null"],
        "null OscillatorSweep ratios": ["ArgumentNullException", "ratios", null],
        "null HighPassSweep input": ["ArgumentNullException", "input", null],
        "short HighPass output": ["ArgumentException", "output", "output holds 149 values, fewer than the input's 150"],
        "short Oscillator output": ["ArgumentException", "output", "output holds 0 values, fewer than the input's 150"],
        "short HighPassStream output": ["ArgumentException", "output", "output holds 2 values, fewer than the input's 150"],
        "short OscillatorStream output": ["ArgumentException", "output", "output holds 2 values, fewer than the input's 150"],
        "HighPassMany lengths": ["ArgumentException", "periods", "periods holds 1 settings for 2 series in inputs"],
        "OscillatorMany lengths": ["ArgumentException", "ratios", "ratios holds 2 settings for 1 series in inputs"],
        "OscillatorSweep lengths": ["ArgumentException", "ratios", "ratios holds 1 settings for 2 series in inputs"],
        "HighPassMany threads": ["ArgumentOutOfRangeException", "threads",
                                 "threads must be 0 (every processor the process may use) or a positive integer, not '-1'"],
        "empty HighPassMany": ["ok"],
        "empty input": ["ok"],
        "empty span": ["ok"],
    }


def test_a_memory_shortage_gives_numbers_not_nan(checks):
    # 10^8 values: the export's scratch (1.2 GB) does not fit in 1.6 GiB of
    # address space beside the series (0.8 GB) and Mono, the binding needs
    # none.
    import resource

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1600 << 20, 1600 << 20))
    count = "100000000"
    export = mono(checks, "shortage", "export", count, preexec_fn=limit, check=True)
    assert export.stdout.split() == [count], "the export found its scratch: the limit shows nothing"
    binding = mono(checks, "shortage", "binding", count, preexec_fn=limit, check=True)
    assert binding.stdout.split() == ["0"]


def test_stream_structs_are_the_headers(checks):
    header = subprocess.run([os.path.join(BUILD, "stream_layout")], check=True, capture_output=True,
                            text=True).stdout
    run = mono(checks, "layout")
    assert run.returncode == 0, run.stdout + run.stderr
    assert sorted(run.stdout.splitlines()) == sorted(header.splitlines())


def export_list(path):
    with open(os.path.join(SOURCE, path)) as f:
        return {name: int(size) for name, size in
                (line.split() for line in f if line.strip() and not line.startswith("#"))}


def imports(checks, *assembly):
    run = mono(checks, "imports", *assembly)
    assert run.returncode == 0, run.stdout + run.stderr
    first, *lines = run.stdout.splitlines()
    return first, [line.split() for line in lines]


def test_imports_are_the_export_lists(checks):
    """Every export declared, under its exact name, with the argument bytes of
    the list (what a stdcall caller pops: a wrong one corrupts the stack)."""
    _, declared = imports(checks)
    lists = {"Kestravane": export_list("src/module/exports.txt"),
             "KestravaneSeries": export_list("src/series/exports.txt")}
    for library, exports in lists.items():
        mine = [d for d in declared if d[0] == library]
        assert {d[1] for d in mine} == set(exports), library
        for _, entry, _, size, exact, method in mine:
            assert (int(size), exact) == (exports[entry], "True"), (entry, method)
    assert {d[0] for d in declared} == set(lists)


def test_convention_is_the_builds(checks):
    with open(BINDING) as f:
        assert f.readline().rstrip().endswith("every call is CallingConvention.Cdecl.")
    first, declared = imports(checks)
    assert first == "Convention Cdecl"
    assert {d[2] for d in declared} == {"Cdecl"}


@pytest.fixture(scope="module")
def example(tmp_path_factory):
    directory = tmp_path_factory.mktemp("example")
    return compile_program(str(directory), "OscillatorHost",
                           os.path.join(SOURCE, "bindings/dotnet/examples/OscillatorHost.cs"))


def float32_bits(text):
    value = struct.unpack("<f", struct.pack("<f", float(text)))[0]
    return "nan" if value != value else struct.pack("<f", value)


@pytest.mark.parametrize("bars, short_period, ratio", [(1000, 10, 4), (1000, 3, 50), (250, 48, 2),
                                                       (100, 10, 4), (99, 10, 4), (40, 5, 3), (1, 2, 2)])
def test_example_host_prints_the_tools_column(example, tmp_path, bars, short_period, ratio):
    tool = os.path.join(BUILD, "kestravane")
    # The tool's sample series (day,close,...), its closes one per line.
    sample = subprocess.run([tool, "highpass", "--period", "5", "--sample"], check=True,
                            capture_output=True, text=True).stdout.splitlines()[1:]
    closes = tmp_path / "closes.txt"
    closes.write_text("".join(line.split(",")[1] + "\n" for line in sample[:bars]))
    want = subprocess.run([tool, "oscillator", "--short-period", str(short_period), "--ratio", str(ratio),
                           str(closes)], check=True, capture_output=True, text=True).stdout
    want = [line.split(",")[1] for line in want.splitlines()[1:]]
    run = mono(example, str(closes), str(short_period), str(ratio))
    assert run.returncode == 0, run.stderr
    got = run.stdout.splitlines()
    assert len(got) == len(want) == bars
    assert bars < 5 or len(set(want)) > bars // 2
    # Mono writes "R" with up to 9 digits where the tool writes the shortest
    # decimal: the same float, compared by its bits.
    assert [float32_bits(v) for v in got] == [float32_bits(v) for v in want]


@pytest.mark.parametrize("text, settings, message", [
    ("1\n2\n", ["0", "4"], "shortPeriod must be a positive integer of at most 2147483647, not '0'"),
    ("close\n1\n", ["10", "4"], "line 1: 'close' is not a number"),
])
def test_example_host_refuses_bad_input(example, tmp_path, text, settings, message):
    closes = tmp_path / "closes.txt"
    closes.write_text(text)
    run = mono(example, str(closes), *settings)
    assert (run.returncode, run.stdout, run.stderr) == (2, "", "OscillatorHost: " + message + "\n")
