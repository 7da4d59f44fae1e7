// Frames of a person facing the camera, placed on the tracker's body grid, and
// the configurations the tests share.
//
// The grid puts the shoulder midpoint at (4.5, 3.5) and the right and left
// shoulders at (2, 3.5) and (7, 3.5); one unit is 0.2 shoulder widths, y grows
// downwards. With the shoulders at x 0.4 and 0.6 of a square image, one unit
// is 0.04 of the image.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Text;

namespace Tova.Tests
{
    static class Support
    {
        public const int FrameMs = 33;
        const int CalibrationMs = 1100;

        public static string Input(string id, string action, string landmark, int cellX)
        {
            return "{\"id\": \"" + id + "\", \"name\": \"" + id + "\", \"action\": \"" + action + "\", " +
                   "\"steps\": [{\"id\": \"up\", \"constraints\": [{\"id\": \"hand_up\", \"landmark\": \"" + landmark +
                   "\", \"cell\": [" + cellX + ", -2, 3, 3], \"type\": \"required\", \"priority\": \"high\"}]}]}";
        }

        public static string Config(params string[] inputs)
        {
            return "{\"schema_version\": 2, \"inputs\": [" + string.Join(", ", inputs) + "]}";
        }

        // The left wrist raised into grid cell (7, -2, 3, 3) fires "raise";
        // the right one into (0, -2, 3, 3) fires "wave".
        public static readonly string Raise = Input("raise", "jump", "left_wrist", 7);
        public static readonly string Wave = Input("wave", "hello", "right_wrist", 0);
        public static readonly string OneInput = Config(Raise);
        public static readonly string TwoInputs = Config(Raise, Wave);

        static float X(float gx) { return 0.5f + (gx - 4.5f) * 0.04f; }
        static float Y(float gy) { return 0.5f + (gy - 3.5f) * 0.04f; }

        /// <summary>The person with each wrist raised or hanging.</summary>
        public static FramePacket Person(long timestampMs, ulong sequence, bool leftUp = false, bool rightUp = false)
        {
            FramePacket packet = FramePacket.Create(timestampMs, sequence, 1f);
            packet.SetPose(Landmark.LeftShoulder, X(7f), Y(3.5f));
            packet.SetPose(Landmark.RightShoulder, X(2f), Y(3.5f));
            packet.SetPose(Landmark.Nose, X(4.5f), Y(0.5f));
            packet.SetPose(Landmark.LeftWrist, leftUp ? X(8f) : X(7.5f), leftUp ? Y(-1f) : Y(9f));
            packet.SetPose(Landmark.RightWrist, rightUp ? X(1f) : X(1.5f), rightUp ? Y(-1f) : Y(9f));
            return packet;
        }

        /// <summary>The standard output of a program that must succeed (or,
        /// with refusalAnswers, may exit 1 as the tool does for a refused file).</summary>
        public static string Run(string program, string arguments, string directory = "", bool refusalAnswers = false)
        {
            var start = new ProcessStartInfo(program, arguments)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                StandardOutputEncoding = Encoding.UTF8,
                WorkingDirectory = directory,
            };
            using (Process process = Process.Start(start))
            {
                var errors = process.StandardError.ReadToEndAsync();
                string output = process.StandardOutput.ReadToEnd();
                process.WaitForExit();
                Assert.True(process.ExitCode == 0 || (refusalAnswers && process.ExitCode == 1),
                            program + " " + arguments + " exited " + process.ExitCode + ": " + output + errors.Result);
                return output;
            }
        }

        /// <summary>Runs body with a fresh directory, removed afterwards.</summary>
        public static void InTemporaryDirectory(Action<string> body)
        {
            string path = Path.Combine(Path.GetTempPath(), "tova-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(path);
            try
            {
                body(path);
            }
            finally
            {
                Directory.Delete(path, true);
            }
        }

        /// <summary>Hands out growing timestamps and sequence numbers, one frame apart.</summary>
        public sealed class Clock
        {
            long t = -FrameMs;
            ulong sequence;

            public FramePacket Frame(bool leftUp = false, bool rightUp = false)
            {
                t += FrameMs;
                return Person(t, ++sequence, leftUp, rightUp);
            }

            /// <summary>Packets of the person standing still long enough to calibrate.</summary>
            public List<FramePacket> Calibration()
            {
                var packets = new List<FramePacket>();
                for (int i = 0; i < CalibrationMs / FrameMs + 2; ++i) packets.Add(Frame());
                return packets;
            }

            public void Calibrate(Tracker tracker)
            {
                foreach (FramePacket packet in Calibration())
                    Assert.Equal(0, tracker.Update(packet).Count, "events while calibrating");
            }
        }
    }
}
