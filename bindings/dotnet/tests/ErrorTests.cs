// Failures: the library's exact messages, argument errors caught before the
// call, disposed trackers, and texts beyond ASCII in both directions.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Tova.Tests
{
    public static class Errors
    {
        public static void BadConfigurationsCarryTheLibrarysMessage()
        {
            var cases = new Dictionary<string, string>
            {
                { Support.Config(Support.Raise, Support.Raise), "Input IDs must be nonempty and unique" },
                { Support.Config(Support.Input("raise", "jump", "Left_Wrist", 7)), "Unknown landmark: Left_Wrist" },
                { Support.Config(Support.Input("raise", "jump", "Ärm", 7)), "Unknown landmark: Ärm" },
                { "{\"schema_version\": 2, \"inputs\": [], \"extra\": 1}", "Unknown configuration field: extra" },
                { "{\"schema_version\": 3, \"inputs\": []}", "schema_version is out of range" },
                { "not json", "[json.exception.parse_error.101] parse error at line 1, column 2: " +
                              "syntax error while parsing value - invalid literal; last read: 'no'" },
            };
            using (var tracker = new Tracker(Support.OneInput))
            {
                foreach (var entry in cases)
                {
                    var created = Assert.Throws<TovaException>(() => new Tracker(entry.Key), "create: " + entry.Value);
                    Assert.Equal(entry.Value, created.Message, "create");
                    var loaded = Assert.Throws<TovaException>(() => tracker.Load(entry.Key), "load: " + entry.Value);
                    Assert.Equal(entry.Value, loaded.Message, "load");
                }
            }
        }

        public static void FailedLoadKeepsEverything()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.TwoInputs))
            {
                string before = tracker.Export();
                clock.Calibrate(tracker);
                Assert.Throws<TovaException>(() => tracker.Load(Support.Config(Support.Input("", "x", "nose", 0))), "empty id");
                Assert.Equal(before, tracker.Export(), "export after a failed load");
                Assert.Equal(1, tracker.InputIndex("wave"), "inputs after a failed load");
                Assert.Sequence(new[] { "1 wave" }, tracker.Update(clock.Frame(rightUp: true)).Select(e => e.Index + " " + e.Id),
                                "fires without calibrating again");
            }
        }

        // The library would read another text than the binding: up to a NUL,
        // or U+FFFD for a lone surrogate. Refused before the call, so the
        // tracker and the binding's own table of inputs stay as they were.
        public static void TextsTheLibraryWouldReadOtherwiseAreRefused()
        {
            string swapped = Support.Config(Support.Wave, Support.Raise);
            var texts = new Dictionary<string, string>
            {
                { "NUL at the end", swapped + "\0" },
                { "NUL inside", swapped.Insert(1, "\0") },
                { "lone high surrogate", Support.Config(Support.Input("wave\uD83D", "hello", "right_wrist", 0)) },
                { "lone low surrogate", Support.Config(Support.Input("\uDC4Bwave", "hello", "right_wrist", 0)) },
            };
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.TwoInputs))
            {
                string before = tracker.Export();
                clock.Calibrate(tracker);
                foreach (var text in texts)
                {
                    Assert.Throws<ArgumentException>(() => new Tracker(text.Value), "create: " + text.Key);
                    Assert.Throws<ArgumentException>(() => tracker.Load(text.Value), "load: " + text.Key);
                    Assert.Equal(before, tracker.Export(), text.Key + ": export");
                    Assert.Equal(1, tracker.InputIndex("wave"), text.Key + ": inputs");
                }
                Assert.Sequence(new[] { "1 wave True" },
                                tracker.Update(clock.Frame(rightUp: true)).Select(e => e.Index + " " + e.Id + " " + tracker.IsActive(e.Index)),
                                "an event names the input the library holds");
            }
            using (var paired = new Tracker(Support.Config(Support.Input("wave \uD83D\uDC4B", "hello", "right_wrist", 0))))
                Assert.Equal(0, paired.InputIndex("wave \uD83D\uDC4B"), "a surrogate pair is one character");
        }

        public static void MessageCutInsideACharacterKeepsItsBytes()
        {
            var error = Assert.Throws<TovaException>(() => new Tracker("{\"schema_version\": \u00e9}"), "cut");
            Assert.True(error.Message.EndsWith("last read: '\"schema_version\": \uFFFD'"), error.Message);
            byte[] bytes = error.MessageBytes;
            Assert.Equal(0xC3, (int)bytes[bytes.Length - 2], "the byte of the cut character");
            Assert.Equal(error.Message.Length, System.Text.Encoding.UTF8.GetString(bytes).Length, "the same text otherwise");
        }

        public static void BadPacketHeadersResetTheTracker()
        {
            var headers = new Dictionary<string, Func<FramePacket, FramePacket>>
            {
                { "negative timestamp", p => { p.TimestampMs = -1; return p; } },
                { "zero aspect", p => { p.Aspect = 0f; return p; } },
                { "NaN aspect", p => { p.Aspect = float.NaN; return p; } },
                { "three hands", p => { p.HandCount = 3; return p; } },
                { "world bit of hand 2", p => { p.WorldHands = 4; return p; } },
            };
            foreach (var header in headers)
            {
                var clock = new Support.Clock();
                using (var tracker = new Tracker(Support.OneInput))
                {
                    clock.Calibrate(tracker);
                    tracker.Update(clock.Frame(leftUp: true));
                    FramePacket bad = header.Value(clock.Frame(leftUp: true));
                    var failed = Assert.Throws<TovaException>(() => tracker.Update(bad), header.Key);
                    Assert.Equal("Invalid frame metadata", failed.Message, header.Key);
                    Assert.True(!tracker.IsActive(0), header.Key + ": hold reset");
                    tracker.Update(clock.Frame());
                    Assert.Equal(1, tracker.Update(clock.Frame(leftUp: true)).Count, header.Key + ": calibration survives");
                }
            }
        }

        public static void ArgumentsAreCheckedBeforeTheCall()
        {
            using (var tracker = new Tracker(Support.OneInput))
            {
                Vector4Like value;
                var cases = new Dictionary<string, Action>
                {
                    { "2095 bytes", () => tracker.Update(new byte[FramePacket.Size - 1]) },
                    { "2097 bytes", () => tracker.Update(new byte[FramePacket.Size + 1]) },
                    { "short segment", () => tracker.Update(new ArraySegment<byte>(new byte[FramePacket.Size], 1, FramePacket.Size - 1)) },
                    { "empty segment", () => tracker.Update(default(ArraySegment<byte>)) },
                    { "null bytes", () => tracker.Update((byte[])null) },
                    { "null configuration", () => new Tracker(null) },
                    { "null load", () => tracker.Load(null) },
                    { "null id", () => tracker.InputIndex(null) },
                    { "input -1", () => tracker.IsActive(-1) },
                    { "landmark 34", () => tracker.TryGetCoordinate((Landmark)34, Space.Image, out value) },
                    { "landmark -1", () => tracker.TryGetCoordinate((Landmark)(-1), Space.Image, out value) },
                    { "space 3", () => tracker.TryGetCoordinate(Landmark.Nose, (Space)3, out value) },
                    { "side 2", () => tracker.TryGetHandCoordinate((Side)2, HandLandmark.Wrist, Space.Image, out value) },
                    { "hand landmark 21", () => tracker.TryGetHandCoordinate(Side.Left, (HandLandmark)21, Space.Image, out value) },
                };
                foreach (var entry in cases) Assert.Throws<ArgumentException>(entry.Value, entry.Key);
                Assert.Throws<TovaException>(() => tracker.Update(new byte[FramePacket.Size]), "zero aspect reaches the library");
            }
        }

        public static void DisposedTrackerRefusesCalls()
        {
            var tracker = new Tracker(Support.OneInput);
            tracker.Dispose();
            tracker.Dispose();
            FramePacket packet = Support.Person(0, 0);
            Vector4Like value;
            var calls = new Dictionary<string, Action>
            {
                { "Update", () => tracker.Update(packet) },
                { "Update bytes", () => tracker.Update(packet.ToBytes()) },
                { "Load", () => tracker.Load(Support.OneInput) },
                { "Export", () => tracker.Export() },
                { "Reset", () => tracker.Reset(false) },
                { "IsActive", () => tracker.IsActive(0) },
                { "InputIndex", () => tracker.InputIndex("raise") },
                { "TryGetCoordinate", () => tracker.TryGetCoordinate(Landmark.Nose, Space.Image, out value) },
                { "TryGetHandCoordinate", () => tracker.TryGetHandCoordinate(Side.Left, HandLandmark.Wrist, Space.Image, out value) },
            };
            foreach (var call in calls) Assert.Throws<ObjectDisposedException>(call.Value, call.Key);
        }

        public static void TextsBeyondAsciiRoundTrip()
        {
            const string id = "größe ✋", action = "跳 🦘 \"quoted\"";
            string json = Support.Config(Support.Input("größe ✋", "跳 🦘 \\\"quoted\\\"", "left_wrist", 7),
                                         Support.Input("\\u00e9t\\u00e9", "summer", "right_wrist", 0));
            var clock = new Support.Clock();
            using (var tracker = new Tracker(json))
            {
                string exported = tracker.Export();
                Assert.True(exported.Contains("\"größe ✋\""), "export keeps the id: " + exported);
                Assert.Equal(0, tracker.InputIndex(id), "InputIndex of a non-ASCII id");
                Assert.Equal(1, tracker.InputIndex("été"), "an id written with escapes");
                clock.Calibrate(tracker);
                var events = tracker.Update(clock.Frame(leftUp: true, rightUp: true)).ToList();
                Assert.Sequence(new[] { id + "|" + action, "été|summer" }, events.Select(e => e.Id + "|" + e.Action), "events");
                using (var again = new Tracker(exported)) Assert.Equal(exported, again.Export(), "export reloads");
            }
        }
    }
}
