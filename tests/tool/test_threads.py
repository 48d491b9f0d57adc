"""The kestravane tool on several threads: its output byte for byte the
one-thread output (to a file and through a pipe) on the fixtures and on a
large file with every line form the reader knows, whose chunks are cut
inside quoted line breaks; errors named at the same line, with the same
rows before them; a live feed's rows out as they come; memory bounded.

The tool runs with KESTRAVANE_TOOL.
"""
import os
import random
import select
import subprocess
import sys
import time

import pytest

TOOL = os.environ["KESTRAVANE_TOOL"]
# A sanitizer's shadow memory makes the memory bounds meaningless.
memory_bound = pytest.mark.skipif(os.environ.get("KESTRAVANE_SANITIZED") == "ON", reason="sanitized build")
DATA = os.path.join(os.path.dirname(__file__), "..", "data", "tool")
THREADS = ["2", "3", "7"]


def run(arguments, data=None, path=None, status=0):
    done = subprocess.run([TOOL, *arguments] + ([path] if path else []), input=data, capture_output=True,
                          stdin=None if data is not None else subprocess.DEVNULL)
    assert done.returncode == status, done.stderr.decode()
    return done.stdout, done.stderr


def every_line_form(rows, seed):
    """A BOM, CRLF and LF and lone CR line ends, blank lines, quoted fields
    with doubled quotes and line breaks of every kind inside them, a quote
    inside a plain field, and missing values: several MiB, so that chunks of
    1 MiB are cut in many places, some inside quotes."""
    r = random.Random(seed)
    out = ["\ufeffdate,note,close,volume\r\n"]
    price = 10000
    for i in range(rows):
        price = max(100, price + r.randint(-30, 30))
        close = f"{price // 100}.{price % 100:02d}" if r.random() > 0.01 else "NA"
        kind = r.random()
        if kind < 0.3:
            note = '"line one\nline two\r\nline ""three""\rend"'
        elif kind < 0.35:
            note = '5" screen'
        elif kind < 0.4:
            note = '"a, b"'
        else:
            note = "plain"
        end = r.choice(["\n", "\n", "\r\n", "\r"])
        out.append(f"2024-01-{1 + i % 28:02d} {i % 24:02d}:00,{note},{close},{r.randint(0, 999)}{end}")
        if r.random() < 0.01:
            out.append("\n")
    return "".join(out).encode()


FIXTURES = [("oscillator --short-period 10 --ratio 3", "prices.csv"), ("highpass --period 20", "ticks_semicolon.csv"),
            ("highpass --period 12", "quoted_tab.tsv"), ("highpass --period 5", "values.txt")]


@pytest.mark.parametrize("arguments, fixture", FIXTURES)
def test_fixtures_on_any_threads(arguments, fixture):
    path = os.path.join(DATA, fixture)
    one, _ = run(arguments.split() + ["--threads", "1"], path=path)
    for threads in THREADS:
        assert run(arguments.split() + ["--threads", threads], path=path)[0] == one


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    path = tmp_path_factory.mktemp("threads") / "every_line_form.csv"
    path.write_bytes(every_line_form(120_000, seed=7))
    return path


@pytest.mark.parametrize("arguments", [["highpass", "--period", "9"],
                                       ["oscillator", "--short-period", "6,10", "--ratio", "4"]])
def test_a_large_file_of_every_line_form(large, tmp_path, arguments):
    arguments = arguments + ["--missing", "skip"]
    one, _ = run(arguments + ["--threads", "1"], path=str(large))
    assert one.count(b"\n") > 120_000
    data = large.read_bytes()
    for threads in THREADS:
        assert run(arguments + ["--threads", threads], path=str(large))[0] == one
        assert run(arguments + ["--threads", threads], data=data)[0] == one
        out = tmp_path / f"out{threads}.csv"
        run(arguments + ["--threads", threads, "--output", str(out)], path=str(large))
        assert out.read_bytes() == one


def test_a_file_keeps_no_blocks_past_its_end(large, tmp_path):
    """An output file's blocks are allocated ahead of its writes (in steps
    as large as what is written, up to 64 MiB); those past its end go once
    it is complete."""
    out = tmp_path / "out.csv"
    for threads in ["1", "3"]:
        run(["highpass", "--period", "9", "--missing", "skip", "--threads", threads, "--output", str(out)],
            path=str(large))
        status = os.stat(out)
        assert status.st_size > 4 << 20
        assert status.st_blocks * 512 < status.st_size + (1 << 20)


@pytest.mark.parametrize("at", [0.02, 0.4, 0.97])
def test_an_error_is_named_at_its_line_whatever_the_threads(large, at):
    """A bad value in the first, a middle and the last chunk: the same
    message and line, and the same rows written before it."""
    data = bytearray(large.read_bytes())
    place = data.index(b",plain,", int(len(data) * at)) + len(b",plain,")
    data[place:place] = b"x"
    one_out, one_err = run(["highpass", "--period", "9", "--missing", "skip", "--threads", "1"], data=bytes(data),
                           status=2)
    assert b"which is not a number" in one_err and b"the output is incomplete" in one_err
    for threads in THREADS:
        out, err = run(["highpass", "--period", "9", "--missing", "skip", "--threads", threads], data=bytes(data),
                       status=2)
        assert (out, err) == (one_out, one_err)


def test_an_unclosed_quote_at_the_end(large):
    data = large.read_bytes() + b'2024-02-01,"open,1,1\n'
    one = run(["highpass", "--period", "9", "--missing", "skip", "--threads", "1"], data=data, status=2)
    assert run(["highpass", "--period", "9", "--missing", "skip", "--threads", "7"], data=data, status=2) == one


def test_a_live_feed_on_threads():
    """Past its first rows (when the work goes to the threads), rows written
    to the tool's pipe still come out before the feed ends."""
    tool = subprocess.Popen([TOOL, "highpass", "--period", "5", "--threads", "4"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        out, written = b"", 0
        tool.stdin.write(b"t,close\n")
        for burst in range(4):
            tool.stdin.write(b"".join(b"%d,%d.5\n" % (i, 100 + i % 7) for i in range(written, written + 300)))
            tool.stdin.flush()
            written += 300
            deadline = time.monotonic() + 60
            while out.count(b"\n") < written + 1 and time.monotonic() < deadline:
                if select.select([tool.stdout], [], [], 1)[0]:
                    out += os.read(tool.stdout.fileno(), 1 << 16)
            lines = out.count(b"\n")
            assert lines == written + 1, f"burst {burst}: {lines} lines out"
        assert tool.poll() is None
        tool.stdin.close()
        assert tool.stdout.read() == b"" and tool.wait() == 0
    finally:
        tool.kill()
        tool.wait()


def peak_kib(arguments, header, row, blocks, path=None):
    """The tool's peak resident memory in KiB, fed `blocks` blocks of 10^4
    rows through a pipe (or, given a path, from that file, written first),
    in a process of its own: `row` a format of the row's number i, its
    symbol of 1,000 and a price's whole and cents."""
    script = f"""
import resource, subprocess
block = "".join({row!r}.format(i=i, symbol=i % 1000, whole=100 + i % 61, cents=i % 100)
                for i in range(10000)).encode()
path = {None if path is None else str(path)!r}
if path:
    with open(path, "wb") as f:
        f.write({header!r})
        for _ in range({blocks}):
            f.write(block)
    tool = subprocess.Popen({[TOOL] + arguments!r} + [path], stdout=subprocess.DEVNULL)
else:
    tool = subprocess.Popen({[TOOL] + arguments!r}, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    tool.stdin.write({header!r})
    for _ in range({blocks}):
        tool.stdin.write(block)
    tool.stdin.close()
assert tool.wait() == 0
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""
    return int(subprocess.run([sys.executable, "-S", "-c", script], capture_output=True, text=True,
                              check=True).stdout)


# A time and a price a row, and a bare value a line (2 or 3 bytes: a chunk
# of 256 KiB would be 100,000 rows), for one setting and a sweep, through a
# pipe and from a file (read in whole chunks, as a wide pipe is).
@memory_bound
@pytest.mark.parametrize("header, row", [(b"t,close\n", "{i},{whole}.{cents:02d}\n"), (b"close\n", "{cents:d}\n")])
@pytest.mark.parametrize("periods", ["20", "10,20,40,80,160,320,640,1280"])
@pytest.mark.parametrize("from_file", [False, True])
def test_memory_at_ten_million_rows_on_every_thread(tmp_path, header, row, periods, from_file):
    peak = peak_kib(["highpass", "--period", periods], header, row, 1000, tmp_path / "in.csv" if from_file else None)
    assert peak <= 64 * 1024, f"{peak} KiB"


def keyed_file(seed, keys, times, once=0, quoted=False, newest_first=False):
    """Rows of `keys` symbols on two venues (a composite key with the
    symbol) interleaved by time, in a random order within each time, some
    missing at some times and some values missing; `once` more rows of
    keys that appear once; quoted symbols with commas, quotes and line
    breaks; half the keys starting halfway, their times falling."""
    r = random.Random(seed)
    names = [f"S{k}" for k in range(keys)]
    if quoted:
        names = [('"S,%d"', '"S""%d"', '"S\n%d"', '" S%d"', "S%d")[k % 5] % k for k in range(keys)]
    prices = [10000 + r.randint(-300, 300) for _ in range(keys)]
    rows = []
    for t in range(times):
        order = list(range(keys))
        r.shuffle(order)
        for k in order:
            late = newest_first and k >= keys // 2
            if r.random() < 0.1 or (late and t < times // 2):
                continue
            minute = 1439 - t % 1440 if late else t % 1440
            stamp = f"2024-01-01 {minute // 60:02d}:{minute % 60:02d}"
            prices[k] = max(100, prices[k] + r.randint(-30, 30))
            close = f"{prices[k] // 100}.{prices[k] % 100:02d}" if r.random() > 0.01 else "NA"
            rows.append(f"{stamp},{'AB'[k % 2]},{names[k]},{close},{r.randint(0, 999)}\n")
    for i in range(once):
        rows.insert(r.randrange(len(rows) + 1), f"2024-01-02,A,once{i},{r.randint(100, 200)}.5,1\n")
    return ("date,venue,symbol,close,volume\n" + "".join(rows)).encode()


HIGH_PASS, OSCILLATOR = ["highpass", "--period", "9"], ["oscillator", "--short-period", "6", "--ratio", "4"]
KEYED = [
    # one key; a few keys with some that appear once; more keys than the
    # chunks in flight hold 100 rows of (an oscillator's rows wait beyond
    # them); quoted keys, newest first; keys of fewer than 100 values
    ("one-key", dict(seed=1, keys=1, times=120_000), ["--by", "symbol"]),
    ("once", dict(seed=2, keys=40, times=3_000, once=30), ["--by", "symbol"]),
    ("thousands", dict(seed=3, keys=3_000, times=130), ["--by", "symbol"]),
    ("composite", dict(seed=4, keys=200, times=600), ["--by", "venue", "--by", "symbol"]),
    ("quoted", dict(seed=5, keys=300, times=600, quoted=True, newest_first=True), ["--by", "3"]),
    ("short", dict(seed=6, keys=40_000, times=3), ["--by", "symbol"]),
]


@pytest.fixture(scope="module")
def keyed_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("keyed")
    files = {}
    for name, shape, _ in KEYED:
        files[name] = folder / f"{name}.csv"
        files[name].write_bytes(keyed_file(**shape))
    return files


@pytest.mark.parametrize("name, by", [(name, by) for name, _, by in KEYED], ids=[name for name, _, _ in KEYED])
@pytest.mark.parametrize("settings", [HIGH_PASS, OSCILLATOR, ["highpass", "--period", "5,40"],
                                      ["oscillator", "--short-period", "4,8", "--ratio", "3"]],
                         ids=["highpass", "oscillator", "highpass-sweep", "oscillator-sweep"])
def test_by_on_any_threads(keyed_files, tmp_path, name, by, settings):
    """--by on several threads: the output and the warnings of one thread,
    from a file and through a pipe."""
    path = keyed_files[name]
    arguments = settings + by + ["--missing", "skip"]
    one = run(arguments + ["--threads", "1"], path=str(path))
    assert path.stat().st_size > 2 << 20 and one[0].count(b"\n") > 100_000
    data = path.read_bytes()
    for threads in THREADS:
        assert run(arguments + ["--threads", threads], path=str(path)) == one
        assert run(arguments + ["--threads", threads], data=data) == one
    out = tmp_path / "out.csv"
    run(arguments + ["--threads", "3", "--output", str(out)], path=str(path))
    assert out.read_bytes() == one[0]
    if name == "quoted":
        assert b"warning: the rows run newest first (2024-01-01 18:59 " in one[1]
    if name == "short" and settings[0] == "oscillator":
        assert b"series have fewer than 100 values" in one[1]


@pytest.mark.parametrize("settings", [HIGH_PASS, OSCILLATOR], ids=["highpass", "oscillator"])
@pytest.mark.parametrize("at", [0.02, 0.4, 0.97])
def test_by_names_an_error_at_its_line_whatever_the_threads(keyed_files, tmp_path, settings, at):
    """A bad value, or a row of too many fields, in the first, a middle and
    the last chunk: the same message and line, the same rows written before
    it to standard output, and no file written."""
    data = keyed_files["thousands"].read_bytes()
    for bad in [b"x", b",1"]:
        place = data.index(b"\n", int(len(data) * at)) + 1
        place = data.index(b",", data.index(b",", data.index(b",", place) + 1) + 1) + 1
        broken = data[:place] + bad + data[place:]
        arguments = settings + ["--by", "symbol", "--missing", "skip"]
        one = run(arguments + ["--threads", "1"], data=broken, status=2)
        assert b"line " in one[1]
        for threads in THREADS:
            assert run(arguments + ["--threads", threads], data=broken, status=2) == one
        (tmp_path / "in.csv").write_bytes(broken)
        out = tmp_path / "out.csv"
        to_file = [run(arguments + ["--threads", threads, "--output", str(out)], path=str(tmp_path / "in.csv"),
                       status=2) for threads in ["1", "7"]]
        assert not out.exists() and to_file[0] == to_file[1]


@memory_bound
def test_by_memory_does_not_grow_with_the_rows_per_key():
    """4 x 10^6 rows of 1,000 keys through a pipe, the oscillator holding each
    key's first 100 rows: memory within the one-series bound on every
    thread."""
    peak = peak_kib(["oscillator", "--short-period", "10", "--ratio", "3", "--by", "symbol"], b"t,symbol,close\n",
                    "{i},S{symbol},{whole}.{cents:02d}\n", 400)
    assert peak <= 64 * 1024, f"{peak} KiB"
