"""One bar at a time, over the series library's streams.

The k-th update after construction returns what the export gives at index k
over the values so far. A HighPass value is final at once; an oscillator value
is final from the 100th number on, and before that is the newest bar scaled
by the mean square as it stands (head() gives the first bars as they are
now). NaNs before the first number are skipped, as by the array functions:
they return NaN and are not fed to the filter, so a stream and high_pass or
oscillator over the same values agree.
"""

import ctypes

import numpy as np

from . import _library, _settings, _values


class _Stream:
    _state_type = None
    _next = None

    def __init__(self):
        self._state = self._state_type()
        self._pointer = ctypes.byref(self._state)
        self._started = False

    def update(self, value):
        """The filter's output at the new bar `value`, as a Python float."""
        number = _values.scalar_float32(value, "value")
        if not self._started:
            if number != number:
                return number
            self._started = True
        return self._next(self._pointer, number)

    def extend(self, values):
        """The outputs at each of `values` in turn, as a float32 array."""
        values = np.asarray(values)
        if values.ndim != 1:
            raise TypeError(f"values must be 1-D, not {values.ndim}-D")
        values = _values.as_float32(values, "values")
        outputs = np.empty(values.shape[0], dtype=np.float32)
        start = 0
        if not self._started:
            numbers = np.flatnonzero(~np.isnan(values))
            start = int(numbers[0]) if numbers.size else values.shape[0]
            outputs[:start] = np.nan
            self._started = numbers.size > 0
        step, pointer = self._next, self._pointer
        outputs[start:] = [step(pointer, v) for v in values[start:].tolist()]
        return outputs


class HighPassStream(_Stream):
    """HighPass one bar at a time: `HighPassStream(period)`, then update()."""

    _state_type = _library.HighPassState
    _next = _library.series.kestravane_high_pass_next

    def __init__(self, period):
        super().__init__()
        self.period = _settings.positive_int32(period, "period")
        _library.series.kestravane_high_pass_start(self._pointer, self.period)

    def __repr__(self):
        return f"HighPassStream(period={self.period})"


class OscillatorStream(_Stream):
    """Kestravane one bar at a time: `OscillatorStream(short_period, ratio)`,
    then update(); head() gives the first (up to 100) bars as they stand."""

    _state_type = _library.OscillatorState
    _next = _library.series.kestravane_oscillator_next

    def __init__(self, short_period, ratio):
        super().__init__()
        self.short_period = _settings.positive_int32(short_period, "short_period")
        self.ratio = _settings.positive_int32(ratio, "ratio")
        _settings.long_period(self.short_period, self.ratio)
        _library.series.kestravane_oscillator_start(self._pointer, self.short_period, self.ratio)

    def head(self):
        """The export's first min(bars, 100) outputs over the bars so far."""
        values = np.empty(100, dtype=np.float32)
        n = _library.series.kestravane_oscillator_head(
            self._pointer, values.ctypes.data_as(ctypes.POINTER(ctypes.c_float)))
        return values[:n].copy()

    def __repr__(self):
        return f"OscillatorStream(short_period={self.short_period}, ratio={self.ratio})"
