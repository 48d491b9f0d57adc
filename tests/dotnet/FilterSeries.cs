// Reads series and settings from a file, runs them through the declarations
// in Kestravane.cs, and writes every result, for the test to compare with the
// C exports bit for bit.
//   FilterSeries.exe INPUTS OUTPUTS
// INPUTS: int32 jobs, then per job int32 period, short period, ratio,
// count and count floats. OUTPUTS: per job HighPass, Kestravane, then the
// many-functions' results, count floats each.
using System;
using System.IO;
using Kestravane;

static class FilterSeries
{
    static int Main(string[] args)
    {
        var reader = new BinaryReader(File.OpenRead(args[0]));
        int jobs = reader.ReadInt32();
        var inputs = new float[jobs][];
        var periods = new int[jobs];
        var shorts = new int[jobs];
        var ratios = new int[jobs];
        for (int j = 0; j < jobs; ++j)
        {
            periods[j] = reader.ReadInt32();
            shorts[j] = reader.ReadInt32();
            ratios[j] = reader.ReadInt32();
            inputs[j] = new float[reader.ReadInt32()];
            for (int i = 0; i < inputs[j].Length; ++i) inputs[j][i] = reader.ReadSingle();
        }
        reader.Close();
        var highPassMany = Filters.HighPassMany(inputs, periods, threads: 3);
        var oscillatorMany = Filters.OscillatorMany(inputs, shorts, ratios, threads: 3);
        using (var writer = new BinaryWriter(File.Create(args[1])))
        {
            for (int j = 0; j < jobs; ++j)
            {
                foreach (var values in new[] { Filters.HighPass(inputs[j], periods[j]),
                                               Filters.Oscillator(inputs[j], shorts[j], ratios[j]),
                                               highPassMany[j], oscillatorMany[j] })
                    foreach (float v in values) writer.Write(v);
            }
        }
        return 0;
    }
}
