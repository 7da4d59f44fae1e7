// Recordings written and read by the binding, and what a failed write leaves.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;

namespace Tova.Tests
{
    public static class Recordings
    {
        static readonly FramePacket[] Packets = Enumerable.Range(0, 5).Select(i => Support.Person(33 * i, (ulong)i)).ToArray();

        static IEnumerable<FramePacket> FailingAfter(int count)
        {
            foreach (FramePacket packet in Packets.Take(count)) yield return packet;
            throw new IOException("detector went away");
        }

        public static void RoundTripThroughAFile()
        {
            Support.InTemporaryDirectory(directory =>
            {
                string path = Path.Combine(directory, "session.frames");
                Assert.Equal(5, Recording.Write(path, Packets), "packets written");
                Assert.Equal(5L * FramePacket.Size, new FileInfo(path).Length, "file size");
                Assert.Sequence(Packets.SelectMany(p => p.ToBytes()), Recording.Read(path).SelectMany(p => p.ToBytes()), "read back");
                Assert.Equal(0, Recording.Write(path, new FramePacket[0]), "an empty recording replaces it");
                Assert.Equal(0, Recording.Read(path).Length, "empty");
                Assert.Sequence(new[] { "session.frames" }, Directory.GetFiles(directory).Select(Path.GetFileName), "no temporary file left");
            });
        }

        public static void FailedWriteLeavesTheOldFile()
        {
            Support.InTemporaryDirectory(directory =>
            {
                string path = Path.Combine(directory, "session.frames");
                Recording.Write(path, Packets.Take(2));
                Assert.Throws<IOException>(() => Recording.Write(path, FailingAfter(4)), "failing source");
                Assert.Equal(2, Recording.Read(path).Length, "the old recording is intact");
                Assert.Equal(1, Directory.GetFiles(directory).Length, "no temporary file left");
            });
        }

        public static void CutOffRecordingIsRefused()
        {
            Support.InTemporaryDirectory(directory =>
            {
                string path = Path.Combine(directory, "cut.frames");
                File.WriteAllBytes(path, Packets[0].ToBytes().Concat(new byte[100]).ToArray());
                var error = Assert.Throws<InvalidDataException>(() => Recording.Read(path), "cut off");
                Assert.Equal(path + ": 2196 bytes is not a whole number of 2096-byte frame packets", error.Message, "message");
            });
        }
    }
}
