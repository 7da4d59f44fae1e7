// Recordings: files of whole frame packets back to back and nothing else, the
// format the `tova` tool replays and synthesises.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;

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
        /// A regular file (or a new one) is written through a temporary file
        /// beside it, which then takes its place with its permissions, so a
        /// failed write leaves an existing file as it was. On Unix a symbolic
        /// link is followed (its target is replaced, the link stays) and a
        /// device or FIFO is written into where it is, once every packet has
        /// been taken from packets.</summary>
        public static int Write(string path, IEnumerable<FramePacket> packets)
        {
            if (path == null) throw new ArgumentNullException("path");
            if (packets == null) throw new ArgumentNullException("packets");
            string target = Path.GetFullPath(path);
            int mode = UnixFile.Mode(ref target);
            if (mode >= 0 && (mode & UnixFile.TypeMask) != UnixFile.Regular)
            {
                FramePacket[] all = packets.ToArray();
                using (var stream = new FileStream(target, FileMode.Open, FileAccess.Write, FileShare.ReadWrite))
                {
                    foreach (FramePacket packet in all) stream.Write(packet.ToBytes(), 0, FramePacket.Size);
                }
                return all.Length;
            }
            string temporary = Path.Combine(Path.GetDirectoryName(target),
                                            "." + Path.GetFileName(target) + "." + Guid.NewGuid().ToString("N") + ".tmp");
            int count = 0;
            try
            {
                using (var stream = new FileStream(temporary, FileMode.CreateNew, FileAccess.Write))
                {
                    if (mode >= 0) UnixFile.SetPermissions(temporary, mode & UnixFile.PermissionMask);
                    foreach (FramePacket packet in packets)
                    {
                        stream.Write(packet.ToBytes(), 0, FramePacket.Size);
                        ++count;
                    }
                    stream.Flush(true);
                }
                if (!UnixFile.Rename(temporary, target))
                {
                    if (File.Exists(target)) File.Replace(temporary, target, null);
                    else File.Move(temporary, target);
                }
            }
            finally
            {
                if (File.Exists(temporary)) File.Delete(temporary);
            }
            return count;
        }
    }

    /// <summary>What .NET Standard cannot say about a Unix file: its type and
    /// permissions, where a link leads, and a rename that replaces its
    /// target. Elsewhere (Windows) each call reports that it could not
    /// tell.</summary>
    static class UnixFile
    {
        internal const int TypeMask = 0xF000;       // S_IFMT
        internal const int Regular = 0x8000;        // S_IFREG
        internal const int PermissionMask = 0xFFF;  // the permission, set-id and sticky bits

        const int AtCurrentDirectory = -100;        // AT_FDCWD
        const uint TypeAndMode = 0x3;               // STATX_TYPE | STATX_MODE
        const int StatxSize = 256;                  // sizeof(struct statx), the same on every architecture
        const int StatxModeOffset = 28;             // its uint16 stx_mode
        const int NoSuchFile = 2, NotADirectory = 20;  // ENOENT, ENOTDIR

        [DllImport("libc", SetLastError = true)]
        static extern int statx(int directory, byte[] path, int flags, uint mask, byte[] result);

        [DllImport("libc", SetLastError = true)]
        static extern int chmod(byte[] path, uint mode);

        [DllImport("libc", SetLastError = true)]
        static extern int rename(byte[] from, byte[] to);

        [DllImport("libc")]
        static extern IntPtr realpath(byte[] path, IntPtr resolved);

        [DllImport("libc")]
        static extern void free(IntPtr pointer);

        static bool missing = Environment.OSVersion.Platform == PlatformID.Win32NT;

        /// <summary>The type and permission bits (st_mode) of the file path
        /// names, following links, with path replaced by the link's target;
        /// -1 when there is no such file, or when this system cannot tell
        /// (then path is kept).</summary>
        internal static int Mode(ref string path)
        {
            if (missing) return File.Exists(path) ? Regular : -1;
            try
            {
                IntPtr resolved = realpath(Native.Utf8(path), IntPtr.Zero);
                if (resolved != IntPtr.Zero)
                {
                    path = Native.Text(resolved);
                    free(resolved);
                }
                var result = new byte[StatxSize];
                if (statx(AtCurrentDirectory, Native.Utf8(path), 0, TypeAndMode, result) == 0)
                    return BitConverter.ToUInt16(result, StatxModeOffset);
                int error = Marshal.GetLastWin32Error();
                if (error == NoSuchFile || error == NotADirectory) return -1;
                throw new IOException("Cannot tell what kind of file " + path + " is (errno " + error + ")");
            }
            catch (Exception error) when (error is DllNotFoundException || error is EntryPointNotFoundException)
            {
                missing = true;
                return File.Exists(path) ? Regular : -1;
            }
        }

        /// <summary>Sets a file's permission bits where the system has them.</summary>
        internal static void SetPermissions(string path, int mode)
        {
            if (!missing && chmod(Native.Utf8(path), (uint)mode) != 0)
                throw new IOException("Cannot set the permissions of " + path + " (errno " + Marshal.GetLastWin32Error() + ")");
        }

        /// <summary>Renames from to to, replacing to in one step; false where
        /// the system has no such call (the caller then uses .NET's).</summary>
        internal static bool Rename(string from, string to)
        {
            if (missing) return false;
            if (rename(Native.Utf8(from), Native.Utf8(to)) != 0)
                throw new IOException("Cannot replace " + to + " (errno " + Marshal.GetLastWin32Error() + ")");
            return true;
        }
    }
}
