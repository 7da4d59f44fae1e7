// A host's loop through the binding: events, holds, configuration, resets.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Tova.Tests
{
    public static class HostLoop
    {
        public static void RaiseHoldAndLower()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                clock.Calibrate(tracker);
                FramePacket up = clock.Frame(leftUp: true);
                Assert.Sequence(new[] { new TovaEvent(0, "raise", "jump", up.TimestampMs) }, tracker.Update(up), "raised");
                Assert.True(tracker.IsActive(0), "held after firing");
                Assert.Equal(0, tracker.Update(clock.Frame(leftUp: true)).Count, "no second event while held");
                Assert.True(tracker.IsActive(0), "still held");
                Assert.Equal(0, tracker.Update(clock.Frame()).Count, "lowered");
                Assert.True(!tracker.IsActive(0), "released");
                Assert.True(!tracker.IsActive(1), "no such input");
            }
        }

        public static void EventIndexIsTheInputsPosition()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.TwoInputs))
            {
                Assert.Equal(1, tracker.InputIndex("wave"), "InputIndex");
                Assert.Equal(-1, tracker.InputIndex("Wave"), "ids are matched exactly");
                clock.Calibrate(tracker);
                var events = tracker.Update(clock.Frame(rightUp: true));
                Assert.Sequence(new[] { "1 wave hello" }, events.Select(e => e.Index + " " + e.Id + " " + e.Action), "wave");
                events = tracker.Update(clock.Frame(leftUp: true, rightUp: true));
                Assert.Sequence(new[] { "raise" }, events.Select(e => e.Id), "wave is still held");
                Assert.True(tracker.IsActive(0) && tracker.IsActive(1), "both held");
            }
        }

        public static void EventsOfAConfigurationTooLargeToExport()
        {
            // Traced recordings grow about tenfold in the canonical form: this
            // text is well within the reading limit, its export is not.
            string points = string.Join(", ", System.Linq.Enumerable.Repeat("[0, 0]", 2048));
            string trace = "{\"landmark\": \"nose\", \"points\": [" + points + "]}";
            string heavy = "{\"id\": \"heavy\", \"name\": \"Heavy\", \"action\": \"none\", \"recordings\": [" +
                           string.Join(", ", System.Linq.Enumerable.Repeat(trace, 34)) + "], " +
                           "\"steps\": [{\"id\": \"s\", \"constraints\": [{\"id\": \"c\", \"landmark\": \"left_wrist\", " +
                           "\"cell\": [8, 10, 1, 1], \"type\": \"required\", \"priority\": \"high\"}]}]}";
            string config = Support.Config(heavy, Support.Raise);
            foreach (bool load in new[] { false, true })
            {
                var clock = new Support.Clock();
                using (var tracker = new Tracker(load ? Support.OneInput : config))
                {
                    if (load) tracker.Load(config);
                    Assert.Throws<TovaException>(() => tracker.Export(), "export over 1 MiB");
                    clock.Calibrate(tracker);
                    FramePacket up = clock.Frame(leftUp: true);
                    Assert.Sequence(new[] { new TovaEvent(1, "raise", "jump", up.TimestampMs) }, tracker.Update(up),
                                    load ? "after a load" : "after create");
                }
            }
        }

        public static void BytesAndSegmentsWorkAsPackets()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                foreach (FramePacket packet in clock.Calibration()) tracker.Update(packet.ToBytes());
                byte[] buffer = new byte[FramePacket.Size + 7];
                Array.Copy(clock.Frame(leftUp: true).ToBytes(), 0, buffer, 7, FramePacket.Size);
                var events = tracker.Update(new ArraySegment<byte>(buffer, 7, FramePacket.Size));
                Assert.Equal(1, events.Count, "event from a segment");
                Assert.Equal(BitConverter.ToInt64(buffer, 7), events[0].TimestampMs, "timestamp from the segment's packet");
            }
        }

        public static void ExportIsCanonicalAndReloads()
        {
            using (var tracker = new Tracker(Support.OneInput))
            {
                string exported = tracker.Export();
                Assert.True(exported.EndsWith("}\n") && exported.Contains("\"action\": \"jump\""), "canonical text: " + exported);
                using (var again = new Tracker(exported)) Assert.Equal(exported, again.Export(), "export of the export");
            }
        }

        public static void LoadStartsAfresh()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                clock.Calibrate(tracker);
                tracker.Update(clock.Frame(leftUp: true));
                tracker.Load(Support.Config(Support.Wave, Support.Raise));
                Assert.Equal(0, tracker.InputIndex("wave"), "indices follow the new configuration");
                Assert.True(!tracker.IsActive(0) && !tracker.IsActive(1), "nothing held after a load");
                Vector4Like value;
                Assert.True(!tracker.TryGetCoordinate(Landmark.LeftShoulder, Space.Image, out value), "no latest frame");
                clock = new Support.Clock();  // frame order starts again
                Assert.Equal(0, tracker.Update(clock.Frame(leftUp: true)).Count, "calibration starts again");
                clock.Calibrate(tracker);
                Assert.Sequence(new[] { 1 }, tracker.Update(clock.Frame(leftUp: true)).Select(e => e.Index), "raise is input 1 now");
            }
        }

        public static void PartialResetKeepsCalibration()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                clock.Calibrate(tracker);
                var events = tracker.Update(clock.Frame(leftUp: true));
                tracker.Reset(false);
                Assert.Equal(0, events.Count, "the returned events are cleared by a reset");
                Assert.True(!tracker.IsActive(0), "hold forgotten");
                Vector4Like value;
                Assert.True(!tracker.TryGetCoordinate(Landmark.Nose, Space.Image, out value), "latest frame forgotten");
                Assert.Equal(1, tracker.Update(clock.Frame(leftUp: true)).Count, "fires again without calibrating");
            }
        }

        public static void FullResetNeedsANewCalibration()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                clock.Calibrate(tracker);
                tracker.Reset(true);
                clock = new Support.Clock();
                Assert.Equal(0, tracker.Update(clock.Frame(leftUp: true)).Count, "not calibrated");
                clock.Calibrate(tracker);
                Assert.Equal(1, tracker.Update(clock.Frame(leftUp: true)).Count, "calibrated again");
            }
        }
    }
}
