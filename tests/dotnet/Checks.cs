// The C# binding's checks, compiled with the build's Kestravane.cs and run
// under Mono by test_dotnet.py, which compares what they write.
//
//   Checks corpus CORPUS DIR   every call of the shared corpus through each
//                              path of the managed API, one outputs file per
//                              path in DIR (for `corpus compare`); streams
//                              checked at every bar to 300 against the export
//                              over the bars so far. Prints what differs.
//   Checks settings TSV        each row of the settings table through every
//                              surface that takes the settings: "ok", or the
//                              exception's type, parameter and first line
//   Checks layout              the stream structs as the layout printer
//                              (tests/layout) prints the C header's
//   Checks imports [ASSEMBLY]  each DllImport of Kestravane.Native: library,
//                              entry point, convention, 32-bit argument bytes
//
// Bits are compared as bits; NaN as "is NaN", its sign and payload not fixed.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Kestravane;

static class Checks
{
    static int failures;

    static int Main(string[] args)
    {
        switch (args[0])
        {
            case "corpus": Corpus(args[1], args[2]); break;
            case "settings": SettingsTable(args[1]); break;
            case "layout": Layout(); break;
            case "shortage": Shortage(args[1], int.Parse(args[2])); break;
            case "imports": Imports(args.Length > 1 ? Assembly.LoadFrom(args[1]) : typeof(Native).Assembly); break;
            default: throw new ArgumentException(args[0]);
        }
        return failures == 0 ? 0 : 1;
    }

    // A walk of n values through Filters.Oscillator (or, for "export", the
    // Kestravane export itself), printing how many results are NaN: run
    // where the export's scratch memory cannot be had, the export's are all
    // NaN and the binding's none.
    static void Shortage(string way, int n)
    {
        var x = new float[n];
        float p = 100;
        for (int i = 0; i < n; ++i) x[i] = p += (i * 7919 % 1000 - 499.5f) / 1000;
        var y = new float[n];
        if (way == "export")
            Native.Kestravane(x, 10, 4, n, y);
        else
            y = Filters.Oscillator(x, 10, 4);
        int nans = 0;
        foreach (float v in y) nans += float.IsNaN(v) ? 1 : 0;
        Console.WriteLine(nans);
    }

    static void Fail(string what)
    {
        if (++failures <= 20) Console.WriteLine("FAIL " + what);
    }

    // The index of the first value whose bits differ (NaN matching NaN), or -1.
    static int FirstDifference(ReadOnlySpan<float> got, ReadOnlySpan<float> want)
    {
        if (got.Length != want.Length) return Math.Min(got.Length, want.Length);
        var a = MemoryMarshal.Cast<float, int>(got);
        var b = MemoryMarshal.Cast<float, int>(want);
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i] && !(float.IsNaN(got[i]) && float.IsNaN(want[i]))) return i;
        return -1;
    }

    // ---- the corpus -------------------------------------------------------

    sealed class Call
    {
        public bool Oscillator;
        public int First, Second, Count;
        public float[] Input;
        public bool Valid;
        public override string ToString()
        {
            return (Oscillator ? "Kestravane " : "HighPass ") + First + (Oscillator ? " " + Second : "") +
                   " count " + Count;
        }
    }

    static List<Call> ReadCorpus(string path)
    {
        var calls = new List<Call>();
        using (var reader = new BinaryReader(File.OpenRead(path)))
        {
            if (Encoding.ASCII.GetString(reader.ReadBytes(8)) != "KVCORPUS") throw new InvalidDataException(path);
            uint count = reader.ReadUInt32();
            for (uint i = 0; i < count; ++i)
            {
                var c = new Call { Oscillator = reader.ReadUInt32() == 2, First = reader.ReadInt32(),
                                   Second = reader.ReadInt32(), Count = reader.ReadInt32() };
                int n = reader.ReadInt32();
                c.Input = new float[n];
                Buffer.BlockCopy(reader.ReadBytes(4 * n), 0, c.Input, 0, 4 * n);
                reader.ReadBytes(4 * n);  // the native outputs: `corpus compare` reads them
                c.Valid = c.First >= 1 && (!c.Oscillator || (c.Second >= 1 && (long)c.First * c.Second <= int.MaxValue));
                calls.Add(c);
            }
        }
        return calls;
    }

    static float[] NativeCall(Call c)
    {
        var output = new float[c.Input.Length];
        if (c.Oscillator) Native.Kestravane(c.Input, c.First, c.Second, c.Count, output);
        else Native.HighPass(c.Input, c.First, c.Count, output);
        return output;
    }

    static void WriteOutputs(string path, List<float[]> outputs)
    {
        using (var writer = new BinaryWriter(File.Create(path)))
        {
            writer.Write(Encoding.ASCII.GetBytes("KVOUTPUT"));
            writer.Write((uint)outputs.Count);
            foreach (var o in outputs)
            {
                writer.Write((uint)o.Length);
                var bytes = new byte[4 * o.Length];
                Buffer.BlockCopy(o, 0, bytes, 0, bytes.Length);
                writer.Write(bytes);
            }
        }
    }

    // A path of the managed API over one call. A call whose settings the
    // module's rules refuse must raise ArgumentOutOfRangeException; its
    // outputs are then the raw export's, so that the file stays complete.
    static void Path(string dir, string name, List<Call> calls, Func<Call, float[]> run)
    {
        var outputs = new List<float[]>();
        foreach (var c in calls)
        {
            if (c.Valid)
            {
                outputs.Add(run(c));
                continue;
            }
            try
            {
                run(c);
                Fail(name + ": " + c + " was not refused");
            }
            catch (ArgumentOutOfRangeException) { }
            outputs.Add(NativeCall(c));
        }
        WriteOutputs(System.IO.Path.Combine(dir, name + ".bin"), outputs);
    }

    static void Corpus(string corpusPath, string dir)
    {
        var calls = ReadCorpus(corpusPath);
        WriteOutputs(System.IO.Path.Combine(dir, "native.bin"), calls.Select(NativeCall).ToList());
        Path(dir, "array", calls, c => c.Oscillator ? Filters.Oscillator(c.Input, c.First, c.Second)
                                                    : Filters.HighPass(c.Input, c.First));
        Path(dir, "span", calls, SpanApart);
        Path(dir, "in_place", calls, c => Shifted(c, 0));
        Path(dir, "overlapping_ahead", calls, c => Shifted(c, 1));
        Path(dir, "overlapping_behind", calls, c => Shifted(c, -1));
        Path(dir, "stream_next", calls, c => Streamed(c, 1));
        Path(dir, "stream_extend", calls, c => Streamed(c, 37));
        Path(dir, "stream_clone", calls, Cloned);
        Many(dir, calls);
        Sweeps(dir, calls);
        foreach (var c in calls)
            if (c.Valid) EveryBar(c);
    }

    static void Filter(Call c, ReadOnlySpan<float> input, Span<float> output)
    {
        if (c.Oscillator) Filters.Oscillator(input, c.First, c.Second, output);
        else Filters.HighPass(input, c.First, output);
    }

    // Spans that start inside larger buffers; the output's buffer is longer
    // than the input and nothing past input.Length may be written.
    static float[] SpanApart(Call c)
    {
        int n = c.Input.Length;
        var input = new float[n + 5];
        c.Input.CopyTo(input, 3);
        var output = new float[n + 9];
        for (int i = 0; i < output.Length; ++i) output[i] = -7.5f;
        Filter(c, new ReadOnlySpan<float>(input, 3, n), new Span<float>(output, 2, n + 4));
        for (int i = 0; i < output.Length; ++i)
            if ((i < 2 || i >= n + 2) && output[i] != -7.5f) Fail("span: " + c + " wrote outside its output at " + i);
        return new Span<float>(output, 2, n).ToArray();
    }

    // Input and output in one buffer: the same values (shift 0), or the output
    // one value ahead of or behind the input.
    static float[] Shifted(Call c, int shift)
    {
        int n = c.Input.Length;
        var buffer = new float[n + 1];
        int inputAt = shift < 0 ? 1 : 0, outputAt = inputAt + shift;
        c.Input.CopyTo(buffer, inputAt);
        Filter(c, new ReadOnlySpan<float>(buffer, inputAt, n), new Span<float>(buffer, outputAt, n));
        return new Span<float>(buffer, outputAt, n).ToArray();
    }

    // A stream's values laid out as the export's: each value as fed, then, for
    // the oscillator, the head (the first bars, as they are now) over the first.
    static float[] StreamOutputs(OscillatorStream stream, float[] values)
    {
        stream.Head().CopyTo(values, 0);
        return values;
    }

    static float[] Streamed(Call c, int chunk)
    {
        var values = new float[c.Input.Length];
        if (c.Oscillator)
        {
            var stream = new OscillatorStream(c.First, c.Second);
            Feed(c.Input, values, chunk, stream.Next, stream.Extend);
            if (stream.Bars != c.Input.Length) Fail("stream: " + c + " counts " + stream.Bars + " bars");
            return StreamOutputs(stream, values);
        }
        var highPass = new HighPassStream(c.First);
        Feed(c.Input, values, chunk, highPass.Next, highPass.Extend);
        if (highPass.Bars != c.Input.Length) Fail("stream: " + c + " counts " + highPass.Bars + " bars");
        return values;
    }

    delegate void Extend(ReadOnlySpan<float> input, Span<float> output);

    // One bar at a time (chunk 1), or in runs of chunk, chunk + 1, ... bars,
    // every other run in place.
    static void Feed(float[] input, float[] output, int chunk, Func<float, float> next, Extend extend)
    {
        if (chunk == 1)
        {
            for (int i = 0; i < input.Length; ++i) output[i] = next(input[i]);
            return;
        }
        for (int at = 0, run = 0; at < input.Length; ++run)
        {
            int n = Math.Min(chunk + run, input.Length - at);
            if (run % 2 == 0)
                extend(new ReadOnlySpan<float>(input, at, n), new Span<float>(output, at, n));
            else
            {
                Array.Copy(input, at, output, at, n);
                extend(new ReadOnlySpan<float>(output, at, n), new Span<float>(output, at, n));
            }
            at += n;
        }
    }

    // Forked halfway: a clone fed other bars leaves the original alone, and a
    // clone fed the same bars gives the same values.
    static float[] Cloned(Call c)
    {
        int n = c.Input.Length, half = n / 2;
        var values = new float[n];
        var junk = new float[] { 1e30f, -4f, float.NaN, 0f, 3f };
        if (c.Oscillator)
        {
            var stream = new OscillatorStream(c.First, c.Second);
            for (int i = 0; i < half; ++i) values[i] = stream.Next(c.Input[i]);
            var other = stream.Clone();
            var twin = stream.Clone();
            foreach (float v in junk) other.Next(v);
            for (int i = half; i < n; ++i)
            {
                values[i] = stream.Next(c.Input[i]);
                if (FirstDifference(new[] { twin.Next(c.Input[i]) }, new[] { values[i] }) >= 0)
                    Fail("clone: " + c + " twin differs at " + i);
            }
            if (FirstDifference(twin.Head(), stream.Head()) >= 0 || twin.Bars != stream.Bars)
                Fail("clone: " + c + " twin's head or bars differ");
            if (other.Bars != half + junk.Length) Fail("clone: " + c + " other counts " + other.Bars);
            return StreamOutputs(stream, values);
        }
        var highPass = new HighPassStream(c.First);
        for (int i = 0; i < half; ++i) values[i] = highPass.Next(c.Input[i]);
        var otherHighPass = highPass.Clone();
        foreach (float v in junk) otherHighPass.Next(v);
        var rest = highPass.Clone().Extend(new ReadOnlySpan<float>(c.Input, half, n - half));
        highPass.Extend(new ReadOnlySpan<float>(c.Input, half, n - half), new Span<float>(values, half, n - half));
        if (FirstDifference(rest, new ReadOnlySpan<float>(values, half, n - half)) >= 0)
            Fail("clone: " + c + " twin differs");
        return values;
    }

    // All valid calls of each filter in one many-call (three threads), invalid
    // ones alone.
    static void Many(string dir, List<Call> calls)
    {
        var results = new Dictionary<Call, float[]>();
        foreach (bool oscillator in new[] { false, true })
        {
            var jobs = calls.Where(c => c.Valid && c.Oscillator == oscillator).ToList();
            var inputs = jobs.Select(c => c.Input).ToArray();
            var firsts = jobs.Select(c => c.First).ToArray();
            var got = oscillator ? Filters.OscillatorMany(inputs, firsts, jobs.Select(c => c.Second).ToArray(), 3)
                                 : Filters.HighPassMany(inputs, firsts, 3);
            for (int j = 0; j < jobs.Count; ++j) results[jobs[j]] = got[j];
        }
        Path(dir, "many", calls, c => c.Valid ? results[c]
            : c.Oscillator ? Filters.OscillatorMany(new[] { c.Input }, new[] { c.First }, new[] { c.Second })[0]
                           : Filters.HighPassMany(new[] { c.Input }, new[] { c.First })[0]);
    }

    // Each series with all its valid settings of one filter in one sweep.
    static void Sweeps(string dir, List<Call> calls)
    {
        var results = new Dictionary<Call, float[]>();
        foreach (var group in calls.Where(c => c.Valid).GroupBy(c => Content(c.Input)))
        {
            var input = group.First().Input;
            var highPass = group.Where(c => !c.Oscillator).ToList();
            var got = Filters.HighPassSweep(input, highPass.Select(c => c.First).ToArray(), 2);
            for (int j = 0; j < highPass.Count; ++j) results[highPass[j]] = got[j];
            var oscillator = group.Where(c => c.Oscillator).ToList();
            got = Filters.OscillatorSweep(input, oscillator.Select(c => c.First).ToArray(),
                                          oscillator.Select(c => c.Second).ToArray(), 2);
            for (int j = 0; j < oscillator.Count; ++j) results[oscillator[j]] = got[j];
        }
        Path(dir, "sweep", calls, c => c.Valid ? results[c]
            : c.Oscillator ? Filters.OscillatorSweep(c.Input, new[] { c.First }, new[] { c.Second })[0]
                           : Filters.HighPassSweep(c.Input, new[] { c.First })[0]);
    }

    static string Content(float[] values)
    {
        var bytes = new byte[4 * values.Length];
        Buffer.BlockCopy(values, 0, bytes, 0, bytes.Length);
        return Convert.ToBase64String(bytes);
    }

    // At every bar k to 300: Next gives the export's output[k] over the bars so
    // far, Bars and IsFinal are right, and the oscillator's head is the
    // export's first min(k + 1, 100) values over them.
    static void EveryBar(Call c)
    {
        int n = Math.Min(c.Input.Length, 300);
        var high = c.Oscillator ? null : new HighPassStream(c.First);
        var osc = c.Oscillator ? new OscillatorStream(c.First, c.Second) : null;
        for (int k = 0; k < n; ++k)
        {
            var prefix = new float[k + 1];
            Array.Copy(c.Input, prefix, k + 1);
            var want = new float[k + 1];
            if (c.Oscillator) Native.Kestravane(prefix, c.First, c.Second, k + 1, want);
            else Native.HighPass(prefix, c.First, k + 1, want);
            float got = c.Oscillator ? osc.Next(c.Input[k]) : high.Next(c.Input[k]);
            if (FirstDifference(new[] { got }, new[] { want[k] }) >= 0)
            {
                Fail("every bar: " + c + " next differs at bar " + k);
                return;
            }
            long bars = c.Oscillator ? osc.Bars : high.Bars;
            bool final = c.Oscillator ? osc.IsFinal : high.IsFinal;
            if (bars != k + 1 || final != (!c.Oscillator || k + 1 >= 100))
                Fail("every bar: " + c + " Bars " + bars + " IsFinal " + final + " at bar " + k);
            if (c.Oscillator &&
                FirstDifference(osc.Head(), new ReadOnlySpan<float>(want, 0, Math.Min(k + 1, 100))) >= 0)
            {
                Fail("every bar: " + c + " head differs at bar " + k);
                return;
            }
        }
    }

    // ---- the settings table ----------------------------------------------

    static string Outcome(Action call)
    {
        try
        {
            call();
            return "ok";
        }
        catch (ArgumentException e)
        {
            return e.GetType().Name + "\t" + e.ParamName + "\t" + e.Message.Split('\n')[0].TrimEnd('\r');
        }
    }

    // Per row: each surface's outcome, tab-separated fields, one line each,
    // "surface\t" first. Rows with a value outside int are printed as
    // "unrepresentable": an int parameter cannot take them.
    static void SettingsTable(string path)
    {
        var x = new float[150];
        for (int i = 0; i < x.Length; ++i) x[i] = (float)Math.Sin(i * 0.3);
        foreach (string line in File.ReadLines(path))
        {
            if (line.StartsWith("#") || line.Length == 0) continue;
            var settings = new Dictionary<string, long>();
            foreach (string pair in line.Split('\t')[0].Split(' '))
            {
                var kv = pair.Split('=');
                settings[kv[0]] = long.Parse(kv[1], CultureInfo.InvariantCulture);
            }
            Console.WriteLine("row\t" + line.Split('\t')[0]);
            if (settings.Values.Any(v => v < int.MinValue || v > int.MaxValue))
            {
                Console.WriteLine("unrepresentable");
                continue;
            }
            var surfaces = new List<KeyValuePair<string, Action>>();
            if (settings.ContainsKey("period"))
            {
                int p = (int)settings["period"];
                surfaces.Add(Surface("HighPass(float[])", () => Filters.HighPass(x, p)));
                surfaces.Add(Surface("HighPass(span)", () => Filters.HighPass(x, p, new float[x.Length])));
                surfaces.Add(Surface("HighPassStream", () => new HighPassStream(p)));
                surfaces.Add(Surface("HighPassMany[1]", () => Filters.HighPassMany(new[] { x, x }, new[] { 5, p })));
                surfaces.Add(Surface("HighPassSweep[1]", () => Filters.HighPassSweep(x, new[] { 5, p })));
            }
            else
            {
                int s = (int)settings["short_period"], r = (int)settings["ratio"];
                surfaces.Add(Surface("Oscillator(float[])", () => Filters.Oscillator(x, s, r)));
                surfaces.Add(Surface("Oscillator(span)", () => Filters.Oscillator(x, s, r, x)));
                surfaces.Add(Surface("OscillatorStream", () => new OscillatorStream(s, r)));
                surfaces.Add(Surface("OscillatorMany[1]",
                    () => Filters.OscillatorMany(new[] { x, x }, new[] { 5, s }, new[] { 2, r })));
                surfaces.Add(Surface("OscillatorSweep[1]",
                    () => Filters.OscillatorSweep(x, new[] { 5, s }, new[] { 2, r })));
            }
            foreach (var surface in surfaces) Console.WriteLine(surface.Key + "\t" + Outcome(surface.Value));
        }
        // Nulls, short outputs, mismatched lengths and threads, with their types
        // and parameters; the test checks these lines too.
        var other = new List<KeyValuePair<string, Action>>
        {
            Surface("null HighPass", () => Filters.HighPass(null, 3)),
            Surface("null Oscillator", () => Filters.Oscillator(null, 3, 2)),
            Surface("null HighPassMany inputs", () => Filters.HighPassMany(null, new[] { 3 })),
            Surface("null HighPassMany periods", () => Filters.HighPassMany(new[] { x }, null)),
            Surface("null OscillatorMany series", () => Filters.OscillatorMany(new[] { x, null }, new[] { 3, 3 }, new[] { 2, 2 })),
            Surface("null OscillatorSweep ratios", () => Filters.OscillatorSweep(x, new[] { 3 }, null)),
            Surface("null HighPassSweep input", () => Filters.HighPassSweep(null, new[] { 3 })),
            Surface("short HighPass output", () => Filters.HighPass(x, 3, new float[x.Length - 1])),
            Surface("short Oscillator output", () => Filters.Oscillator(x, 3, 2, new float[0])),
            Surface("short HighPassStream output", () => new HighPassStream(3).Extend(x, new float[2])),
            Surface("short OscillatorStream output", () => new OscillatorStream(3, 2).Extend(x, new float[2])),
            Surface("HighPassMany lengths", () => Filters.HighPassMany(new[] { x, x }, new[] { 3 })),
            Surface("OscillatorMany lengths", () => Filters.OscillatorMany(new[] { x }, new[] { 3 }, new[] { 2, 2 })),
            Surface("OscillatorSweep lengths", () => Filters.OscillatorSweep(x, new[] { 3, 4 }, new[] { 2 })),
            Surface("HighPassMany threads", () => Filters.HighPassMany(new[] { x }, new[] { 3 }, -1)),
            Surface("empty HighPassMany", () => { if (Filters.HighPassMany(new float[0][], new int[0]).Length != 0) throw new Exception(); }),
            Surface("empty input", () => { if (Filters.HighPass(new float[0], 3).Length != 0) throw new Exception(); }),
            Surface("empty span", () => Filters.Oscillator(ReadOnlySpan<float>.Empty, 3, 2, Span<float>.Empty)),
        };
        Console.WriteLine("row\tother");
        foreach (var surface in other) Console.WriteLine(surface.Key + "\t" + Outcome(surface.Value));
    }

    static KeyValuePair<string, Action> Surface(string name, Action call)
    {
        return new KeyValuePair<string, Action>(name, call);
    }

    // ---- the structs and the imports --------------------------------------

    // C names for the C# ones: _sumOfSquares is sum_of_squares_.
    static string CName(string field)
    {
        var name = new StringBuilder();
        foreach (char ch in field.TrimStart('_'))
        {
            if (char.IsUpper(ch)) name.Append('_').Append(char.ToLowerInvariant(ch));
            else name.Append(ch);
        }
        return name.Append('_').ToString();
    }

    static unsafe void Layout()
    {
        var structs = new[] {
            new KeyValuePair<string, Type>("kestravane_recursion_", typeof(Native).GetNestedType("Recursion", BindingFlags.NonPublic)),
            new KeyValuePair<string, Type>("kestravane_high_pass_stream", typeof(Native.HighPassState)),
            new KeyValuePair<string, Type>("kestravane_oscillator_stream", typeof(Native.OscillatorState)),
        };
        // The managed size must be the marshalled one: the native calls write
        // the struct in place, and Clone copies it as managed memory.
        if (sizeof(Native.HighPassState) != Marshal.SizeOf(typeof(Native.HighPassState)) ||
            sizeof(Native.OscillatorState) != Marshal.SizeOf(typeof(Native.OscillatorState)))
            Fail("a stream struct's managed size is not its marshalled size");
        foreach (var s in structs)
        {
            Console.WriteLine(s.Key + " - 0 " + Marshal.SizeOf(s.Value));
            foreach (var f in s.Value.GetFields(BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public))
                Console.WriteLine(s.Key + " " + CName(f.Name) + " " + Marshal.OffsetOf(s.Value, f.Name) + " " +
                                  Marshal.SizeOf(f.FieldType));
        }
    }

    static int ArgumentBytes(Type type)
    {
        if (type.IsByRef || type.IsArray || type.IsPointer || type == typeof(IntPtr)) return 4;
        if (type == typeof(int) || type == typeof(float) || type.IsEnum) return 4;
        throw new ArgumentException("no 32-bit size for " + type);
    }

    static void Imports(Assembly assembly)
    {
        var native = assembly.GetType("Kestravane.Native");
        Console.WriteLine("Convention " + native.GetField("Convention").GetValue(null));
        foreach (var m in native.GetMethods(BindingFlags.Static | BindingFlags.Public).OrderBy(m => m.Name))
        {
            var import = (DllImportAttribute)m.GetCustomAttributes(typeof(DllImportAttribute), false).FirstOrDefault();
            if (import == null) continue;
            Console.WriteLine(string.Join(" ", import.Value, import.EntryPoint, import.CallingConvention,
                m.GetParameters().Sum(p => ArgumentBytes(p.ParameterType)), import.ExactSpelling, m.Name));
        }
    }
}
