"""The .NET declarations, compiled with Mono's mcs and run with mono on the
Linux libraries, against the C exports (through ctypes) bit for bit.

Environment: KESTRAVANE_LIBRARY_DIR (the build's libraries),
KESTRAVANE_SOURCE_DIR."""
import os
import struct
import subprocess

import numpy as np

import kestravane
from kestravane import _library

LIBRARIES = os.environ["KESTRAVANE_LIBRARY_DIR"]
SOURCE = os.environ["KESTRAVANE_SOURCE_DIR"]

CONFIG = """<configuration>
  <dllmap dll="Kestravane" target="libKestravane.so.1"/>
  <dllmap dll="KestravaneSeries" target="libKestravaneSeries.so.1"/>
</configuration>
"""


def export(function, x, *settings):
    x = np.ascontiguousarray(x, dtype=np.float32)
    y = np.empty_like(x)
    function(x.ctypes.data, *settings, x.shape[0], y.ctypes.data)
    return y


def test_declarations_give_the_exports_bits(tmp_path):
    rng = np.random.default_rng(5)
    table = [  # period, short period, ratio, count
        (20, 10, 4, 500), (1, 1, 1, 7), (3, 2, 50, 120), (2147483647, 46340, 46340, 64),
        (0, 0, 3, 30), (-5, 8, -2, 40), (250, 25, 10, 3000), (7, 3, 3, 0),
    ]
    series = [(100 + np.cumsum(rng.standard_normal(n))).astype(np.float32) for *_, n in table]
    series[1][3] = np.nan
    with open(tmp_path / "inputs.bin", "wb") as f:
        f.write(struct.pack("<i", len(table)))
        for (period, short, ratio, n), x in zip(table, series):
            f.write(struct.pack("<4i", period, short, ratio, n) + x.tobytes())
    exe = tmp_path / "FilterSeries.exe"
    subprocess.run(["mcs", "-langversion:latest", "-out:" + str(exe),
                    os.path.join(SOURCE, "bindings/dotnet/Kestravane.cs"),
                    os.path.join(SOURCE, "tests/dotnet/FilterSeries.cs")], check=True)
    (tmp_path / "FilterSeries.exe.config").write_text(CONFIG)
    env = dict(os.environ, LD_LIBRARY_PATH=LIBRARIES)
    subprocess.run(["mono", str(exe), str(tmp_path / "inputs.bin"), str(tmp_path / "outputs.bin")],
                   check=True, env=env)
    outputs = np.fromfile(tmp_path / "outputs.bin", dtype=np.float32)
    at = 0
    for (period, short, ratio, n), x in zip(table, series):
        expected = [export(_library.module.HighPass, x, period),
                    export(_library.module.Kestravane, x, short, ratio)] * 2
        for want in expected:
            got = outputs[at:at + n]
            at += n
            same = (got.view(np.uint32) == want.view(np.uint32)) | (np.isnan(got) & np.isnan(want))
            assert same.all(), (period, short, ratio, n, np.flatnonzero(~same)[:5])
    assert at == outputs.shape[0]
