// P/Invoke declarations of Kestravane.dll (libKestravane.so.1) and of the
// series library's many-functions, KestravaneSeries.dll
// (libKestravaneSeries.so.1).
//
// Calling convention: the C default, cdecl, as the module is built by
// default. For the 32-bit build made with KESTRAVANE_STDCALL (hosts that call
// through __stdcall), compile this file with KESTRAVANE_STDCALL defined
// (csc -define:KESTRAVANE_STDCALL); 64-bit Windows and Linux have one
// convention and ignore it.
//
// Arrays: float[] and int[] are blittable, so the marshaller pins them and
// passes their addresses; no values are copied in or out. The module reads
// `count` values of input and writes `count` values of output: the arrays
// must hold at least that many, which the helpers below check.
//
// Names: DllImport("Kestravane") finds Kestravane.dll on Windows; on Linux
// map it to libKestravane.so.1 (Mono: a <dllmap> in the program's .config;
// .NET: NativeLibrary.SetDllImportResolver).
using System;
using System.Runtime.InteropServices;

namespace Kestravane
{
    public static class Native
    {
        public const string Module = "Kestravane";
        public const string Series = "KestravaneSeries";
#if KESTRAVANE_STDCALL
        public const CallingConvention Convention = CallingConvention.StdCall;
#else
        public const CallingConvention Convention = CallingConvention.Cdecl;
#endif

        public const int Ok = 0, Invalid = 1, NoMemory = 2;

        [DllImport(Module, EntryPoint = "HighPass", CallingConvention = Convention, ExactSpelling = true)]
        public static extern void HighPass([In] float[] input, int period, int count, [Out] float[] output);

        // output may be the same array as input.
        [DllImport(Module, EntryPoint = "Kestravane", CallingConvention = Convention, ExactSpelling = true)]
        public static extern void Kestravane([In] float[] input, int shortPeriod, int periodRatio, int count,
                                             [Out] float[] output);

        // inputs and outputs hold the addresses of pinned float arrays (see
        // Filters.HighPassMany); threads: 0 for every processor, 1 for the
        // calling thread only, n for at most n.
        [DllImport(Series, EntryPoint = "kestravane_high_pass_many", CallingConvention = Convention,
                   ExactSpelling = true)]
        public static extern int HighPassMany(int jobs, [In] IntPtr[] inputs, [In] int[] periods,
                                              [In] int[] counts, [In] IntPtr[] outputs, int threads);

        [DllImport(Series, EntryPoint = "kestravane_oscillator_many", CallingConvention = Convention,
                   ExactSpelling = true)]
        public static extern int OscillatorMany(int jobs, [In] IntPtr[] inputs, [In] int[] shortPeriods,
                                                [In] int[] ratios, [In] int[] counts, [In] IntPtr[] outputs,
                                                int threads);
    }

    // The same calls over whole arrays, with their lengths checked.
    public static class Filters
    {
        public static float[] HighPass(float[] input, int period)
        {
            var output = new float[input.Length];
            Native.HighPass(input, period, input.Length, output);
            return output;
        }

        public static float[] Oscillator(float[] input, int shortPeriod, int periodRatio)
        {
            var output = new float[input.Length];
            Native.Kestravane(input, shortPeriod, periodRatio, input.Length, output);
            return output;
        }

        // Job j filters inputs[j] at periods[j] into a new array; the arrays
        // are pinned for the call only.
        public static float[][] HighPassMany(float[][] inputs, int[] periods, int threads = 0)
        {
            return Many(inputs, (jobs, pointers, counts, outputs) =>
                Native.HighPassMany(jobs, pointers, periods, counts, outputs, threads), periods.Length);
        }

        public static float[][] OscillatorMany(float[][] inputs, int[] shortPeriods, int[] ratios, int threads = 0)
        {
            if (ratios.Length != shortPeriods.Length)
                throw new ArgumentException("shortPeriods and ratios differ in length", nameof(ratios));
            return Many(inputs, (jobs, pointers, counts, outputs) =>
                Native.OscillatorMany(jobs, pointers, shortPeriods, ratios, counts, outputs, threads),
                shortPeriods.Length);
        }

        delegate int Call(int jobs, IntPtr[] inputs, int[] counts, IntPtr[] outputs);

        static float[][] Many(float[][] inputs, Call call, int settings)
        {
            if (settings != inputs.Length)
                throw new ArgumentException("one setting per input is needed", nameof(inputs));
            int jobs = inputs.Length;
            var results = new float[jobs][];
            var handles = new GCHandle[2 * jobs];
            var inputPointers = new IntPtr[jobs];
            var outputPointers = new IntPtr[jobs];
            var counts = new int[jobs];
            int pinned = 0;
            try
            {
                for (int j = 0; j < jobs; ++j)
                {
                    results[j] = new float[inputs[j].Length];
                    counts[j] = inputs[j].Length;
                    handles[pinned] = GCHandle.Alloc(inputs[j], GCHandleType.Pinned);
                    inputPointers[j] = handles[pinned++].AddrOfPinnedObject();
                    handles[pinned] = GCHandle.Alloc(results[j], GCHandleType.Pinned);
                    outputPointers[j] = handles[pinned++].AddrOfPinnedObject();
                }
                int status = call(jobs, inputPointers, counts, outputPointers);
                if (status == Native.NoMemory) throw new OutOfMemoryException("the series library could not allocate");
                if (status != Native.Ok) throw new ArgumentException("the series library refused the jobs");
                return results;
            }
            finally
            {
                for (int i = 0; i < pinned; ++i) handles[i].Free();
            }
        }
    }
}
