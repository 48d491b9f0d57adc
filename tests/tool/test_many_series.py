"""The kestravane tool on many series in one file (--by) and on sweeps (lists
of settings): each against runs of the tool on one series or one setting,
byte for byte, and the results against the module through the Python
package, bit for bit.

The tool runs with KESTRAVANE_TOOL.
"""
import csv
import io
import os
import subprocess

import numpy as np
import pytest

import kestravane

TOOL = os.environ["KESTRAVANE_TOOL"]


def run(arguments, data, status=0):
    done = subprocess.run([TOOL, *arguments], input=data, capture_output=True)
    assert done.returncode == status, done.stderr.decode()
    return done.stdout.decode(), done.stderr.decode()


def table(text):
    return list(csv.reader(io.StringIO(text)))


def long_file(keys, rows, seed, header="date,symbol,close,volume"):
    """Rows of `keys` symbols interleaved by time, in a random order within
    each time, some symbols missing at some times; the volume after the value
    column is kept as read."""
    random = np.random.default_rng(seed)
    prices = 100 + random.integers(-300, 300, size=keys) / 100
    lines = [header]
    for t in range(rows):
        for k in random.permutation(keys):
            if random.random() < 0.1:
                continue
            prices[k] = max(1.0, prices[k] + random.integers(-30, 31) / 100)
            lines.append(f"2024-01-01 {t // 60:02d}:{t % 60:02d},S{k},{prices[k]:.2f},{random.integers(1000)}")
    return ("\n".join(lines) + "\n").encode()


def each_key_alone(data, key_columns, arguments):
    """The tool's output rows for each key's rows alone, by input row."""
    rows = data.decode().splitlines()
    header, body = rows[0], rows[1:]
    by_key = {}
    for i, line in enumerate(body):
        fields = next(csv.reader([line]))
        by_key.setdefault(tuple(fields[c] for c in key_columns), []).append(i)
    out = [None] * len(body)
    for indices in by_key.values():
        text, _ = run(arguments, ("\n".join([header] + [body[i] for i in indices]) + "\n").encode())
        for i, line in zip(indices, text.splitlines()[1:]):
            out[i] = line
    return out


SETTINGS = [["highpass", "--period", "7"], ["oscillator", "--short-period", "4", "--ratio", "3"]]


@pytest.mark.parametrize("settings", SETTINGS, ids=["highpass", "oscillator"])
@pytest.mark.parametrize("keys, rows", [(1, 300), (3, 150), (1000, 3)], ids=["one-key", "three-keys", "thousand-keys"])
def test_by_is_each_key_filtered_alone(settings, keys, rows):
    data = long_file(keys, rows, seed=keys)
    text, err = run(settings + ["--by", "symbol"], data)
    lines = text.splitlines()
    assert lines[0] == "date,symbol,close,volume," + settings[0]
    assert lines[1:] == each_key_alone(data, [1], settings)
    if rows < 100 and settings[0] == "oscillator":
        assert "series have fewer than 100 values" in err


def test_by_keys_that_appear_once_and_a_composite_key():
    data = b"d,a,b,close\n1,x,p,10\n1,x,q,20\n2,x,p,11\n2,y,p,5\n3,x,q,21\n3,x,p,12\n4,z,z,1\n"
    for by, columns in [(["--by", "a", "--by", "b"], [1, 2]), (["--by", "2", "--by", "B"], [1, 2]), (["--by", "a"], [1])]:
        text, _ = run(["highpass", "--period", "2"] + by, data)
        assert text.splitlines()[1:] == each_key_alone(data, columns, ["highpass", "--period", "2"])
    # Keys that join alike when their fields are put together are still two.
    data = b"a,b,close\nxy,z,1\nx,yz,2\nxy,z,3\n"
    text, _ = run(["highpass", "--period", "2", "--by", "a", "--by", "b"], data)
    assert text.splitlines()[1:] == each_key_alone(data, [0, 1], ["highpass", "--period", "2"])


def test_by_reverse_filters_each_key_oldest_first():
    data = long_file(4, 200, seed=9)
    rows = data.decode().splitlines()
    newest_first = ("\n".join([rows[0]] + rows[:0:-1]) + "\n").encode()
    arguments = ["oscillator", "--short-period", "5", "--ratio", "2"]
    forward, _ = run(arguments + ["--by", "symbol"], data)
    reversed_, err = run(arguments + ["--by", "symbol", "--reverse"], newest_first)
    assert reversed_.splitlines()[1:] == forward.splitlines()[:0:-1]
    _, err = run(arguments + ["--by", "symbol"], newest_first)
    assert "warning: the rows run newest first" in err


def test_by_results_are_the_module_s():
    data = long_file(5, 400, seed=3)
    text, _ = run(["oscillator", "--short-period", "6", "--ratio", "4", "--by", "symbol"], data)
    rows = table(text)[1:]
    for key in {r[1] for r in rows}:
        mine = [r for r in rows if r[1] == key]
        values = np.array([float(r[2]) for r in mine], dtype=np.float32)
        want = kestravane.oscillator(values, short_period=6, ratio=4)
        got = np.array([float(r[-1]) for r in mine], dtype=np.float32)
        assert got.tobytes() == want.tobytes()


@pytest.mark.parametrize("arguments, message", [
    (["--by", "sym"], "--by: no column 'sym'; the columns are 1 'date', 2 'symbol', 3 'close', 4 'volume'"),
    (["--by", "close"], "--by 'close' names the value column"),
    (["--by", "symbol", "--svg", "x.svg"], "--svg charts one series with one setting"),
])
def test_by_errors(arguments, message):
    _, err = run(["highpass", "--period", "3"] + arguments, long_file(2, 3, seed=1), status=2)
    assert message in err


def test_a_symbol_column_without_by_is_named_in_a_warning():
    _, err = run(["highpass", "--period", "3"], long_file(3, 30, seed=2))
    assert ("warning: column 2 'symbol' looks like the key of many series" in err and "--by symbol" in err)
    # One series after another, dates, numbers and a note in which one word
    # recurs say nothing.
    quiet = [long_file(1, 60, seed=2),
             b"date,symbol,close\n" + b"".join(b"2024-01-%02d,%s,1\n" % (d, s) for s in (b"A", b"B") for d in range(1, 20)),
             b"date,close,note\n" + b"".join(b"2024-01-%02d,1,%s\n" % (d, b"ok" if d != 7 else b"late") for d in range(1, 20))]
    for data in quiet:
        _, err = run(["highpass", "--period", "3"], data)
        assert "looks like the key" not in err, err


def test_columns_are_written_as_read():
    data = b'Date;Close;Note\n2024-01-02;1234567.89;"a, b"\n2024-01-03;16777217;x\n2024-01-04;007.50;" y"\n'
    text, _ = run(["highpass", "--period", "3"], data)
    assert text == ('Date,Close,Note,highpass\n2024-01-02,1234567.89,"a, b",0\n2024-01-03,16777217,x,0\n'
                    '2024-01-04,007.50," y",0\n')
    # A short row gets empty fields; a long one is an error.
    text, _ = run(["highpass", "--period", "3"], b"a,close,b\n1,2\n")
    assert text == "a,close,b,highpass\n1,2,,0\n"
    _, err = run(["highpass", "--period", "3"], b"a,close\n1,2\n3,4,5\n", status=2)
    assert "line 3: 3 fields, but the header has 2" in err


@pytest.mark.parametrize("arguments, runs", [
    (["highpass", "--period", "10,20,40"], [["highpass", "--period", p] for p in ("10", "20", "40")]),
    (["oscillator", "--short-period", "4,5", "--ratio", "3,2"],
     [["oscillator", "--short-period", "4", "--ratio", "3"], ["oscillator", "--short-period", "5", "--ratio", "2"]]),
    (["oscillator", "--short-period", "4,5,6", "--ratio", "3"],
     [["oscillator", "--short-period", s, "--ratio", "3"] for s in ("4", "5", "6")]),
    (["oscillator", "--short-period", "4,5", "--ratio", "2,3", "--grid"],
     [["oscillator", "--short-period", s, "--ratio", r] for s in ("4", "5") for r in ("2", "3")]),
], ids=["periods", "pairwise", "one-ratio", "grid"])
@pytest.mark.parametrize("by", [[], ["--by", "symbol"]], ids=["one-series", "by"])
def test_a_sweep_is_one_run_per_setting(arguments, runs, by):
    data = long_file(3, 150, seed=5)
    text, _ = run(arguments + by, data)
    rows = table(text)
    names = ["_".join([r[0]] + r[2::2]) for r in runs]
    assert rows[0] == ["date", "symbol", "close", "volume"] + names
    for j, one in enumerate(runs):
        alone = table(run(one + by, data)[0])
        assert [r[4 + j] for r in rows[1:]] == [r[4] for r in alone[1:]]


@pytest.mark.parametrize("arguments, message", [
    (["highpass", "--period", "10,0"], "--period must be a positive integer of at most 2147483647, not '0'"),
    (["highpass", "--period", "10,"], "not ''"),
    (["highpass", "--period", "10,10"], "--period 10 is given twice"),
    (["oscillator", "--short-period", "4,5", "--ratio", "3,2,1"], "lists of different lengths (2 and 3)"),
    (["oscillator", "--short-period", "46341", "--ratio", "1,46341"], "the long period 46341 x 46341"),
])
def test_sweep_errors(arguments, message):
    _, err = run(arguments, b"close\n1\n", status=2)
    assert message in err


def test_by_takes_one_column_and_the_file_may_follow(tmp_path):
    data = long_file(3, 20, seed=4)
    (tmp_path / "long.csv").write_bytes(data)
    done = subprocess.run([TOOL, "highpass", "--period", "3", "--by", "symbol", str(tmp_path / "long.csv")],
                          capture_output=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode() == run(["highpass", "--period", "3", "--by", "symbol"], data)[0]
