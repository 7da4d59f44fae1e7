// Live frame packets from a running tova studio: the studio passes every
// packet its page builds from the camera to local programs on a TCP port of
// 127.0.0.1, after a one-line handshake with the run's token.
//
//   client: tova-packets 1 TOKEN\n
//   studio: ok\n, then whole 2096-byte packets back to back
//       or: denied\n, and the end of the connection
//
// Where it listens and its token are in a session file only its user may
// read: $XDG_RUNTIME_DIR/tova/studio.json, or $HOME/.cache/tova/studio.json
// without XDG_RUNTIME_DIR (on Windows, %LOCALAPPDATA%\tova\studio.json), as
// {"url": "...", "packets_port": N, "token": "..."}.
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;

namespace Tova
{
    /// <summary>Why a live stream could not start.</summary>
    public enum LiveFailure
    {
        /// <summary>No studio runs: no session file, or nothing listening.</summary>
        NoStudio,
        /// <summary>The session file may be read or written by other users, or is not a studio's.</summary>
        UnsafeSession,
        /// <summary>The studio refused the token.</summary>
        Denied,
        /// <summary>The peer is not a studio's packet stream, or not on this machine.</summary>
        Protocol,
    }

    /// <summary>A live stream that could not start; <see cref="Failure"/> says why.</summary>
    public sealed class LiveException : Exception
    {
        public LiveException(LiveFailure failure, string message) : base(message) { Failure = failure; }
        public LiveFailure Failure { get; private set; }
    }

    /// <summary>
    /// The running studio's packets as they come: each enumeration connects
    /// anew and ends when the studio stops or <see cref="Close"/> is called
    /// (from any thread). Errors are thrown as <see cref="LiveException"/>.
    /// </summary>
    public sealed class LivePackets : IEnumerable<FramePacket>, IDisposable
    {
        const string Greeting = "tova-packets 1 ";
        static readonly string[] LocalHosts = { "127.0.0.1", "localhost", "::1" };

        readonly string host;
        readonly int port;
        readonly string token;
        readonly string session;
        readonly List<TcpClient> open = new List<TcpClient>();
        bool closed;

        /// <summary>
        /// The stream at host:port with token; with port 0 or no token, both
        /// come from the session file (session, by default <see cref="SessionPath"/>).
        /// Only hosts of this machine are accepted: the stream shows a person's movements.
        /// </summary>
        public LivePackets(string host = "127.0.0.1", int port = 0, string token = null, string session = null)
        {
            if (Array.IndexOf(LocalHosts, host) < 0)
                throw new LiveException(LiveFailure.Protocol,
                    "the packet stream is read on this machine only (127.0.0.1, localhost or ::1), not " + host);
            this.host = host;
            this.port = port;
            this.token = token;
            this.session = session;
        }

        /// <summary>The session file's path for this environment.</summary>
        public static string SessionPath()
        {
            string runtime = Environment.GetEnvironmentVariable("XDG_RUNTIME_DIR");
            string home = Environment.GetEnvironmentVariable("HOME");
            string folder = !string.IsNullOrEmpty(runtime) ? runtime
                : Path.DirectorySeparatorChar == '\\' ? Environment.GetFolderPath(Environment.SpecialFolder.LocalApplicationData)
                : Path.Combine(!string.IsNullOrEmpty(home) ? home : Environment.GetFolderPath(Environment.SpecialFolder.UserProfile), ".cache");
            return Path.Combine(folder, "tova", "studio.json");
        }

        /// <summary>The packet port and token of the session file at path (null: <see cref="SessionPath"/>).</summary>
        public static KeyValuePair<int, string> ReadSession(string path = null)
        {
            path = path ?? SessionPath();
            if (!File.Exists(path))
                throw new LiveException(LiveFailure.NoStudio,
                    "no tova studio is running (no session file " + path + "); start one with `make studio`");
            CheckPrivate(path);
            string text = File.ReadAllText(path);
            Match port = Regex.Match(text, "\"packets_port\"\\s*:\\s*([0-9]{1,5})\\b");
            Match token = Regex.Match(text, "\"token\"\\s*:\\s*\"([0-9a-f]+)\"");
            if (!port.Success || !token.Success)
                throw new LiveException(LiveFailure.UnsafeSession, path + " is not a studio session: no packets_port and token");
            return new KeyValuePair<int, string>(int.Parse(port.Groups[1].Value), token.Groups[1].Value);
        }

        public IEnumerator<FramePacket> GetEnumerator()
        {
            int atPort = port;
            string withToken = token;
            if (atPort == 0 || withToken == null)
            {
                KeyValuePair<int, string> found = ReadSession(session);
                if (atPort == 0) atPort = found.Key;
                if (withToken == null) withToken = found.Value;
            }
            var client = new TcpClient(host == "::1" ? AddressFamily.InterNetworkV6 : AddressFamily.InterNetwork);
            try
            {
                client.Connect(host, atPort);
            }
            catch (SocketException error)
            {
                client.Close();
                throw new LiveException(LiveFailure.NoStudio,
                    "no tova studio at " + host + ":" + atPort + " (" + error.SocketErrorCode + "); start one with `make studio`");
            }
            lock (open)
            {
                if (closed)
                {
                    client.Close();
                    return ((IEnumerable<FramePacket>)new FramePacket[0]).GetEnumerator();
                }
                open.Add(client);
            }
            return Read(client, atPort, withToken);
        }

        /// <summary>Ends every enumeration, now and later: a blocked MoveNext returns false.</summary>
        public void Close()
        {
            lock (open)
            {
                closed = true;
                foreach (TcpClient client in open) client.Close();
                open.Clear();
            }
        }

        public void Dispose() { Close(); }

        IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }

        IEnumerator<FramePacket> Read(TcpClient client, int atPort, string withToken)
        {
            using (client)
            using (NetworkStream stream = client.GetStream())
            {
                client.NoDelay = true;
                byte[] greeting = Encoding.ASCII.GetBytes(Greeting + withToken + "\n");
                stream.Write(greeting, 0, greeting.Length);
                string answer = ReadLine(stream);
                if (answer == "denied")
                    throw new LiveException(LiveFailure.Denied, "the tova studio at " + host + ":" + atPort + " refused the token");
                if (answer == null)
                    throw new LiveException(LiveFailure.Denied, "the tova studio at " + host + ":" + atPort + " closed the connection without an answer");
                if (answer != "ok")
                    throw new LiveException(LiveFailure.Protocol, host + ":" + atPort + " is not a tova studio's packet stream");
                var bytes = new byte[FramePacket.Size];
                while (Fill(stream, bytes)) yield return FramePacket.FromBytes(bytes);
            }
        }

        // False when the stream ends before the buffer is full (a cut packet
        // is not a packet) or the connection was closed here.
        bool Fill(Stream stream, byte[] buffer)
        {
            try
            {
                for (int filled = 0; filled < buffer.Length;)
                {
                    int read = stream.Read(buffer, filled, buffer.Length - filled);
                    if (read <= 0) return false;
                    filled += read;
                }
                return true;
            }
            catch (Exception error) when (error is IOException || error is ObjectDisposedException)
            {
                lock (open) if (closed) return false;
                throw;
            }
        }

        // The answer line without its newline; null when the peer closed first.
        static string ReadLine(Stream stream)
        {
            var line = new StringBuilder();
            for (int length = 0; length < 64; ++length)
            {
                int next = stream.ReadByte();
                if (next < 0) return null;
                if (next == '\n') return line.ToString();
                line.Append((char)next);
            }
            return line.ToString();
        }

        // Refuses a session file that other users may read or write, or that
        // is someone else's: its token could have been read or planted.
        // Windows keeps it in the user's own profile and is not checked here.
        static void CheckPrivate(string path)
        {
            if (Path.DirectorySeparatorChar == '\\') return;
            uint mode, owner;
            if (!Stat(path, out mode, out owner)) return;
            if ((mode & 0x3f) != 0)
                throw new LiveException(LiveFailure.UnsafeSession, path + " may be read by other users (mode " +
                    Convert.ToString(mode & 0x1ff, 8) + "); its token is not used: remove it and restart the studio");
            if (owner != getuid())
                throw new LiveException(LiveFailure.UnsafeSession, path + " belongs to another user; its token is not used");
        }

        [DllImport("libc", SetLastError = true)]
        static extern int stat(string path, byte[] buffer);
        [DllImport("libc", EntryPoint = "__xstat", SetLastError = true)]
        static extern int xstat(int version, string path, byte[] buffer);
        [DllImport("libc")]
        static extern uint getuid();

        // The mode and owner from the C library's struct stat, whose layout
        // differs by system: Linux on x86-64, Linux on 64-bit ARM (and the
        // other generic layouts), macOS.
        static bool Stat(string path, out uint mode, out uint owner)
        {
            var buffer = new byte[256];
            mode = owner = 0;
            bool mac = Directory.Exists("/System/Library/CoreServices");
            bool x64 = RuntimeInformation.OSArchitecture == Architecture.X64;
            try
            {
                if (stat(path, buffer) != 0) return false;
            }
            catch (EntryPointNotFoundException)
            {
                // C libraries before glibc 2.33 export stat only as __xstat.
                if (xstat(x64 ? 1 : 0, path, buffer) != 0) return false;
            }
            int modeAt = mac ? 4 : x64 ? 24 : 16;
            int ownerAt = mac ? 16 : x64 ? 28 : 24;
            mode = mac ? BitConverter.ToUInt16(buffer, modeAt) : BitConverter.ToUInt32(buffer, modeAt);
            owner = BitConverter.ToUInt32(buffer, ownerAt);
            return true;
        }
    }
}
