"""missing="skip" against the kestravane tool's --missing skip on the same
series: the same bits, and missing values in the same places."""
import os
import subprocess

import numpy as np
import pytest

import kestravane
from conftest import assert_same_bits, walk

TOOL = os.environ.get("KESTRAVANE_TOOL")


@pytest.mark.skipif(not TOOL, reason="KESTRAVANE_TOOL names the tool of this build")
@pytest.mark.parametrize("arguments, compute", [
    (["highpass", "--period", "20"], lambda x: kestravane.high_pass(x, 20, missing="skip")),
    (["oscillator", "--short-period", "10", "--ratio", "4"],
     lambda x: kestravane.oscillator(x, 10, 4, missing="skip")),
])
def test_the_tools_missing_skip(tmp_path, arguments, compute):
    x = walk(3000, seed=40)
    gaps = np.zeros(3000, dtype=bool)
    gaps[[0, 1, 2, 7, 50, 51, 99, 100, 101, 1500, 2999]] = True
    gaps[2000:2100] = True
    # Each float32 written in a form that reads back to it exactly.
    lines = ["t,close"] + [f"{i}," + ("" if gap else repr(float(v)))
                           for i, (v, gap) in enumerate(zip(x, gaps))]
    path = tmp_path / "gaps.csv"
    path.write_text("\n".join(lines) + "\n")
    run = subprocess.run([TOOL, *arguments, "--missing", "skip", str(path)], capture_output=True,
                         text=True, check=True)
    rows = run.stdout.splitlines()[1:]
    tool = np.array([np.float32(r.split(",")[2]) if r.split(",")[2] else np.nan for r in rows],
                    dtype=np.float32)
    series = np.where(gaps, np.float32(np.nan), x)
    assert_same_bits(compute(series), tool)
    assert (np.isnan(tool) == gaps).all()
