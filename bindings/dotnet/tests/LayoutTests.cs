// The packet, the landmark numbers and the constants agree with the C header
// and the library's landmark name table, and a built packet reads back
// through the library unchanged.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;

namespace Tova.Tests
{
    public static class Layout
    {
        // "name value" lines of the C program that prints the header's view.
        static Dictionary<string, long> HeaderValues()
        {
            return Support.Run(Settings.Get("layout"), "").Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries)
                          .Select(line => line.Split(' '))
                          .ToDictionary(parts => parts[0], parts => long.Parse(parts[1]));
        }

        public static void PacketMatchesTheHeader()
        {
            Dictionary<string, long> c = HeaderValues();
            var offsets = new Dictionary<string, KeyValuePair<Type, string>>
            {
                { "timestamp_ms", Field(typeof(FramePacket), "TimestampMs") },
                { "sequence", Field(typeof(FramePacket), "Sequence") },
                { "aspect", Field(typeof(FramePacket), "Aspect") },
                { "hand_count", Field(typeof(FramePacket), "HandCount") },
                { "world_hands", Field(typeof(FramePacket), "WorldHands") },
                { "pose", Field(typeof(FramePacket), "pose") },
                { "hands", Field(typeof(FramePacket), "hands") },
                { "unused", Field(typeof(FramePacket), "unused") },
                { "pose.x", Field(typeof(PoseLandmark), "X") },
                { "pose.y", Field(typeof(PoseLandmark), "Y") },
                { "pose.z", Field(typeof(PoseLandmark), "Z") },
                { "pose.visibility", Field(typeof(PoseLandmark), "Visibility") },
                { "pose.world_x", Field(typeof(PoseLandmark), "WorldX") },
                { "pose.world_y", Field(typeof(PoseLandmark), "WorldY") },
                { "pose.world_z", Field(typeof(PoseLandmark), "WorldZ") },
                { "pose.world_flag", Field(typeof(PoseLandmark), "WorldFlag") },
                { "hand.x", Field(typeof(HandPoint), "X") },
                { "hand.y", Field(typeof(HandPoint), "Y") },
                { "hand.z", Field(typeof(HandPoint), "Z") },
                { "hand.world_x", Field(typeof(HandPoint), "WorldX") },
                { "hand.world_y", Field(typeof(HandPoint), "WorldY") },
                { "hand.world_z", Field(typeof(HandPoint), "WorldZ") },
            };
            foreach (var entry in offsets)
                Assert.Equal(c[entry.Key], (long)Marshal.OffsetOf(entry.Value.Key, entry.Value.Value), "offset of " + entry.Key);
            var sizes = new Dictionary<string, long>
            {
                { "packet_size", Marshal.SizeOf(typeof(FramePacket)) },
                { "pose_landmark_size", Marshal.SizeOf(typeof(PoseLandmark)) },
                { "hand_landmark_size", Marshal.SizeOf(typeof(HandPoint)) },
                { "pose_landmarks", FramePacket.PoseLandmarks },
                { "hand_landmarks", FramePacket.HandLandmarks },
                { "max_hands", FramePacket.MaxHands },
                { "abi_version", Native.AbiVersion },
                { "space_image", (long)Space.Image },
                { "space_world", (long)Space.World },
                { "space_world_y_up", (long)Space.WorldYUp },
                { "landmark_head", (long)Landmark.Head },
            };
            foreach (var entry in sizes) Assert.Equal(c[entry.Key], entry.Value, entry.Key);
            Assert.Equal(c["packet_size"], (long)FramePacket.Size, "FramePacket.Size");
            unsafe
            {
                Assert.Equal(c["packet_size"], (long)sizeof(FramePacket), "sizeof(FramePacket)");
            }
        }

        static KeyValuePair<Type, string> Field(Type type, string name)
        {
            return new KeyValuePair<Type, string>(type, name);
        }

        static List<string> LibraryNames(int hand)
        {
            var names = new List<string>();
            for (IntPtr name; (name = Native.tova_inspect_landmark_name(hand, (uint)names.Count)) != IntPtr.Zero;)
                names.Add(Native.Text(name));
            return names;
        }

        // The enums are written out for the compiler; each name and number is
        // the one the library gives (tova_inspect_landmark_name), and there
        // are no others but the wrists' second names.
        public static void LandmarksMatchTheLibrarysNameTable()
        {
            List<string> body = LibraryNames(0), hand = LibraryNames(1);
            Assert.Equal(FramePacket.PoseLandmarks + 1, body.Count, "body landmarks in the library");
            Assert.Equal(body.Count, Enum.GetValues(typeof(Landmark)).Length, "Landmark members");
            for (int i = 0; i < body.Count; ++i)
            {
                Assert.Equal(body[i], LandmarkNames.Of((Landmark)i), "body landmark " + i);
                Landmark parsed;
                Assert.True(LandmarkNames.TryParse(body[i], out parsed) && parsed == (Landmark)i, "parses " + body[i]);
            }
            foreach (var second in new[] { Tuple.Create("left_hand", Landmark.LeftWrist), Tuple.Create("right_hand", Landmark.RightWrist) })
            {
                Landmark parsed;
                Assert.True(LandmarkNames.TryParse(second.Item1, out parsed) && parsed == second.Item2, "parses " + second.Item1);
            }
            Landmark none;
            Assert.True(!LandmarkNames.TryParse("Left_Wrist", out none), "names are matched exactly");
            Assert.Equal(FramePacket.HandLandmarks, hand.Count, "hand landmarks in the library");
            Assert.Equal(hand.Count, Enum.GetValues(typeof(HandLandmark)).Length, "HandLandmark members");
            for (int i = 0; i < hand.Count; ++i)
            {
                string pascal = string.Concat(hand[i].Split('_').Select(word => char.ToUpperInvariant(word[0]) + word.Substring(1)));
                Assert.Equal(pascal, ((HandLandmark)i).ToString(), "hand landmark " + i);
            }
        }

        // Landmark, hand and side constants the header may define must agree
        // with the enums of the same name.
        public static void HeaderConstantsMatchTheEnums()
        {
            string header = File.ReadAllText(Settings.Get("header"));
            var checkedNames = new List<string>();
            foreach (Match define in Regex.Matches(header, "#define TOVA_(LANDMARK|HAND)_(\\w+)\\s+(\\d+)"))
            {
                string name = define.Groups[2].Value;
                if (name == "LANDMARKS") continue;
                Type[] candidates = define.Groups[1].Value == "LANDMARK"
                    ? new[] { typeof(Landmark) }
                    : new[] { typeof(HandLandmark), typeof(Side) };
                string member = string.Concat(name.Split('_').Select(part => part.Substring(0, 1) + part.Substring(1).ToLowerInvariant()));
                Type type = candidates.FirstOrDefault(t => Enum.GetNames(t).Contains(member));
                if (type == null)
                {
                    Console.WriteLine("note: no enum member for TOVA_" + define.Groups[1].Value + "_" + name);
                    continue;
                }
                Assert.Equal(long.Parse(define.Groups[3].Value), Convert.ToInt64(Enum.Parse(type, member)), "TOVA_" + define.Groups[1] + "_" + name);
                checkedNames.Add(name);
            }
            Assert.True(checkedNames.Contains("HEAD"), "TOVA_LANDMARK_HEAD was compared");
        }

        static float[] Values(int count, int stride, Func<int, int, float> value)
        {
            var values = new float[count * stride];
            for (int i = 0; i < count; ++i)
                for (int k = 0; k < stride; ++k) values[i * stride + k] = value(i, k);
            return values;
        }

        // Distinct values for every field, so a field read from the wrong offset shows.
        static readonly float[] Pose = MakePose();
        static readonly float[] PoseWorld = Values(33, 3, (i, k) => new[] { 0.1f * i - 1.5f, 0.05f * i - 0.9f, 0.3f - 0.02f * i }[k]);
        static readonly float[] LeftHand = Values(21, 3, (j, k) => new[] { 0.7f + 0.01f * j, 0.8f - 0.007f * j, 0.001f * j }[k]);
        static readonly float[] RightHand = Values(21, 3, (j, k) => new[] { 0.3f - 0.013f * j, 0.81f + 0.009f * j, -0.002f * j }[k]);
        static readonly float[] LeftHandWorld = Values(21, 3, (j, k) => new[] { 0.002f * j, -0.003f * j, 0.004f * j - 0.01f }[k]);

        static float[] MakePose()
        {
            float[] pose = Values(33, 4, (i, k) => new[] { 0.02f + 0.029f * i, 0.97f - 0.027f * i, -0.3f + 0.01f * i, 0.6f + 0.012f * i }[k]);
            // Shoulders apart and wrists at the sides, so each hand is given
            // the side of the body wrist it starts at.
            Array.Copy(new[] { 0.65f, 0.5f, 0.1f, 0.9f, 0.35f, 0.51f, 0.2f, 0.8f }, 0, pose, 11 * 4, 8);
            Array.Copy(new[] { 0.7f, 0.8f, 0.3f, 0.95f, 0.3f, 0.81f, 0.4f, 0.85f }, 0, pose, 15 * 4, 8);
            return pose;
        }

        static FramePacket Built()
        {
            FramePacket packet = FramePacket.Create(5, 1, 1.5f);
            packet.SetPose(Pose);
            packet.SetPoseWorld(PoseWorld);
            packet.SetHand(0, LeftHand);
            packet.SetHandWorld(0, LeftHandWorld);
            packet.SetHand(1, RightHand);
            return packet;
        }

        public static void BuiltPacketReadsBackThroughTheLibrary()
        {
            FramePacket packet = Built();
            Assert.Equal(2u, packet.HandCount, "hand count");
            Assert.Equal(1u, packet.WorldHands, "world hands");
            using (var tracker = new Tracker(Support.OneInput))
            {
                tracker.Update(packet);
                Vector4Like value;
                for (int i = 0; i < 33; ++i)
                {
                    var landmark = (Landmark)i;
                    float x = Pose[i * 4], y = Pose[i * 4 + 1], z = Pose[i * 4 + 2], v = Pose[i * 4 + 3];
                    float wx = PoseWorld[i * 3], wy = PoseWorld[i * 3 + 1], wz = PoseWorld[i * 3 + 2];
                    Assert.True(tracker.TryGetCoordinate(landmark, Space.Image, out value), "image " + landmark);
                    Assert.Equal(new Vector4Like(x, y, z, v), value, "image " + landmark);
                    Assert.True(tracker.TryGetCoordinate(landmark, Space.World, out value), "world " + landmark);
                    Assert.Equal(new Vector4Like(wx, wy, wz, v), value, "world " + landmark);
                    Assert.True(tracker.TryGetCoordinate(landmark, Space.WorldYUp, out value), "world y up " + landmark);
                    Assert.Equal(new Vector4Like(wx, -wy, wz, v), value, "world y up " + landmark);
                }
                for (int j = 0; j < 21; ++j)
                {
                    var landmark = (HandLandmark)j;
                    Assert.True(tracker.TryGetHandCoordinate(Side.Left, landmark, Space.Image, out value), "left " + landmark);
                    Assert.Equal(new Vector4Like(LeftHand[j * 3], LeftHand[j * 3 + 1], LeftHand[j * 3 + 2], 1f), value, "left " + landmark);
                    Assert.True(tracker.TryGetHandCoordinate(Side.Left, landmark, Space.WorldYUp, out value), "left world " + landmark);
                    Assert.Equal(new Vector4Like(LeftHandWorld[j * 3], -LeftHandWorld[j * 3 + 1], LeftHandWorld[j * 3 + 2], 1f), value,
                                 "left world " + landmark);
                    Assert.True(tracker.TryGetHandCoordinate(Side.Right, landmark, Space.Image, out value), "right " + landmark);
                    Assert.Equal(new Vector4Like(RightHand[j * 3], RightHand[j * 3 + 1], RightHand[j * 3 + 2], 1f), value, "right " + landmark);
                    Assert.True(!tracker.TryGetHandCoordinate(Side.Right, landmark, Space.World, out value), "right hand has no world bit");
                }
                Assert.True(tracker.TryGetCoordinate(Landmark.Head, Space.Image, out value), "the head is derived");
            }
        }

        public static void BuilderFormsAndBytesAgree()
        {
            FramePacket built = Built();
            FramePacket byField = FramePacket.Create(5, 1, 1.5f);
            for (int i = 0; i < 33; ++i)
            {
                byField.SetPose((Landmark)i, Pose[i * 4], Pose[i * 4 + 1], Pose[i * 4 + 2], Pose[i * 4 + 3]);
                byField.SetPoseWorld((Landmark)i, PoseWorld[i * 3], PoseWorld[i * 3 + 1], PoseWorld[i * 3 + 2]);
            }
            for (int j = 0; j < 21; ++j)
            {
                byField.SetHand(0, (HandLandmark)j, LeftHand[j * 3], LeftHand[j * 3 + 1], LeftHand[j * 3 + 2]);
                byField.SetHandWorld(0, (HandLandmark)j, LeftHandWorld[j * 3], LeftHandWorld[j * 3 + 1], LeftHandWorld[j * 3 + 2]);
                byField.SetHand(1, (HandLandmark)j, RightHand[j * 3], RightHand[j * 3 + 1], RightHand[j * 3 + 2]);
            }
            byte[] bytes = built.ToBytes();
            Assert.Sequence(bytes, byField.ToBytes(), "field by field");
            Assert.Sequence(bytes, FramePacket.FromBytes(bytes).ToBytes(), "through bytes");
            Assert.Equal(5L, BitConverter.ToInt64(bytes, 0), "timestamp at offset 0");
            Assert.Equal(Pose[15 * 4 + 1], BitConverter.ToSingle(bytes, 28 + 32 * 15 + 4), "left wrist y");
            Assert.Equal(RightHand[20 * 3], BitConverter.ToSingle(bytes, 1084 + 504 + 24 * 20), "right pinky tip x");
            Assert.Equal(Pose[16 * 4 + 3], built.GetPose(Landmark.RightWrist).Visibility, "GetPose");
            Assert.Equal(1f, built.GetPose(Landmark.Nose).WorldFlag, "world flag");
            Assert.Equal(LeftHandWorld[8 * 3 + 2], built.GetHand(0, HandLandmark.IndexTip).WorldZ, "GetHand");

            FramePacket threeValues = FramePacket.Create(0, 0, 1f);
            threeValues.SetPose(Values(33, 3, (i, k) => 0.5f), 3);
            Assert.Equal(1f, threeValues.GetPose(Landmark.Nose).Visibility, "visibility defaults to 1");
        }

        public static void BuilderRefusesMalformedInput()
        {
            FramePacket packet = FramePacket.Create(0, 0, 1f);
            var cases = new Dictionary<string, Action>
            {
                { "32 body landmarks", () => packet.SetPose(new float[32 * 4]) },
                { "stride 1", () => packet.SetPose(new float[33], 1) },
                { "short hand", () => packet.SetHand(0, new float[20 * 3]) },
                { "hand 2", () => packet.SetHand(2, HandLandmark.Wrist, 0.5f, 0.5f) },
                { "hand -1", () => packet.SetHandWorld(-1, HandLandmark.Wrist, 0, 0, 0) },
                { "head in a packet", () => packet.SetPose(Landmark.Head, 0.5f, 0.5f) },
                { "landmark 21", () => packet.SetHand(0, (HandLandmark)21, 0.5f, 0.5f) },
                { "null values", () => packet.SetPoseWorld(null) },
                { "short bytes", () => FramePacket.FromBytes(new byte[FramePacket.Size + 10], 11) },
            };
            foreach (var entry in cases) Assert.Throws<ArgumentException>(entry.Value, entry.Key);
        }
    }
}
