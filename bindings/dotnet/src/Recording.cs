// Recordings: files of whole frame packets back to back and nothing else, the
// format the `tova` tool replays and synthesises.
using System;
using System.Collections.Generic;
using System.IO;

namespace Tova
{
    public static class Recording
    {
        /// <summary>The packets of a recording. InvalidDataException when the
        /// file's size is not a whole number of packets.</summary>
        public static FramePacket[] Read(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            byte[] bytes = File.ReadAllBytes(path);
            if (bytes.Length % FramePacket.Size != 0)
                throw new InvalidDataException(path + ": " + bytes.Length + " bytes is not a whole number of " +
                                               FramePacket.Size + "-byte frame packets");
            var packets = new FramePacket[bytes.Length / FramePacket.Size];
            for (int i = 0; i < packets.Length; ++i) packets[i] = FramePacket.FromBytes(bytes, i * FramePacket.Size);
            return packets;
        }

        /// <summary>Writes packets back to back to path and returns how many.
        /// They go to a temporary file beside it first, which then takes the
        /// path's place, so a failed write leaves an existing file as it was.</summary>
        public static int Write(string path, IEnumerable<FramePacket> packets)
        {
            if (path == null) throw new ArgumentNullException("path");
            if (packets == null) throw new ArgumentNullException("packets");
            string full = Path.GetFullPath(path);
            string temporary = full + "." + Guid.NewGuid().ToString("N") + ".tmp";
            int count = 0;
            try
            {
                using (var stream = new FileStream(temporary, FileMode.CreateNew, FileAccess.Write))
                {
                    foreach (FramePacket packet in packets)
                    {
                        stream.Write(packet.ToBytes(), 0, FramePacket.Size);
                        ++count;
                    }
                    stream.Flush(true);
                }
                if (File.Exists(full)) File.Replace(temporary, full, null);
                else File.Move(temporary, full);
            }
            finally
            {
                if (File.Exists(temporary)) File.Delete(temporary);
            }
            return count;
        }
    }
}
