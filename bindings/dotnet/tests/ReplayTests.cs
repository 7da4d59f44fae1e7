// Every example recording replayed through the binding gives the events,
// hold changes and rejected frames the native `tova replay --json` prints.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;

namespace Tova.Tests
{
    public static class Replay
    {
        static readonly string[] Compared = { "event", "hold", "rejected", "end" };

        static string Line(long t, string kind, string detail)
        {
            return t + " " + kind + " " + detail;
        }

        static List<string> Native(string config, string recording)
        {
            var lines = new List<string>();
            string output = Support.Run(Settings.Get("tool"), "replay --json \"" + config + "\" \"" + recording + "\"");
            foreach (string text in output.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries))
            {
                var line = (Dictionary<string, object>)Json.Parse(text);
                string kind = (string)line["kind"];
                if (!Compared.Contains(kind)) continue;
                long t = line.ContainsKey("t_ms") ? (long)(double)line["t_ms"] : -1;
                switch (kind)
                {
                    case "event": lines.Add(Line(t, kind, line["id"] + " " + line["action"])); break;
                    case "hold": lines.Add(Line(t, kind, line["id"] + " " + line["held"])); break;
                    case "rejected": lines.Add(Line(t, kind, line["frame"] + " " + line["message"])); break;
                    default: lines.Add(Line(t, kind, line["frames"] + " " + line["events"])); break;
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
                var ids = new List<string>();
                foreach (object input in (List<object>)((Dictionary<string, object>)Json.Parse(tracker.Export()))["inputs"])
                    ids.Add((string)((Dictionary<string, object>)input)["id"]);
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
