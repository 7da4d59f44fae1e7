// Prints the events a configuration fires on the live camera of a running
// tova studio (`make studio`, camera started in the page).
//
//   mcs -langversion:7.2 -r:Tova.dll LiveEvents.cs && mono LiveEvents.exe gestures.json
//
// The studio's address and token come from its session file. Each event is
// printed as it fires: the frame's time in ms, the input's id and its action.
using System;
using System.IO;
using Tova;

static class LiveEvents
{
    static int Main(string[] arguments)
    {
        if (arguments.Length != 1)
        {
            Console.Error.WriteLine("usage: LiveEvents.exe CONFIG.json");
            return 2;
        }
        try
        {
            using (var tracker = new Tracker(File.ReadAllText(arguments[0])))
            using (var packets = new LivePackets())
            {
                foreach (FramePacket packet in packets)
                {
                    try
                    {
                        foreach (TovaEvent fired in tracker.Update(in packet))
                            Console.WriteLine(fired.TimestampMs.ToString().PadLeft(8) + " ms  " + fired.Id + "  " + fired.Action);
                    }
                    catch (TovaException error)
                    {
                        Console.Error.WriteLine("frame " + packet.Sequence + " refused: " + error.Message);
                    }
                }
            }
        }
        catch (Exception error) when (error is LiveException || error is TovaException || error is IOException)
        {
            Console.Error.WriteLine("live: " + error.Message);
            return 1;
        }
        return 0;
    }
}
