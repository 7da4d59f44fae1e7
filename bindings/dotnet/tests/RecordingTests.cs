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

        // A link is followed to its target, a FIFO is written into (not
        // replaced by a file) and a regular file keeps its permissions.
        public static void SpecialTargetsAreWrittenWhereTheyAre()
        {
            Support.InTemporaryDirectory(directory =>
            {
                string recording = Path.Combine(directory, "session.frames");
                Recording.Write(recording, Packets.Take(1));
                Support.Run("chmod", "640 " + recording);
                string link = Path.Combine(directory, "latest.frames");
                Support.Run("ln", "-s session.frames " + link);
                Assert.Equal(5, Recording.Write(link, Packets), "through the link");
                Assert.Equal("session.frames", Support.Run("readlink", link).Trim(), "the link stays");
                Assert.Equal("-rw-r-----", Support.Run("stat", "-c %A " + recording).Trim(), "permissions");
                Assert.Equal(5, Recording.Read(recording).Length, "the target holds the packets");

                string fifo = Path.Combine(directory, "pipe");
                Support.Run("mkfifo", fifo);
                var received = new MemoryStream();
                var reader = new System.Threading.Thread(() =>
                {
                    using (var stream = new FileStream(fifo, FileMode.Open, FileAccess.Read, FileShare.ReadWrite)) stream.CopyTo(received);
                }) { IsBackground = true };
                reader.Start();
                Assert.Equal(5, Recording.Write(fifo, Packets), "into the FIFO");
                Assert.True(reader.Join(60000), "the reader got the end of the stream");
                Assert.Sequence(Packets.SelectMany(p => p.ToBytes()), received.ToArray(), "read from the FIFO");
                Assert.Equal("fifo", Support.Run("stat", "-c %F " + fifo).Trim(), "still a FIFO");
                Assert.Sequence(new[] { "latest.frames", "pipe", "session.frames" },
                                Directory.GetFileSystemEntries(directory).Select(Path.GetFileName).OrderBy(n => n, StringComparer.Ordinal),
                                "no other file");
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
