// The live packet reader, its console example and the Unity source over it,
// against a stand-in studio that sends a recording's packets after the token
// handshake.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using UnityEngine;

namespace Tova.Tests
{
    public static class Live
    {
        const string Token = "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e";

        [DllImport("libc")]
        static extern int chmod(string path, uint mode);

        // Listens on 127.0.0.1: the right line gets "ok" and the packets, any other "denied".
        sealed class StandInStudio : IDisposable
        {
            readonly TcpListener listener = new TcpListener(IPAddress.Loopback, 0);
            readonly Thread thread;
            public readonly List<string> Greetings = new List<string>();
            public int Port { get { return ((IPEndPoint)listener.LocalEndpoint).Port; } }

            public StandInStudio(FramePacket[] packets)
            {
                listener.Start();
                thread = new Thread(() =>
                {
                    try
                    {
                        for (;;)
                        {
                            using (TcpClient client = listener.AcceptTcpClient())
                            using (NetworkStream stream = client.GetStream())
                            {
                                var line = new StringBuilder();
                                for (int next; (next = stream.ReadByte()) >= 0 && next != '\n';) line.Append((char)next);
                                lock (Greetings) Greetings.Add(line.ToString());
                                byte[] answer = Encoding.ASCII.GetBytes(line.ToString() == "tova-packets 1 " + Token ? "ok\n" : "denied\n");
                                stream.Write(answer, 0, answer.Length);
                                if (answer.Length == 3)
                                    foreach (FramePacket packet in packets) stream.Write(packet.ToBytes(), 0, FramePacket.Size);
                            }
                        }
                    }
                    catch (SocketException) { }
                    catch (ObjectDisposedException) { }
                    catch (InvalidOperationException) { }
                }) { IsBackground = true };
                thread.Start();
            }

            /// <summary>Writes the session file naming this studio into runtime/tova/ with mode.</summary>
            public string WriteSession(string runtime, uint mode)
            {
                string folder = Path.Combine(runtime, "tova");
                Directory.CreateDirectory(folder);
                chmod(folder, Convert.ToUInt32("700", 8));
                string path = Path.Combine(folder, "studio.json");
                File.WriteAllText(path, "{\"url\":\"http://127.0.0.1:1/\",\"packets_port\":" + Port + ",\"token\":\"" + Token + "\"}\n");
                chmod(path, mode);
                return path;
            }

            public void Dispose()
            {
                listener.Stop();
                thread.Join(5000);
            }
        }

        static FramePacket[] Recorded()
        {
            return Recording.Read(Path.Combine(Settings.Get("examples"), "raise_left", "recording.frames"));
        }

        static void WithRuntime(Action<string> body)
        {
            Support.InTemporaryDirectory(runtime =>
            {
                string before = Environment.GetEnvironmentVariable("XDG_RUNTIME_DIR");
                Environment.SetEnvironmentVariable("XDG_RUNTIME_DIR", runtime);
                try
                {
                    body(runtime);
                }
                finally
                {
                    Environment.SetEnvironmentVariable("XDG_RUNTIME_DIR", before);
                }
            });
        }

        public static void PacketsFromTheSessionFileArriveWholeAndInOrder()
        {
            FramePacket[] recorded = Recorded();
            WithRuntime(runtime =>
            {
                using (var studio = new StandInStudio(recorded))
                {
                    string session = studio.WriteSession(runtime, Convert.ToUInt32("600", 8));
                    Assert.Equal(session, LivePackets.SessionPath(), "session path");
                    List<FramePacket> received = new LivePackets().ToList();
                    Assert.Sequence(recorded.SelectMany(p => p.ToBytes()), received.SelectMany(p => p.ToBytes()), "packets");
                    Assert.Sequence(new[] { "tova-packets 1 " + Token }, studio.Greetings, "handshake");
                }
            });
        }

        static LiveFailure FailureOf(Func<LivePackets> make, string message)
        {
            var error = Assert.Throws<LiveException>(() => make().First(), message);
            Assert.True(error.Message.Contains(message), "message <" + error.Message + "> has <" + message + ">");
            return error.Failure;
        }

        public static void ErrorsSayWhatIsWrong()
        {
            WithRuntime(runtime =>
            {
                Assert.Equal(LiveFailure.NoStudio, FailureOf(() => new LivePackets(), "no tova studio is running (no session file"), "no session");
                int closedPort;
                using (var studio = new StandInStudio(new FramePacket[0]))
                {
                    closedPort = studio.Port;
                    Assert.Equal(LiveFailure.Denied, FailureOf(() => new LivePackets(port: studio.Port, token: "00"), "refused the token"), "wrong token");
                    studio.WriteSession(runtime, Convert.ToUInt32("644", 8));
                    Assert.Equal(LiveFailure.UnsafeSession, FailureOf(() => new LivePackets(), "may be read by other users (mode 644)"), "open session file");
                }
                Assert.Equal(LiveFailure.NoStudio, FailureOf(() => new LivePackets(port: closedPort, token: Token), "no tova studio at 127.0.0.1:" + closedPort), "nothing listening");
                var remote = Assert.Throws<LiveException>(() => new LivePackets("192.0.2.1", 1, Token), "remote host");
                Assert.Equal(LiveFailure.Protocol, remote.Failure, "remote host");
            });
        }

        public static void ExampleCompilesAndPrintsTheEvents()
        {
            FramePacket[] recorded = Recorded();
            string source = Path.Combine(Path.GetDirectoryName(Settings.Get("guide")), "..", "bindings", "dotnet", "samples", "LiveEvents.cs");
            WithRuntime(runtime => Support.InTemporaryDirectory(directory =>
            {
                string assembly = typeof(Tracker).Assembly.Location;
                File.Copy(assembly, Path.Combine(directory, "Tova.dll"));
                File.Copy(assembly + ".config", Path.Combine(directory, "Tova.dll.config"));
                File.Copy(source, Path.Combine(directory, "LiveEvents.cs"));
                Support.Run(Settings.Get("mcs"), "-langversion:7.2 -r:Tova.dll LiveEvents.cs", directory);
                using (var studio = new StandInStudio(recorded))
                {
                    studio.WriteSession(runtime, Convert.ToUInt32("600", 8));
                    string config = Path.Combine(Settings.Get("examples"), "gestures.json");
                    string output = Support.Run(Settings.Get("mono"), "LiveEvents.exe " + config, directory);
                    Assert.Equal("    1760 ms  raise_left  jump\n", output.Replace("\r\n", "\n"), "output");
                }
            }));
        }

        static void Send(object target, string message)
        {
            target.GetType().GetMethod(message, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(target, null);
        }

        public static void UnitySourceFeedsTheBehaviour()
        {
            FramePacket[] recorded = Recorded();
            WithRuntime(runtime =>
            {
                using (var studio = new StandInStudio(recorded))
                {
                    studio.WriteSession(runtime, Convert.ToUInt32("600", 8));
                    var source = new LiveFramePacketSource();
                    Send(source, "OnEnable");
                    // The engine's frames take packets as they come; the reader may
                    // run ahead and skip some, so only the newest is compared.
                    var taken = new List<FramePacket>();
                    FramePacket packet;
                    for (int spin = 0; spin < 2000 && (taken.Count == 0 || taken[taken.Count - 1].Sequence < recorded[recorded.Length - 1].Sequence); ++spin)
                    {
                        if (source.TryTakePacket(out packet)) taken.Add(packet);
                        else Thread.Sleep(5);
                    }
                    Assert.True(!source.TryTakePacket(out packet), "each packet is handed out once");
                    Assert.Sequence(recorded[recorded.Length - 1].ToBytes(), taken[taken.Count - 1].ToBytes(), "the newest packet");
                    Assert.True(taken.Zip(taken.Skip(1), (a, b) => a.Sequence < b.Sequence).All(x => x), "in order");
                    Send(source, "OnDisable");
                }
            });
        }
    }
}
