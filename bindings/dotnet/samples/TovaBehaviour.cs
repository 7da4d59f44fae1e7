// A Unity component that runs a tova tracker over the packets of a detector
// component and raises a UnityEvent for each input that fires.
//
// Put Tova.dll in Assets/Plugins/ and the native library in
// Assets/Plugins/x86_64/ (libtova-c.so on Linux, tova-c.dll on Windows),
// add this script and a detector deriving from FramePacketSource to a
// GameObject, assign the configuration (a .json TextAsset) and wire the
// inputs' events in the inspector.
using System;
using System.Collections.Generic;
using Tova;
using UnityEngine;
using UnityEngine.Events;

/// <summary>A detector component: hands out the packet of each new camera frame once.</summary>
public abstract class FramePacketSource : MonoBehaviour
{
    /// <summary>True with the packet of a frame not handed out before.</summary>
    public abstract bool TryTakePacket(out FramePacket packet);
}

public class TovaBehaviour : MonoBehaviour
{
    [Serializable]
    public class InputEvent : UnityEvent<TovaEvent> { }

    /// <summary>What to do when the input with this id fires.</summary>
    [Serializable]
    public class InputBinding
    {
        public string id;
        public InputEvent fired = new InputEvent();
    }

    [SerializeField] TextAsset configuration;
    [SerializeField] FramePacketSource detector;
    [SerializeField] List<InputBinding> inputs = new List<InputBinding>();

    Tracker tracker;
    InputBinding[] bindingOfInput;

    /// <summary>The running tracker, for coordinate queries; null before Awake.</summary>
    public Tracker Tracker { get { return tracker; } }

    void Awake()
    {
        tracker = new Tracker(configuration.text);
        // Index the bindings by input position once, so a frame only indexes an array.
        bindingOfInput = new InputBinding[inputs.Count];
        foreach (InputBinding binding in inputs)
        {
            int index = tracker.InputIndex(binding.id);
            if (index < 0)
            {
                Debug.LogWarning("TovaBehaviour: the configuration has no input \"" + binding.id + "\"");
                continue;
            }
            if (index >= bindingOfInput.Length) Array.Resize(ref bindingOfInput, index + 1);
            bindingOfInput[index] = binding;
        }
    }

    void Update()
    {
        FramePacket packet;
        if (tracker == null || !detector.TryTakePacket(out packet)) return;
        IReadOnlyList<TovaEvent> events;
        try
        {
            events = tracker.Update(in packet);
        }
        catch (TovaException error)
        {
            // A bad frame resets the gesture in progress; the next good one carries on.
            Debug.LogWarning("TovaBehaviour: " + error.Message);
            return;
        }
        for (int i = 0; i < events.Count; ++i)
        {
            TovaEvent fired = events[i];
            if (fired.Index < bindingOfInput.Length && bindingOfInput[fired.Index] != null)
                bindingOfInput[fired.Index].fired.Invoke(fired);
        }
    }

    void OnDestroy()
    {
        if (tracker != null) tracker.Dispose();
        tracker = null;
    }
}
