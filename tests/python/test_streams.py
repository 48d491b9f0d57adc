from fractions import Fraction

import numpy as np
import pytest

import kestravane
from conftest import BIG, NEAREST, assert_same_bits, export_high_pass, export_oscillator, walk


@pytest.mark.parametrize("make, export", [
    (lambda: kestravane.HighPassStream(20), lambda x: export_high_pass(x, 20)),
    (lambda: kestravane.OscillatorStream(10, 4), lambda x: export_oscillator(x, 10, 4)),
    (lambda: kestravane.OscillatorStream(3, 2**31 // 4), lambda x: export_oscillator(x, 3, 2**31 // 4)),
])
def test_each_update_is_the_export_over_the_bars_so_far(make, export):
    x = walk(300, seed=11)
    stream = make()
    for k, value in enumerate(x):
        got = stream.update(value)
        assert isinstance(got, float)
        assert_same_bits(np.float32(got), export(x[:k + 1])[k])


def test_extend_is_the_array_function_over_the_whole_series():
    x = walk(20_000, seed=12)
    x[:5] = np.nan
    stream = kestravane.OscillatorStream(10, 4)
    got = np.concatenate([stream.extend(x[:3]), stream.extend(x[3:150]), stream.extend(x[150:])])
    # The first 100 numbers settle as the stream goes; head() has them final.
    whole = kestravane.oscillator(x, 10, 4)
    assert np.isnan(got[:5]).all()
    assert_same_bits(got[104:], whole[104:])
    assert_same_bits(stream.head(), whole[5:105])
    stream = kestravane.HighPassStream(7)
    assert_same_bits(stream.extend(x.astype(np.float64)), kestravane.high_pass(x, 7))


@pytest.mark.parametrize("bars", [0, 1, 50, 99, 100, 150])
def test_head_is_the_first_bars_as_they_stand(bars):
    x = walk(bars, seed=13)
    stream = kestravane.OscillatorStream(10, 4)
    stream.extend(x)
    assert_same_bits(stream.head(), export_oscillator(x, 10, 4)[:100])


def test_stream_arguments():
    with pytest.raises(ValueError, match="period must be"):
        kestravane.HighPassStream(0)
    with pytest.raises(ValueError, match="the long period"):
        kestravane.OscillatorStream(2**16, 2**16)
    for value in (1e39, 2**128, 10**400):
        with pytest.raises(ValueError, match=r"value = [0-9e+]+ is finite but beyond"):
            kestravane.HighPassStream(3).update(value)
    with pytest.raises(TypeError, match="value must be a real number"):
        kestravane.HighPassStream(3).update("x")
    with pytest.raises(TypeError, match="values must be 1-D"):
        kestravane.HighPassStream(3).extend(np.zeros((2, 2)))


def test_the_ctypes_layout_is_the_c_compilers():
    """Every size and offset of the ctypes declarations against what the
    build's stream_layout program prints of the header's structs."""
    import ctypes
    import os
    import subprocess
    from kestravane import _library
    program = os.environ.get("KESTRAVANE_STREAM_LAYOUT")
    if not program:
        pytest.skip("KESTRAVANE_STREAM_LAYOUT names the build's stream_layout program")
    printed = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    layout = {}
    for line in printed.splitlines():
        struct, field, offset, size = line.split()
        layout.setdefault(struct, {})[field] = (int(offset), int(size))
    declared = {"kestravane_recursion_": _library.Recursion,
                "kestravane_high_pass_stream": _library.HighPassState,
                "kestravane_oscillator_stream": _library.OscillatorState}
    assert set(layout) == set(declared)
    for struct, kind in declared.items():
        fields = {"-": (0, ctypes.sizeof(kind))}
        fields.update({name: (getattr(kind, name).offset, getattr(kind, name).size)
                       for name, _ in kind._fields_})
        assert fields == layout[struct], struct


STREAMS = [
    (lambda: kestravane.HighPassStream(20), lambda x: kestravane.high_pass(x, 20)),
    (lambda: kestravane.OscillatorStream(10, 4), lambda x: kestravane.oscillator(x, 10, 4)),
]


@pytest.mark.parametrize("make, whole", STREAMS)
def test_copies_and_pickles_are_independent_streams(make, whole):
    import copy
    import pickle
    x = walk(600, seed=14)
    expected = whole(x)
    stream = make()
    stream.extend(x[:150])
    twins = [copy.copy(stream), copy.deepcopy(stream), pickle.loads(pickle.dumps(stream))]
    assert_same_bits(stream.extend(x[150:300]), expected[150:300])
    for twin in twins:
        assert twin.bars == 150 and repr(twin) == repr(make()).replace("after 0", "after 150")
        assert_same_bits(twin.extend(x[150:]), expected[150:])
    assert_same_bits(stream.extend(x[300:]), expected[300:])


def test_a_pickled_state_is_checked_when_loaded():
    import pickle
    from kestravane import _streams
    stream = kestravane.OscillatorStream(10, 4)
    stream.extend(walk(30))
    kind, (cls, settings, state, bars) = stream.__reduce__()
    assert kind(cls, settings, state, bars).bars == 30
    with pytest.raises(ValueError, match="not made by OscillatorStream"):
        kind(cls, (11, 4), state, bars)
    with pytest.raises(ValueError, match="bytes on this platform"):
        kind(cls, settings, state[:-4], bars)
    with pytest.raises(ValueError, match=r"own count of bars, 30, is not that of 31 bars fed \(it counts up to 100\)"):
        kind(cls, settings, state, 31)
    # A count that would index past the head of first bars.
    from kestravane import _library
    tampered = _library.OscillatorState.from_buffer_copy(state)
    tampered.bars_ = 5000
    with pytest.raises(ValueError, match="own count of bars, 5000, is not that of 5000 bars fed"):
        kind(cls, settings, bytes(tampered), 5000)
    with pytest.raises(ValueError, match="short_period must be"):
        kind(cls, (0, 4), state, bars)
    with pytest.raises(TypeError, match="not a kestravane stream"):
        kind(dict, settings, state, bars)
    assert pickle.loads(pickle.dumps(stream)).head().tobytes() == stream.head().tobytes()
    assert _streams._BLOCK > 0


@pytest.mark.parametrize("value", ["1.5", "nan", b"7", True, np.bool_(True), None, 1 + 2j,
                                   np.array([1.0]), np.array(1.0), [1.0]])
def test_update_takes_one_real_number(value):
    with pytest.raises(TypeError, match="value must be a real number"):
        kestravane.HighPassStream(3).update(value)


@pytest.mark.parametrize("value", [2, 2.5, np.float32(2.5), np.float16(2.5), np.int64(2),
                                   np.uint8(2)])
def test_update_takes_python_and_numpy_reals(value):
    stream = kestravane.HighPassStream(3)
    assert stream.update(value) == 0.0 and stream.bars == 1


def test_update_rounds_once_to_float32():
    """As the array functions do: an integer beyond 2**53, a longdouble or a
    Fraction goes straight to float32, never through float64."""
    stream = kestravane.HighPassStream(3)
    got = [stream.update(v) for v in [BIG, 0, -BIG, np.longdouble(BIG), Fraction(BIG), np.uint64(BIG), 7]]
    rounded = np.array([NEAREST, 0, -NEAREST, NEAREST, NEAREST, NEAREST, 7], dtype=np.float32)
    assert_same_bits(np.array(got, dtype=np.float32), export_high_pass(rounded, 3))


def test_bars_and_final():
    stream = kestravane.OscillatorStream(10, 4)
    assert (stream.bars, stream.final) == (0, False)
    assert np.isnan(stream.update(np.nan))  # a leading NaN is skipped, not counted
    stream.extend(np.r_[np.nan, walk(98)])
    assert (stream.bars, stream.final) == (98, False)
    stream.update(1.0)
    assert (stream.bars, stream.final) == (99, False)
    stream.update(np.nan)  # not leading: fed, counted
    assert (stream.bars, stream.final) == (100, True)
    with pytest.raises(AttributeError):
        stream.bars = 3


def test_extend_refuses_what_the_array_functions_refuse():
    stream = kestravane.HighPassStream(3)
    for values in (np.array([True, False]), np.ma.masked_array([1.0]), ["1.0"]):
        with pytest.raises(TypeError):
            stream.extend(values)
    assert stream.bars == 0


@pytest.mark.parametrize("make, whole", STREAMS)
def test_an_interrupted_extend_leaves_bars_where_it_stopped(make, whole):
    import signal

    class Interrupted(Exception):
        pass

    armed = [False]

    def interrupt(signum, frame):
        if armed[0]:
            armed[0] = False
            raise Interrupted

    x = walk(8_000_000, seed=15)
    stopped_midway = 0
    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        for delay in (0.0005, 0.002, 0.005):
            stream = make()
            stream.extend(x[:10])
            armed[0] = True
            signal.setitimer(signal.ITIMER_REAL, delay)
            try:
                stream.extend(x[10:])
                armed[0] = False
            except Interrupted:
                pass
            signal.setitimer(signal.ITIMER_REAL, 0)
            armed[0] = False
            bars = stream.bars
            stopped_midway += bars < x.shape[0]
            # The state is that of a stream fed exactly x[:bars].
            again = make()
            again.extend(x[:bars])
            assert bytes(stream._now[0]) == bytes(again._now[0])
    finally:
        signal.signal(signal.SIGALRM, previous)
    assert stopped_midway
