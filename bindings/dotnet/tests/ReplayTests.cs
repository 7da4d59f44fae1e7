// Every example recording replayed through the binding gives the events,
// hold changes and rejected frames the native `tova replay` prints.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

namespace Tova.Tests
{
    public static class Replay
    {
        // The tool's lines for what is compared: "    1760 ms  event     raise_left  \"jump\"",
        // "holding   ID", "released  ID", "rejected  frame N: MESSAGE (field)",
        // and the closing count "91 frames, 1 event".
        static readonly Regex Happening = new Regex(@"^ *(-?\d+) ms  (event|holding|released|rejected) +(.*)$");
        static readonly Regex Event = new Regex("^(.*)  \"(.*)\"$");
        static readonly Regex Rejected = new Regex(@"^frame (\d+): (.*?)( \([a-z_]+\))?$");
        static readonly Regex End = new Regex(@"^(\d+) frames?, (\d+) events?");

        static string Line(long t, string kind, string detail)
        {
            return t + " " + kind + " " + detail;
        }

        static List<string> Native(string config, string recording)
        {
            var lines = new List<string>();
            string output = Support.Run(Settings.Get("tool"), "replay \"" + config + "\" \"" + recording + "\"");
            foreach (string text in output.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries))
            {
                Match end = End.Match(text);
                if (end.Success)
                {
                    lines.Add(Line(-1, "end", end.Groups[1].Value + " " + end.Groups[2].Value));
                    continue;
                }
                Match line = Happening.Match(text);
                if (!line.Success) continue;
                long t = long.Parse(line.Groups[1].Value);
                string detail = line.Groups[3].Value;
                switch (line.Groups[2].Value)
                {
                    case "event":
                        Match fired = Event.Match(detail);
                        Assert.True(fired.Success, "an event line: " + text);
                        lines.Add(Line(t, "event", fired.Groups[1].Value + " " + fired.Groups[2].Value));
                        break;
                    case "holding": lines.Add(Line(t, "hold", detail + " True")); break;
                    case "released": lines.Add(Line(t, "hold", detail + " False")); break;
                    default:
                        Match rejected = Rejected.Match(detail);
                        Assert.True(rejected.Success, "a rejected line: " + text);
                        lines.Add(Line(t, "rejected", rejected.Groups[1].Value + " " + rejected.Groups[2].Value));
                        break;
                }
            }
            return lines;
        }

        static List<string> Binding(string config, string recording)
        {
            var lines = new List<string>();
            FramePacket[] packets = Recording.Read(recording);
            int events = 0;
            using (var tracker = new Tracker(File.ReadAllText(config)))
            {
                IReadOnlyList<string> ids = tracker.InputIds;
                var holding = new bool[ids.Count];
                for (int frame = 0; frame < packets.Length; ++frame)
                {
                    long t = packets[frame].TimestampMs;
                    try
                    {
                        foreach (TovaEvent fired in tracker.Update(packets[frame]))
                        {
                            Assert.Equal(fired.Id, ids[fired.Index], "event index");
                            Assert.Equal(t, fired.TimestampMs, "event time");
                            lines.Add(Line(t, "event", fired.Id + " " + fired.Action));
                            ++events;
                        }
                    }
                    catch (TovaException error)
                    {
                        lines.Add(Line(t, "rejected", (frame + 1) + " " + error.Message));
                    }
                    for (int i = 0; i < ids.Count; ++i)
                    {
                        bool now = tracker.IsActive(i);
                        if (now != holding[i]) lines.Add(Line(t, "hold", ids[i] + " " + now));
                        holding[i] = now;
                    }
                }
            }
            lines.Add(Line(-1, "end", packets.Length + " " + events));
            return lines;
        }

        public static void ExamplesMatchTheNativeTool()
        {
            string examples = Settings.Get("examples");
            string config = Path.Combine(examples, "gestures.json");
            string[] recordings = Directory.GetDirectories(examples).OrderBy(d => d, StringComparer.Ordinal)
                                           .Select(d => Path.Combine(d, "recording.frames")).Where(File.Exists).ToArray();
            Assert.True(recordings.Length > 0, "no example recordings in " + examples);
            foreach (string recording in recordings)
            {
                List<string> native = Native(config, recording);
                Assert.True(native.Any(line => line.Contains(" event ")), recording + " fires something");
                Assert.Sequence(native, Binding(config, recording), recording);
                Console.WriteLine("      " + Path.GetFileName(Path.GetDirectoryName(recording)) + ": " + native.Count + " lines agree");
            }
        }
    }
}
