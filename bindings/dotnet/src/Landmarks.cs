// Landmark numbers, hand sides and coordinate spaces of the tova C interface.
// Body landmark numbers are the library's name table (its configuration names
// in snake case: LeftEyeInner is "left_eye_inner"); hand landmark numbers are
// the packet's order.
using System;
using System.Collections.Generic;

namespace Tova
{
    /// <summary>Body landmarks 0 to 32 in the pose detector's order, and the
    /// head (33), which the library derives from the ears or the nose and
    /// which a packet never carries.</summary>
    public enum Landmark
    {
        Nose = 0,
        LeftEyeInner = 1,
        LeftEye = 2,
        LeftEyeOuter = 3,
        RightEyeInner = 4,
        RightEye = 5,
        RightEyeOuter = 6,
        LeftEar = 7,
        RightEar = 8,
        LeftMouth = 9,
        RightMouth = 10,
        LeftShoulder = 11,
        RightShoulder = 12,
        LeftElbow = 13,
        RightElbow = 14,
        LeftWrist = 15,
        RightWrist = 16,
        LeftPinky = 17,
        RightPinky = 18,
        LeftIndex = 19,
        RightIndex = 20,
        LeftThumb = 21,
        RightThumb = 22,
        LeftHip = 23,
        RightHip = 24,
        LeftKnee = 25,
        RightKnee = 26,
        LeftAnkle = 27,
        RightAnkle = 28,
        LeftHeel = 29,
        RightHeel = 30,
        LeftFoot = 31,
        RightFoot = 32,
        Head = 33,
    }

    /// <summary>Hand landmarks 0 to 20: the wrist, then four points per
    /// finger from its base joint to its tip.</summary>
    public enum HandLandmark
    {
        Wrist = 0,
        ThumbCmc = 1, ThumbMcp = 2, ThumbIp = 3, ThumbTip = 4,
        IndexMcp = 5, IndexPip = 6, IndexDip = 7, IndexTip = 8,
        MiddleMcp = 9, MiddlePip = 10, MiddleDip = 11, MiddleTip = 12,
        RingMcp = 13, RingPip = 14, RingDip = 15, RingTip = 16,
        PinkyMcp = 17, PinkyPip = 18, PinkyDip = 19, PinkyTip = 20,
    }

    /// <summary>The person's own side: the hand the tracker assigned to it.</summary>
    public enum Side
    {
        Left = 0,
        Right = 1,
    }

    /// <summary>Coordinate space of a landmark query.</summary>
    public enum Space
    {
        /// <summary>Normalised image x and y (0 to 1, y down) and the detector's relative depth z.</summary>
        Image = 0,
        /// <summary>The detector's world coordinates, in its own units.</summary>
        World = 1,
        /// <summary>World coordinates with y negated (y up, as in most engines).</summary>
        WorldYUp = 2,
    }

    /// <summary>Body landmark names as configurations spell them.</summary>
    public static class LandmarkNames
    {
        /// <summary>The configuration name of a landmark ("left_wrist", "head").</summary>
        public static string Of(Landmark landmark)
        {
            Check.Defined(landmark, "landmark");
            return names[(int)landmark];
        }

        /// <summary>The landmark a configuration name stands for; "left_hand"
        /// and "right_hand" are the wrists' second names. Names are matched
        /// exactly, as the library does.</summary>
        public static bool TryParse(string name, out Landmark landmark)
        {
            if (name == null) throw new ArgumentNullException("name");
            return byName.TryGetValue(name, out landmark);
        }

        static readonly string[] names = MakeNames();
        static readonly Dictionary<string, Landmark> byName = MakeLookup();

        static string[] MakeNames()
        {
            var result = new string[(int)Landmark.Head + 1];
            foreach (Landmark landmark in Enum.GetValues(typeof(Landmark)))
                result[(int)landmark] = SnakeCase(landmark.ToString());
            return result;
        }

        static Dictionary<string, Landmark> MakeLookup()
        {
            var result = new Dictionary<string, Landmark>(StringComparer.Ordinal);
            for (int i = 0; i < names.Length; ++i) result.Add(names[i], (Landmark)i);
            result.Add("left_hand", Landmark.LeftWrist);
            result.Add("right_hand", Landmark.RightWrist);
            return result;
        }

        static string SnakeCase(string pascal)
        {
            var text = new System.Text.StringBuilder();
            foreach (char c in pascal)
            {
                if (char.IsUpper(c) && text.Length > 0) text.Append('_');
                text.Append(char.ToLowerInvariant(c));
            }
            return text.ToString();
        }
    }
}
