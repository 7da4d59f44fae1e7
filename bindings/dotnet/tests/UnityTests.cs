// The Unity sample component, compiled against the engine stub, turns a
// detector's packets into UnityEvents per input.
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using UnityEngine;

namespace Tova.Tests
{
    public static class UnitySample
    {
        sealed class RecordedDetector : FramePacketSource
        {
            public FramePacket[] Packets;
            public int Next;

            public override bool TryTakePacket(out FramePacket packet)
            {
                packet = Next < Packets.Length ? Packets[Next] : default(FramePacket);
                return Next++ < Packets.Length;
            }
        }

        static void Set(object target, string field, object value)
        {
            target.GetType().GetField(field, BindingFlags.NonPublic | BindingFlags.Instance).SetValue(target, value);
        }

        static void Send(object target, string message)
        {
            target.GetType().GetMethod(message, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(target, null);
        }

        public static void InputsRaiseTheirEvents()
        {
            string examples = Settings.Get("examples");
            var detector = new RecordedDetector { Packets = Recording.Read(Path.Combine(examples, "raise_left", "recording.frames")) };
            var raise = new TovaBehaviour.InputBinding { id = "raise_left" };
            var unknown = new TovaBehaviour.InputBinding { id = "no_such_input" };
            var fired = new List<TovaEvent>();
            raise.fired.AddListener(fired.Add);

            var behaviour = new TovaBehaviour();
            Set(behaviour, "configuration", new TextAsset(File.ReadAllText(Path.Combine(examples, "gestures.json"))));
            Set(behaviour, "detector", detector);
            Set(behaviour, "inputs", new List<TovaBehaviour.InputBinding> { unknown, raise });
            Debug.Warnings.Clear();
            Send(behaviour, "Awake");
            Assert.Sequence(new[] { "TovaBehaviour: the configuration has no input \"no_such_input\"" }, Debug.Warnings, "warnings");
            // More engine frames than detector frames: the extra ones find no packet.
            for (int frame = 0; frame < detector.Packets.Length + 5; ++frame) Send(behaviour, "Update");
            Assert.Sequence(new[] { "1760 ms raise_left \"jump\" (input 0)" }, fired.ConvertAll(e => e.ToString()), "fired");
            Tracker tracker = behaviour.Tracker;
            Send(behaviour, "OnDestroy");
            Assert.Throws<System.ObjectDisposedException>(() => tracker.IsActive(0), "the tracker is disposed with the component");
        }
    }
}
