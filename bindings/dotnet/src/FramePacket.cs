// The 2096-byte frame packet a host fills once per video frame, laid out
// exactly like tova_frame_packet (little-endian, single-precision floats), and
// the landmark records it is built from.
using System;
using System.Runtime.InteropServices;

namespace Tova
{
    /// <summary>One body landmark as a packet carries it (32 bytes).</summary>
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct PoseLandmark
    {
        /// <summary>Normalised image x (0 = left edge, 1 = right edge) and y (0 = top, 1 = bottom).</summary>
        public float X, Y;
        /// <summary>The detector's relative depth.</summary>
        public float Z;
        /// <summary>0 to 1; the tracker uses a landmark from 0.6 on.</summary>
        public float Visibility;
        /// <summary>World coordinates in the detector's units.</summary>
        public float WorldX, WorldY, WorldZ;
        /// <summary>Exactly 1 when the world coordinates are present.</summary>
        public float WorldFlag;
    }

    /// <summary>One hand landmark as a packet carries it (24 bytes).</summary>
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct HandPoint
    {
        /// <summary>Normalised image x, y and relative depth z.</summary>
        public float X, Y, Z;
        /// <summary>World coordinates in the detector's units.</summary>
        public float WorldX, WorldY, WorldZ;
    }

    /// <summary>
    /// One frame for <see cref="Tracker.Update(in FramePacket)"/>: a header,
    /// 33 body landmarks and two hands of 21 landmarks. Start from
    /// <see cref="Create"/>, then set what the detector found; anything left
    /// unset reads as absent. The person's left shoulder has the larger image
    /// x, as the camera sees them (the image is not mirrored).
    /// </summary>
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public unsafe struct FramePacket
    {
        /// <summary>Bytes in a packet; the library's tova_packet_size().</summary>
        public const int Size = 2096;
        /// <summary>Body landmarks a packet carries (the head is derived).</summary>
        public const int PoseLandmarks = 33;
        /// <summary>Landmarks of one hand.</summary>
        public const int HandLandmarks = 21;
        /// <summary>Hands a packet carries.</summary>
        public const int MaxHands = 2;

        const int PoseFloats = 8;
        const int HandFloats = 6;

        /// <summary>Frame time in milliseconds: 0 or more, growing from frame to frame.</summary>
        public long TimestampMs;
        /// <summary>Frame counter, growing from frame to frame.</summary>
        public ulong Sequence;
        /// <summary>Image width / height: finite and above 0.</summary>
        public float Aspect;
        /// <summary>Hands present, 0 to 2; the first HandCount hands are read.</summary>
        public uint HandCount;
        /// <summary>Bit i: hand i carries world coordinates.</summary>
        public uint WorldHands;
        fixed float pose[PoseLandmarks * PoseFloats];
        fixed float hands[MaxHands * HandLandmarks * HandFloats];
        fixed byte unused[4];

        /// <summary>An empty packet with the given header: no landmarks, no hands.</summary>
        public static FramePacket Create(long timestampMs, ulong sequence, float aspect)
        {
            return new FramePacket { TimestampMs = timestampMs, Sequence = sequence, Aspect = aspect };
        }

        /// <summary>Body landmark 0..32 as stored.</summary>
        public PoseLandmark GetPose(Landmark landmark)
        {
            int at = PoseSlot(landmark);
            fixed (float* p = pose) return *(PoseLandmark*)(p + at);
        }

        /// <summary>Stores a whole body landmark, world part included.</summary>
        public void SetPose(Landmark landmark, PoseLandmark value)
        {
            int at = PoseSlot(landmark);
            fixed (float* p = pose) *(PoseLandmark*)(p + at) = value;
        }

        /// <summary>Stores a body landmark's image position, depth and
        /// visibility; its world part stays as it was.</summary>
        public void SetPose(Landmark landmark, float x, float y, float z = 0f, float visibility = 1f)
        {
            int at = PoseSlot(landmark);
            fixed (float* p = pose)
            {
                p[at] = x;
                p[at + 1] = y;
                p[at + 2] = z;
                p[at + 3] = visibility;
            }
        }

        /// <summary>Stores a body landmark's world coordinates and marks them present.</summary>
        public void SetPoseWorld(Landmark landmark, float x, float y, float z)
        {
            int at = PoseSlot(landmark);
            fixed (float* p = pose)
            {
                p[at + 4] = x;
                p[at + 5] = y;
                p[at + 6] = z;
                p[at + 7] = 1f;
            }
        }

        /// <summary>Stores the detector's 33 body landmarks from a flat array of
        /// 33 × stride floats: x, y, then z and visibility when stride is 3 or
        /// more (visibility 1 when stride is 3). Extra values per landmark
        /// (a presence score, say) are ignored.</summary>
        public void SetPose(float[] values, int stride = 4)
        {
            CheckFlat(values, PoseLandmarks, stride, 2, "values");
            for (int i = 0; i < PoseLandmarks; ++i)
            {
                int at = i * stride;
                SetPose((Landmark)i, values[at], values[at + 1], stride > 2 ? values[at + 2] : 0f,
                        stride > 3 ? values[at + 3] : 1f);
            }
        }

        /// <summary>Stores the 33 body landmarks' world coordinates from a flat
        /// array of 33 × stride floats (x, y, z first).</summary>
        public void SetPoseWorld(float[] values, int stride = 3)
        {
            CheckFlat(values, PoseLandmarks, stride, 3, "values");
            for (int i = 0; i < PoseLandmarks; ++i)
                SetPoseWorld((Landmark)i, values[i * stride], values[i * stride + 1], values[i * stride + 2]);
        }

        /// <summary>Hand landmark of packet hand 0 or 1 as stored.</summary>
        public HandPoint GetHand(int hand, HandLandmark landmark)
        {
            int at = HandSlot(hand, landmark);
            fixed (float* p = hands) return *(HandPoint*)(p + at);
        }

        /// <summary>Stores one landmark of packet hand 0 or 1 and counts the hand as present.</summary>
        public void SetHand(int hand, HandLandmark landmark, float x, float y, float z = 0f)
        {
            int at = HandSlot(hand, landmark);
            fixed (float* p = hands)
            {
                p[at] = x;
                p[at + 1] = y;
                p[at + 2] = z;
            }
            HandCount = Math.Max(HandCount, (uint)hand + 1);
        }

        /// <summary>Stores one landmark's world coordinates of packet hand 0 or 1
        /// and marks the hand as carrying world coordinates. Give all 21 of them.</summary>
        public void SetHandWorld(int hand, HandLandmark landmark, float x, float y, float z)
        {
            int at = HandSlot(hand, landmark);
            fixed (float* p = hands)
            {
                p[at + 3] = x;
                p[at + 4] = y;
                p[at + 5] = z;
            }
            WorldHands |= 1u << hand;
        }

        /// <summary>Stores the 21 landmarks of packet hand 0 or 1 from a flat
        /// array of 21 × stride floats (x, y, then z when stride is 3 or more).</summary>
        public void SetHand(int hand, float[] values, int stride = 3)
        {
            CheckFlat(values, HandLandmarks, stride, 2, "values");
            for (int j = 0; j < HandLandmarks; ++j)
            {
                int at = j * stride;
                SetHand(hand, (HandLandmark)j, values[at], values[at + 1], stride > 2 ? values[at + 2] : 0f);
            }
        }

        /// <summary>Stores the 21 world landmarks of packet hand 0 or 1 from a
        /// flat array of 21 × stride floats (x, y, z first).</summary>
        public void SetHandWorld(int hand, float[] values, int stride = 3)
        {
            CheckFlat(values, HandLandmarks, stride, 3, "values");
            for (int j = 0; j < HandLandmarks; ++j)
                SetHandWorld(hand, (HandLandmark)j, values[j * stride], values[j * stride + 1], values[j * stride + 2]);
        }

        /// <summary>The packet's bytes, as a recording or the C interface holds them.</summary>
        public byte[] ToBytes()
        {
            var bytes = new byte[Size];
            fixed (byte* b = bytes) *(FramePacket*)b = this;
            return bytes;
        }

        /// <summary>A packet from the 2096 bytes at offset.</summary>
        public static FramePacket FromBytes(byte[] bytes, int offset = 0)
        {
            if (bytes == null) throw new ArgumentNullException("bytes");
            if (offset < 0 || bytes.Length - offset < Size)
                throw new ArgumentException("A packet needs " + Size + " bytes from offset " + offset + " of " + bytes.Length, "bytes");
            fixed (byte* b = &bytes[offset]) return *(FramePacket*)b;
        }

        static int PoseSlot(Landmark landmark)
        {
            if ((uint)landmark >= PoseLandmarks)
                throw new ArgumentOutOfRangeException("landmark", landmark, "A packet carries body landmarks 0 to 32; the head is derived");
            return (int)landmark * PoseFloats;
        }

        static int HandSlot(int hand, HandLandmark landmark)
        {
            if ((uint)hand >= MaxHands)
                throw new ArgumentOutOfRangeException("hand", hand, "A packet carries hands 0 and 1");
            Check.Defined(landmark, "landmark");
            return (hand * HandLandmarks + (int)landmark) * HandFloats;
        }

        static void CheckFlat(float[] values, int count, int stride, int least, string name)
        {
            if (values == null) throw new ArgumentNullException(name);
            if (stride < least)
                throw new ArgumentOutOfRangeException("stride", stride, "Each landmark needs at least " + least + " values");
            if (values.Length != count * stride)
                throw new ArgumentException(count + " landmarks of " + stride + " values need " + count * stride +
                                            " floats, not " + values.Length, name);
        }
    }
}
