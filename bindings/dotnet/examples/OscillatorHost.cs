// A host's indicator, fed one bar at a time: reads closes, one per line, and
// prints the band oscillator, one value per line, as the bars arrive.
//
//   OscillatorHost CLOSES [SHORT_PERIOD RATIO]      (default 10 4)
//
// The first 99 values a stream returns are provisional (the normaliser, the
// mean square of the first 100 differences, is not known yet), so this host
// holds them back, as a chart would redraw them: at the 100th bar it prints
// the stream's head, the first 100 values now final, and then each new value
// as it comes. A series shorter than that is printed from the head at its
// end. Every value is the one `kestravane oscillator` writes for the file.
//
// Build and run (Linux, Mono; on Windows the DLLs beside the program):
//   mcs -out:OscillatorHost.exe Kestravane.cs OscillatorHost.cs
//   mono OscillatorHost.exe closes.txt 10 4
using System;
using System.Globalization;
using System.IO;
using Kestravane;

static class OscillatorHost
{
    static int Main(string[] args)
    {
        if (args.Length != 1 && args.Length != 3)
        {
            Console.Error.WriteLine("usage: OscillatorHost CLOSES [SHORT_PERIOD RATIO]");
            return 2;
        }
        OscillatorStream stream;
        try
        {
            stream = args.Length == 3
                ? new OscillatorStream(int.Parse(args[1], CultureInfo.InvariantCulture),
                                       int.Parse(args[2], CultureInfo.InvariantCulture))
                : new OscillatorStream(10, 4);
        }
        catch (Exception e) when (e is ArgumentOutOfRangeException || e is FormatException || e is OverflowException)
        {
            Console.Error.WriteLine("OscillatorHost: " + e.Message.Split('\n')[0]);
            return 2;
        }

        var output = Console.Out;
        int number = 0;
        foreach (string line in File.ReadLines(args[0]))
        {
            ++number;
            if (line.Trim().Length == 0) continue;
            float close;
            if (!float.TryParse(line, NumberStyles.Float, CultureInfo.InvariantCulture, out close))
            {
                Console.Error.WriteLine("OscillatorHost: line " + number + ": '" + line + "' is not a number");
                return 2;
            }
            float value = stream.Next(close);
            if (stream.Bars == OscillatorStream.FinalBars)
                foreach (float settled in stream.Head()) Print(output, settled);
            else if (stream.IsFinal)
                Print(output, value);
        }
        if (!stream.IsFinal)
            foreach (float settled in stream.Head()) Print(output, settled);
        return 0;
    }

    // "R": a decimal that reads back as the same float.
    static void Print(TextWriter output, float value)
    {
        output.WriteLine(value.ToString("R", CultureInfo.InvariantCulture));
    }
}
