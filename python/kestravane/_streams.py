"""One bar at a time, over the series library's streams.

The k-th number fed after construction gives what the export gives at index
k over the numbers so far. A HighPass value is final at once; an oscillator
value is final from the 100th number on, and before that is the newest bar
scaled by the mean square as it stands (head() gives the first bars as they
are now). NaNs before the first number are skipped, as by the array
functions: they give NaN and are not fed to the filter, so a stream and
high_pass or oscillator over the same values agree.

A stream holds its C state and the count of numbers fed as one pair, replaced
in a single store after each C call on a copy of the state (the C state
counts bars only up to what its arithmetic needs). An update or an extend
interrupted (by KeyboardInterrupt, say) therefore leaves a stream whose bars
and state agree: extend feeds blocks of _BLOCK values, one C call each with
the interpreter's lock released, and an interruption between blocks keeps
the blocks done. The same pair makes copying and pickling plain: the state's
bytes, the settings and the count.
"""

import ctypes

import numpy as np

from . import _library, _settings, _values

_BLOCK = 1 << 18


class _Stream:
    _state_type = None
    _start = _next = _extend = None
    _counted_bars = 0  # the bars the C state counts up to

    def _begin(self, *settings):
        state = self._state_type()
        self._start(ctypes.byref(state), *settings)
        self._now = (state, 0)

    @property
    def bars(self):
        """int: the numbers fed so far (leading NaNs skipped are not counted)."""
        return self._now[1]

    def update(self, value):
        """Feed one value.

        Parameters
        ----------
        value : int, float or numpy real scalar
            The new bar's value, rounded once to float32.

        Returns
        -------
        float
            The filter's output at the new bar (NaN for a NaN before the
            first number, which is skipped).

        Raises
        ------
        TypeError
            If `value` is not a real number (a string, bytes, a bool, an
            array, ...).
        ValueError
            If `value` is finite but beyond float32's range.
        """
        number = _values.scalar_float32(value, "value")
        state, bars = self._now
        if bars == 0 and number != number:
            return number
        work = self._state_type.from_buffer_copy(state)
        output = self._next(ctypes.byref(work), number)
        self._now = (work, bars + 1)
        return output

    def extend(self, values):
        """Feed each of `values` in turn, at C speed.

        Parameters
        ----------
        values : array_like
            A 1-D array of real numbers (as the array functions take them).

        Returns
        -------
        numpy.ndarray
            float32: what update() would return for each value.

        Raises
        ------
        TypeError, ValueError
            As the array functions raise them for `values`; nothing is fed.

        Notes
        -----
        The values are fed in blocks with the interpreter's lock released.
        An interruption leaves the stream after the last whole block: `bars`
        says how many numbers it has taken.
        """
        values, _ = _values.real_values(values, "values")
        if values.ndim != 1:
            raise TypeError(f"values must be 1-D, not {values.ndim}-D")
        values = np.require(_values.as_float32(values, "values"), requirements=["C", "A"])
        n = values.shape[0]
        outputs = np.empty(n, dtype=np.float32)
        start = 0
        if self._now[1] == 0 and n and values[0] != values[0]:
            is_number = ~np.isnan(values)
            start = int(is_number.argmax()) if is_number.any() else n
            outputs[:start] = np.nan
        input_address = values.__array_interface__["data"][0]
        output_address = outputs.__array_interface__["data"][0]
        extend, state_type = self._extend, self._state_type
        for begin in range(start, n, _BLOCK):
            count = min(_BLOCK, n - begin)
            state, bars = self._now
            work = state_type.from_buffer_copy(state)
            extend(ctypes.byref(work), input_address + 4 * begin, count, output_address + 4 * begin)
            self._now = (work, bars + count)
        return outputs

    def _copy(self):
        twin = object.__new__(type(self))
        twin.__dict__.update(self.__dict__)
        state, bars = self._now
        twin._now = (self._state_type.from_buffer_copy(state), bars)
        return twin

    def __copy__(self):
        return self._copy()

    def __deepcopy__(self, memo):
        return self._copy()

    def __reduce__(self):
        state, bars = self._now
        return _restore, (type(self), self._settings(), bytes(state), bars)

    def __repr__(self):
        settings = ", ".join(f"{n}={v}" for n, v in zip(self._setting_names, self._settings()))
        return f"{type(self).__name__}({settings}) after {self.bars} bars"


def _restore(kind, settings, state_bytes, bars):
    """A pickled stream, checked: its settings as the constructor checks
    them, its state the size of this platform's and made by those settings
    (the same weights as a fresh stream's), its count of bars in step with
    the state's own."""
    if not (isinstance(kind, type) and issubclass(kind, (HighPassStream, OscillatorStream))):
        raise TypeError(f"not a kestravane stream: {kind!r}")
    stream = kind(*settings)
    size = ctypes.sizeof(kind._state_type)
    if not isinstance(state_bytes, bytes) or len(state_bytes) != size:
        raise ValueError(f"a {kind.__name__}'s state is {size} bytes on this platform, not "
                         f"{len(state_bytes) if isinstance(state_bytes, bytes) else state_bytes!r}")
    if type(bars) is not int or bars < 0:
        raise ValueError(f"bars must be a count, not {bars!r}")
    state = kind._state_type.from_buffer_copy(state_bytes)
    fresh = stream._now[0]
    for recursion in kind._recursions:
        for weight in ("gain_", "previous_weight_", "before_weight_"):
            if getattr(getattr(state, recursion), weight) != getattr(getattr(fresh, recursion), weight):
                raise ValueError(f"the pickled state was not made by {kind.__name__}{tuple(settings)}")
    # The C state's count indexes its head of first bars: in step with
    # `bars`, it is within 0 .. _counted_bars.
    if state.bars_ != min(bars, kind._counted_bars):
        raise ValueError(f"the pickled state's own count of bars, {state.bars_}, is not that of "
                         f"{bars} bars fed (it counts up to {kind._counted_bars})")
    stream._now = (state, bars)
    return stream


class HighPassStream(_Stream):
    """HighPass one bar at a time.

    Parameters
    ----------
    period : int
        The cut-off period in bars, from 1 to 2**31 - 1.

    Raises
    ------
    TypeError
        If `period` is not an integer.
    ValueError
        If it is out of range.

    See Also
    --------
    high_pass : the same filter over whole arrays.

    Examples
    --------
    >>> import copy, pickle, kestravane
    >>> stream = kestravane.HighPassStream(3)
    >>> print(stream.extend([1, 2, 4, 8]))
    [0. 0. 0. 0.]
    >>> fork = copy.copy(stream)             # independent from here on
    >>> stream.update(16), fork.update(16)
    (1.0926587581634521, 1.0926587581634521)
    >>> again = pickle.loads(pickle.dumps(stream))
    >>> again.update(32) == stream.update(32), again.bars
    (True, 6)
    """

    _state_type = _library.HighPassState
    _start = _library.series.kestravane_high_pass_start
    _next = _library.series.kestravane_high_pass_next
    _extend = _library.series.kestravane_high_pass_extend
    _counted_bars = 4
    _recursions = ("filter_",)
    _setting_names = ("period",)

    def __init__(self, period):
        self._period = _settings.positive_int32(period, "period")
        self._begin(self._period)

    @property
    def period(self):
        """int: the cut-off period."""
        return self._period

    def _settings(self):
        return (self._period,)


class OscillatorStream(_Stream):
    """Kestravane one bar at a time.

    Parameters
    ----------
    short_period, ratio : int
        As in `oscillator`: from 1 to 2**31 - 1, their product too.

    Raises
    ------
    TypeError
        If a setting is not an integer.
    ValueError
        If a setting or the long period is out of range.

    See Also
    --------
    oscillator : the same over whole arrays.

    Examples
    --------
    >>> import numpy as np, kestravane
    >>> stream = kestravane.OscillatorStream(10, 4)
    >>> values = stream.extend(100 + np.sin(np.arange(150) / 7))
    >>> stream.bars, stream.final
    (150, True)
    >>> bool((stream.head() == kestravane.oscillator(100 + np.sin(np.arange(100) / 7), 10, 4)).all())
    True
    """

    _state_type = _library.OscillatorState
    _start = _library.series.kestravane_oscillator_start
    _next = _library.series.kestravane_oscillator_next
    _extend = _library.series.kestravane_oscillator_extend
    _counted_bars = 100
    _recursions = ("long_", "short_")
    _setting_names = ("short_period", "ratio")

    def __init__(self, short_period, ratio):
        self._short_period = _settings.positive_int32(short_period, "short_period")
        self._ratio = _settings.positive_int32(ratio, "ratio")
        _settings.long_period(self._short_period, self._ratio)
        self._begin(self._short_period, self._ratio)

    @property
    def short_period(self):
        """int: the short filter's cut-off period."""
        return self._short_period

    @property
    def ratio(self):
        """int: long period / short period."""
        return self._ratio

    @property
    def final(self):
        """bool: whether the value last returned, and every later one, is
        final (bars >= 100); before that, head() gives the first bars as
        they stand."""
        return self.bars >= 100

    def head(self):
        """The export's first min(bars, 100) outputs over the bars so far.

        Returns
        -------
        numpy.ndarray
            float32, min(bars, 100) values.
        """
        values = np.empty(100, dtype=np.float32)
        n = _library.series.kestravane_oscillator_head(
            ctypes.byref(self._now[0]), values.ctypes.data_as(ctypes.POINTER(ctypes.c_float)))
        return values[:n].copy()

    def _settings(self):
        return (self._short_period, self._ratio)
