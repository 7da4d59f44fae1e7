// Looks inside a tracker through libtova-inspect: what the binding returns is
// what the native tool prints for the same text or recording.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

namespace Tova.Tests
{
    public static class Inspection
    {
        static readonly string[] Texts =
        {
            Support.OneInput,
            Support.Config(Support.Input("raise", "jump", "left_wirst", 7)),
            Support.OneInput.Replace("[7, -2, 3, 3]", "[7, -2, 0, 3]"),
            Support.OneInput.Replace(", \"priority\": \"high\"", ""),
            Support.Config(Support.Raise, Support.Raise),
            "{\n  \"schema_version\": 2,\n  \"inputs\": [}\n",
            "{\"schema_version\": 2, \"inputs\": [{\"id\": \"\u00e9\", \"name\": 5}]}",
            "",
        };

        static int Number(string json, string key)
        {
            Match number = Regex.Match(json, "\"" + key + "\":(\\d+)");
            return number.Success ? int.Parse(number.Groups[1].Value) : 0;
        }

        public static void CheckSaysWhatTheToolSays()
        {
            Support.InTemporaryDirectory(directory =>
            {
                for (int i = 0; i < Texts.Length; ++i)
                {
                    string file = Path.Combine(directory, i + ".json");
                    File.WriteAllText(file, Texts[i]);
                    string said = Support.Run(Settings.Get("tool"), "check \"" + file + "\"", "", true).TrimEnd('\n');
                    string json = Support.Run(Settings.Get("tool"), "check --json \"" + file + "\"", "", true);
                    ConfigurationCheck verdict = Configuration.Check(Texts[i]);
                    Assert.Equal(file + ": " + (verdict.Ok ? "OK" : verdict.Text), said, "text " + i);
                    Assert.Equal(json.Contains("\"ok\":true"), verdict.Ok, "text " + i + " ok");
                    Assert.Equal(Number(json, "line") + ":" + Number(json, "column"), verdict.Line + ":" + verdict.Column,
                                 "text " + i + " place");
                }
            });
            ConfigurationCheck wrong = Configuration.Check(Texts[1]);
            Assert.Equal("inputs[0].steps[0].constraints[0].landmark: Unknown landmark: left_wirst (did you mean left_wrist?)",
                         wrong.Text, "the place, the message and the hint");
            var refused = Assert.Throws<TovaException>(() => new Tracker(Texts[5]), "a tracker of the syntax error");
            Assert.True(Configuration.Check(Texts[5]).Text.Contains(refused.Message), "the library's message");
            Assert.Throws<ArgumentException>(() => Configuration.Check("{}\0"), "a NUL");
            Assert.Throws<ArgumentNullException>(() => Configuration.Check(null), "null");
        }

        static readonly Regex ExplainLine = new Regex(@"^ *(-?\d+) ms  explain   (.*?)( \(mirrored\))?: (.*)$");

        // The matcher lines of `tova replay --explain ID`.
        static List<string> ExplainedByTool(string config, string recording, string id)
        {
            var lines = new List<string>();
            string output = Support.Run(Settings.Get("tool"),
                                        "replay \"" + config + "\" \"" + recording + "\" --explain " + id);
            foreach (string text in output.Split('\n'))
            {
                Match line = ExplainLine.Match(text);
                if (!line.Success || line.Groups[4].Value.StartsWith("frame not tracked: ", StringComparison.Ordinal))
                    continue;
                Assert.Equal(id, line.Groups[2].Value, "explained input");
                lines.Add(line.Groups[1].Value + (line.Groups[3].Success ? " mirrored " : " ") + line.Groups[4].Value);
            }
            return lines;
        }

        // The same through Tracker.Explain: after calibration, on each frame
        // the matchers saw, a matcher's line when its state (the part before
        // "; ", without the positions) changes.
        static List<string> ExplainedByBinding(string config, string recording, string id)
        {
            var lines = new List<string>();
            var last = new Dictionary<bool, string> { { false, null }, { true, null } };
            bool calibrated = false;
            using (var tracker = new Tracker(File.ReadAllText(config)))
            {
                foreach (FramePacket packet in Recording.Read(recording))
                {
                    try
                    {
                        tracker.Update(packet);
                    }
                    catch (TovaException)
                    {
                        continue;
                    }
                    CalibrationStatus status = tracker.Status();
                    calibrated = calibrated || status.Calibrated;
                    if (!calibrated || status.Reason != "tracked") continue;
                    foreach (string line in tracker.Explain(id))
                    {
                        bool mirrored = line.StartsWith("mirrored: ", StringComparison.Ordinal);
                        string text = mirrored ? line.Substring("mirrored: ".Length) : line;
                        int positions = text.IndexOf("; ", StringComparison.Ordinal);
                        string state = positions < 0 ? text : text.Substring(0, positions);
                        if (state == last[mirrored]) continue;
                        last[mirrored] = state;
                        lines.Add(packet.TimestampMs + (mirrored ? " mirrored " : " ") + text);
                    }
                }
            }
            return lines;
        }

        public static void ExamplesExplainAsTheToolDoes()
        {
            string examples = Settings.Get("examples");
            string config = Path.Combine(examples, "gestures.json");
            IReadOnlyList<string> ids;
            using (var tracker = new Tracker(File.ReadAllText(config))) ids = tracker.InputIds;
            string[] folders = Directory.GetDirectories(examples).OrderBy(d => d, StringComparer.Ordinal)
                                        .Where(d => File.Exists(Path.Combine(d, "recording.frames"))).ToArray();
            Assert.True(folders.Length > 0, "no example recordings in " + examples);
            foreach (string folder in folders)
            {
                // The input the example shows, or the first for one that shows none.
                string name = Path.GetFileName(folder);
                string id = ids.Contains(name) ? name : ids[0];
                string recording = Path.Combine(folder, "recording.frames");
                List<string> native = ExplainedByTool(config, recording, id);
                Assert.True(native.Count > 0, name + " explains something");
                Assert.Sequence(native, ExplainedByBinding(config, recording, id), name + " explaining " + id);
            }
        }

        public static void ExplainNamesInputsByIndexOrId()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.TwoInputs))
            {
                Assert.Sequence(new[] { "raise", "wave" }, tracker.InputIds, "ids in order");
                clock.Calibrate(tracker);
                tracker.Update(clock.Frame(leftUp: true));
                Assert.Sequence(tracker.Explain(0), tracker.Explain("raise"), "by id");
                Assert.True(tracker.Explain(0)[0].Contains("left_wrist (8.00, -1.00)"), "position: " + tracker.Explain(0)[0]);
                Assert.Equal(1, tracker.Explain(1).Length, "one matcher");
                Assert.Throws<ArgumentOutOfRangeException>(() => tracker.Explain(2), "past the last input");
                Assert.Throws<ArgumentOutOfRangeException>(() => tracker.Explain(-1), "negative");
                Assert.Throws<ArgumentException>(() => tracker.Explain("nope"), "unknown id");
                tracker.Load(Support.Config(Support.Wave));
                Assert.Sequence(new[] { "wave" }, tracker.InputIds, "ids after a load");
            }
        }

        public static void StatusThroughCalibration()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                Assert.Equal("no_frame False", tracker.Status().Reason + " " + tracker.Status().Calibrated, "before a frame");
                tracker.Update(clock.Frame());
                CalibrationStatus collecting = tracker.Status();
                Assert.Equal("collecting False", collecting.Reason + " " + collecting.Calibrated, "collecting");
                Assert.True(collecting.Advice.StartsWith("stand still", StringComparison.Ordinal), collecting.Advice);
                clock.Calibrate(tracker);
                Assert.True(tracker.Status().Calibrated, "calibrated");
                // A frame the detector found nobody in: the library says so.
                FramePacket person = clock.Frame();
                tracker.Update(FramePacket.Create(person.TimestampMs, person.Sequence, 1.0f));
                CalibrationStatus empty = tracker.Status();
                Assert.Equal("shoulder_unusable no person in view True", empty.Reason + " " + empty.Advice + " " + empty.Calibrated,
                             "nobody in view");
                tracker.Reset(true);
                Assert.True(!tracker.Status().Calibrated, "forgotten by a full reset");
            }
        }

        public static void MirroredImageIsSaidAsTheToolSaysIt()
        {
            // The camera's image mirrored: the shoulders swap sides.
            FramePacket packet = Support.Person(0, 1);
            PoseLandmark left = packet.GetPose(Landmark.LeftShoulder);
            packet.SetPose(Landmark.LeftShoulder, packet.GetPose(Landmark.RightShoulder));
            packet.SetPose(Landmark.RightShoulder, left);
            CalibrationStatus status;
            using (var tracker = new Tracker(Support.OneInput))
            {
                tracker.Update(packet);
                status = tracker.Status();
            }
            Assert.Equal("shoulders_swapped", status.Reason, "reason");
            Assert.Equal("the image looks mirrored", status.Advice, "advice");
            Support.InTemporaryDirectory(directory =>
            {
                string config = Path.Combine(directory, "config.json"), recording = Path.Combine(directory, "mirrored.frames");
                File.WriteAllText(config, Support.OneInput);
                Recording.Write(recording, new[] { packet });
                string said = Support.Run(Settings.Get("tool"), "replay \"" + config + "\" \"" + recording + "\"").Split('\n')[0];
                Assert.True(said.EndsWith("waiting for calibration: " + status.Text, StringComparison.Ordinal), said);
            });
        }

        public static void GridMappingFollowsThePerson()
        {
            var clock = new Support.Clock();
            float x, y, gx, gy;
            using (var tracker = new Tracker(Support.OneInput))
            {
                Assert.True(!tracker.TryGridToImage(4.5f, 3.5f, out x, out y), "no frame yet");
                Assert.True(!tracker.TryImageToGrid(0.5f, 0.5f, out gx, out gy, calibrated: false), "no live grid yet");
                tracker.Update(clock.Frame());
                Assert.True(!tracker.TryGridToImage(4.5f, 3.5f, out x, out y), "not calibrated yet");
                clock.Calibrate(tracker);
                foreach (bool calibrated in new[] { true, false })
                {
                    // The raised left wrist of Support.Person: grid (8, -1).
                    Assert.True(tracker.TryGridToImage(8f, -1f, out x, out y, calibrated), "mapped");
                    Assert.True(Math.Abs(x - 0.64f) < 1e-5 && Math.Abs(y - 0.32f) < 1e-5, "image point " + x + ", " + y);
                    Assert.True(tracker.TryImageToGrid(x, y, out gx, out gy, calibrated), "mapped back");
                    Assert.True(Math.Abs(gx - 8f) < 1e-4 && Math.Abs(gy + 1f) < 1e-4, "grid point " + gx + ", " + gy);
                }
            }
        }
    }
}
