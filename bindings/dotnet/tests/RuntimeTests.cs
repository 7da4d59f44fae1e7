// Trackers on separate threads, the per-frame allocation count, and how the
// native library is found.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using System.Threading;
using System.Xml;

namespace Tova.Tests
{
    public static class Threads
    {
        // Calibration, then the left wrist raised and lowered `cycles` times.
        static List<FramePacket> Session(int cycles)
        {
            var clock = new Support.Clock();
            List<FramePacket> packets = clock.Calibration();
            for (int i = 0; i < cycles; ++i)
            {
                packets.Add(clock.Frame(leftUp: true));
                packets.Add(clock.Frame(leftUp: true));
                packets.Add(clock.Frame());
            }
            return packets;
        }

        static List<string> Run(string config, List<FramePacket> packets)
        {
            var seen = new List<string>();
            using (var tracker = new Tracker(config))
            {
                foreach (FramePacket packet in packets)
                    foreach (TovaEvent fired in tracker.Update(packet)) seen.Add(fired.ToString());
            }
            return seen;
        }

        public static void TwoTrackersOnTwoThreadsShareNothing()
        {
            List<FramePacket> packets = Session(40);
            List<string> alone = Run(Support.OneInput, packets);
            Assert.Equal(40, alone.Count, "events of the session");
            var results = new List<string>[2];
            var errors = new string[2];
            var start = new Barrier(2);
            var threads = Enumerable.Range(0, 2).Select(n => new Thread(() =>
            {
                start.SignalAndWait();
                results[n] = Run(Support.OneInput, packets);
                // Each thread reads its own last error, even while the other fails too.
                for (int i = 0; i < 200; ++i)
                {
                    string landmark = "elbow_" + n + "_" + i;
                    try
                    {
                        new Tracker(Support.Config(Support.Input("x", "y", landmark, 0))).Dispose();
                        errors[n] = "no failure";
                    }
                    catch (TovaException error)
                    {
                        if (error.Message != "Unknown landmark: " + landmark) errors[n] = error.Message;
                    }
                }
            })).ToList();
            threads.ForEach(thread => thread.Start());
            threads.ForEach(thread => thread.Join());
            for (int n = 0; n < 2; ++n)
            {
                Assert.Sequence(alone, results[n], "thread " + n);
                Assert.Equal(null, errors[n], "thread " + n + " messages");
            }
        }
    }

    public static class Allocation
    {
        // Managed bytes allocated on this thread by `frames` updates.
        static long Allocated(Tracker tracker, Support.Clock clock, int frames, Func<int, bool> raised, ref int events)
        {
            FramePacket packet;
            Vector4Like value;
            long before = GC.GetAllocatedBytesForCurrentThread();
            for (int i = 0; i < frames; ++i)
            {
                packet = clock.Frame(leftUp: raised(i));
                events += tracker.Update(in packet).Count;
                tracker.IsActive(0);
                tracker.TryGetCoordinate(Landmark.LeftWrist, Space.Image, out value);
            }
            return GC.GetAllocatedBytesForCurrentThread() - before;
        }

        public static void UpdateAllocatesNothing()
        {
            var clock = new Support.Clock();
            using (var tracker = new Tracker(Support.OneInput))
            {
                clock.Calibrate(tracker);
                int events = 0;
                // Every path once: the action's text is remembered on its first event.
                Allocated(tracker, clock, 10, i => i % 2 == 0, ref events);
                Assert.Equal(5, events, "warm-up events");

                events = 0;
                Assert.Equal(0L, Allocated(tracker, clock, 1000, i => false, ref events), "bytes for frames without events");
                Assert.Equal(0, events, "no events");
                Assert.Equal(0L, Allocated(tracker, clock, 1000, i => i % 4 < 2, ref events), "bytes for frames with events");
                Assert.Equal(250, events, "raised every fourth frame");
            }
        }
    }

    public static class Loading
    {
        static Type NativeType { get { return typeof(Tracker).Assembly.GetType("Tova.Native"); } }

        static HashSet<string> Declared(string header, string export)
        {
            return new HashSet<string>(Regex.Matches(File.ReadAllText(Settings.Get(header)), export + " [^;]*?\\b(tova_\\w+)\\(")
                                            .Cast<Match>().Select(m => m.Groups[1].Value));
        }

        public static void ImportsAreTheHeadersFunctions()
        {
            var declared = new Dictionary<string, HashSet<string>>
            {
                { "tova-c", Declared("header", "TOVA_API") },
                { "tova-inspect", Declared("inspect_header", "TOVA_INSPECT_API") },
            };
            Assert.Equal(19, declared["tova-c"].Count, "functions in tova.h");
            var imports = NativeType.GetMethods(BindingFlags.NonPublic | BindingFlags.Static)
                                    .Select(m => new { Method = m, Import = m.GetCustomAttribute<DllImportAttribute>() })
                                    .Where(m => m.Import != null).ToList();
            Assert.True(imports.Count(i => i.Import.Value == "tova-c") >= 14, "imports of tova-c found");
            Assert.True(imports.Count(i => i.Import.Value == "tova-inspect") >= 10, "imports of tova-inspect found");
            foreach (var import in imports)
            {
                Assert.True(declared.ContainsKey(import.Import.Value), import.Method.Name + " library name " + import.Import.Value);
                Assert.Equal(CallingConvention.Cdecl, import.Import.CallingConvention, import.Method.Name + " calling convention");
                Assert.True(declared[import.Import.Value].Contains(import.Method.Name),
                            import.Method.Name + " is in the header of " + import.Import.Value);
            }
            // Resolves every entry point in the loaded library.
            Marshal.PrelinkAll(NativeType);
        }

        public static void MonoMapsTheLibraryToItsRuntimeName()
        {
            string assembly = typeof(Tracker).Assembly.Location;
            var config = new XmlDocument();
            config.Load(assembly + ".config");
            var maps = config.SelectNodes("/configuration/dllmap[@os='linux']").Cast<XmlElement>()
                             .Select(map => map.GetAttribute("dll") + " " + map.GetAttribute("target"));
            Assert.Sequence(new[] { "tova-c libtova-c.so.1", "tova-inspect libtova-inspect.so.1" }, maps, "dllmaps for Linux");
            using (var tracker = new Tracker(Support.OneInput)) Assert.Equal(0, tracker.InputIndex("raise"), "a tracker works");
        }

    }

    // Run with only the runtime name on the library path, the way an
    // installed library without its development link is found.
    public static class RuntimeName
    {
        public static void OnlyTheRuntimeNameIsNeeded()
        {
            string directory = Settings.Get("library_dir");
            foreach (string name in new[] { "libtova-c", "libtova-inspect" })
            {
                Assert.True(File.Exists(Path.Combine(directory, name + ".so.1")), name + ".so.1 in " + directory);
                Assert.True(!File.Exists(Path.Combine(directory, name + ".so")), "no " + name + ".so in " + directory);
            }
            Assert.Equal(directory, Environment.GetEnvironmentVariable("LD_LIBRARY_PATH"), "the library path");
            using (var tracker = new Tracker(Support.OneInput))
            {
                Assert.True(tracker.Export().Length > 0, "a tracker works");
                Assert.Equal("no_frame", tracker.Status().Reason, "and is inspected");
            }
        }
    }
}
