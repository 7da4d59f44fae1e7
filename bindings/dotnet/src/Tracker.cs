// The tracker: a gesture recogniser over one configuration, fed one frame
// packet per video frame, and the values it hands back.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;

namespace Tova
{
    /// <summary>A failure the library reported; Message is its text exactly
    /// (for example "Invalid frame metadata"), except that bytes which are not
    /// UTF-8 (a parser's message may quote part of a character) read as
    /// U+FFFD; MessageBytes holds the library's bytes exactly.</summary>
    public sealed class TovaException : Exception
    {
        readonly byte[] messageBytes;

        public TovaException(string message) : this(message, System.Text.Encoding.UTF8.GetBytes(message)) { }

        public TovaException(string message, byte[] messageBytes) : base(message)
        {
            this.messageBytes = messageBytes ?? new byte[0];
        }

        /// <summary>The message's UTF-8 bytes as the library wrote them (a copy).</summary>
        public byte[] MessageBytes { get { return (byte[])messageBytes.Clone(); } }
    }

    /// <summary>One input that fired in a frame.</summary>
    public readonly struct TovaEvent : IEquatable<TovaEvent>
    {
        /// <summary>The input's position in the configuration's "inputs".</summary>
        public readonly int Index;
        /// <summary>The input's "id".</summary>
        public readonly string Id;
        /// <summary>The input's action text.</summary>
        public readonly string Action;
        /// <summary>TimestampMs of the frame that fired it.</summary>
        public readonly long TimestampMs;

        public TovaEvent(int index, string id, string action, long timestampMs)
        {
            Index = index;
            Id = id;
            Action = action;
            TimestampMs = timestampMs;
        }

        public bool Equals(TovaEvent other)
        {
            return Index == other.Index && Id == other.Id && Action == other.Action && TimestampMs == other.TimestampMs;
        }

        public override bool Equals(object other) { return other is TovaEvent && Equals((TovaEvent)other); }
        public override int GetHashCode() { return Index ^ (int)TimestampMs; }
        public override string ToString() { return TimestampMs + " ms " + Id + " \"" + Action + "\" (input " + Index + ")"; }
    }

    /// <summary>A landmark position: X, Y, Z in the space asked for and W,
    /// the body landmark's visibility (1 for hand landmarks). Shaped like an
    /// engine's Vector4 so the assembly needs no engine.</summary>
    public readonly struct Vector4Like
    {
        public readonly float X, Y, Z, W;

        public Vector4Like(float x, float y, float z, float w)
        {
            X = x;
            Y = y;
            Z = z;
            W = w;
        }

        public override string ToString() { return "(" + X + ", " + Y + ", " + Z + ", " + W + ")"; }
    }

    /// <summary>
    /// A gesture tracker over one JSON configuration. Hand it one packet per
    /// frame with Update and act on the events it returns. A tracker is used
    /// by one thread at a time; separate trackers share nothing. Dispose it
    /// when done (a forgotten one is freed by the finaliser).
    /// </summary>
    public sealed class Tracker : IDisposable
    {
        readonly TrackerHandle handle;
        readonly List<TovaEvent> events = new List<TovaEvent>();
        readonly ReadOnlyCollection<TovaEvent> eventsView;
        Input[] inputs;
        ReadOnlyCollection<string> ids;
        Dictionary<string, int> indexOfId;

        // What the binding knows of each configured input, made once at
        // load; an action's text is remembered by its address, so events
        // allocate no strings.
        sealed class Input
        {
            internal string Id;
            internal IntPtr ActionText;
            internal string Action;
        }

        /// <summary>A tracker over a JSON configuration (the text, not a path).
        /// TovaException with the library's message when it is refused.</summary>
        public Tracker(string json)
        {
            if (json == null) throw new ArgumentNullException("json");
            byte[] text = Native.ConfigurationText(json);
            Native.CheckLibrary();
            handle = Native.tova_create(text);
            if (handle.IsInvalid)
            {
                TovaException failure = Native.Failure();
                handle.Dispose();
                throw failure;
            }
            eventsView = events.AsReadOnly();
            try
            {
                Native.CheckInspectLibrary();
                ReadInputs();
            }
            catch
            {
                handle.Dispose();
                throw;
            }
        }

        /// <summary>Destroys the native tracker; later calls throw ObjectDisposedException.</summary>
        public void Dispose()
        {
            handle.Dispose();
            events.Clear();
        }

        /// <summary>
        /// Hands one frame to the tracker and returns the events it fired, in
        /// firing order. The list is the tracker's own and is reused: it holds
        /// this frame's events until the next Update, Reset or Load, so copy it
        /// to keep them. A packet with a bad header throws TovaException
        /// ("Invalid frame metadata") after the tracker has reset its matching
        /// state. Allocates nothing once each input has fired once.
        /// </summary>
        public unsafe IReadOnlyList<TovaEvent> Update(in FramePacket packet)
        {
            Live();
            events.Clear();
            // The library reads a copy on this stack: the caller's packet may
            // live in a managed object that a moving collector relocates.
            FramePacket copy = packet;
            return Collect(Native.tova_update(handle, (byte*)&copy), copy.TimestampMs);
        }

        /// <summary>Update with a packet's 2096 bytes.</summary>
        public IReadOnlyList<TovaEvent> Update(byte[] packet)
        {
            if (packet == null) throw new ArgumentNullException("packet");
            return Update(new ArraySegment<byte>(packet));
        }

        /// <summary>Update with a packet's 2096 bytes inside a larger buffer.</summary>
        public unsafe IReadOnlyList<TovaEvent> Update(ArraySegment<byte> packet)
        {
            Check.Packet(packet.Array, packet.Offset, packet.Count);
            Live();
            events.Clear();
            fixed (byte* p = &packet.Array[packet.Offset]) return Collect(Native.tova_update(handle, p), *(long*)p);
        }

        IReadOnlyList<TovaEvent> Collect(int count, long timestampMs)
        {
            if (count < 0) throw Native.Failure();
            for (uint e = 0; e < (uint)count; ++e)
            {
                int index = Native.tova_inspect_event_input(handle, e);
                Input input = inputs[index];
                IntPtr action = Native.tova_event_action(handle, e);
                if (action != input.ActionText)
                {
                    input.Action = Native.Text(action);
                    input.ActionText = action;
                }
                events.Add(new TovaEvent(index, input.Id, input.Action, timestampMs));
            }
            return eventsView;
        }

        /// <summary>Forgets the gesture in progress and the latest frame; with
        /// recalibrate also the calibration, so the person must stand still
        /// again, and the frame order, so timestamps may start again from 0.</summary>
        public void Reset(bool recalibrate)
        {
            Live();
            Native.tova_reset(handle, recalibrate ? 1 : 0);
            events.Clear();
        }

        /// <summary>Replaces the configuration. On failure (TovaException with
        /// the library's message, or ArgumentException for a text the library
        /// would read otherwise: a NUL or a lone surrogate) nothing changes;
        /// on success calibration, matching state and the latest frame start
        /// afresh.</summary>
        public void Load(string json)
        {
            if (json == null) throw new ArgumentNullException("json");
            byte[] text = Native.ConfigurationText(json);
            Live();
            if (Native.tova_load(handle, text) != 0) throw Native.Failure();
            events.Clear();
            ReadInputs();
        }

        /// <summary>The current configuration as canonical JSON text.</summary>
        public string Export()
        {
            Live();
            ulong needed = Native.tova_export(handle, null, 0);
            while (needed != 0)
            {
                var buffer = new byte[needed];
                ulong written = Native.tova_export(handle, buffer, needed);
                if (written == needed) return System.Text.Encoding.UTF8.GetString(buffer, 0, (int)needed - 1);
                needed = written;
            }
            throw Native.Failure();
        }

        /// <summary>Whether the gesture of input inputIndex (its position in
        /// "inputs") fired and is still being held; false past the last input.</summary>
        public bool IsActive(int inputIndex)
        {
            if (inputIndex < 0) throw new ArgumentOutOfRangeException("inputIndex", inputIndex, "Input indices start at 0");
            Live();
            return Native.tova_active(handle, (uint)inputIndex) == 1;
        }

        /// <summary>The ids of the configuration's inputs, in the order of "inputs".</summary>
        public IReadOnlyList<string> InputIds
        {
            get
            {
                Live();
                return ids;
            }
        }

        /// <summary>The position in "inputs" of the input with this id, or -1.</summary>
        public int InputIndex(string id)
        {
            if (id == null) throw new ArgumentNullException("id");
            Live();
            int index;
            return indexOfId.TryGetValue(id, out index) ? index : -1;
        }

        /// <summary>Body landmark 0..33 of the latest frame in space; false when
        /// that frame has no usable value for it (value is then default).</summary>
        public unsafe bool TryGetCoordinate(Landmark landmark, Space space, out Vector4Like value)
        {
            Check.Defined(landmark, "landmark");
            Check.Defined(space);
            Live();
            float* output = stackalloc float[4];
            bool found = Native.tova_coordinate(handle, (uint)landmark, (uint)space, output) == 1;
            value = found ? new Vector4Like(output[0], output[1], output[2], output[3]) : default(Vector4Like);
            return found;
        }

        /// <summary>Hand landmark of the hand assigned to side, in space; false
        /// when no hand was assigned to it or the value is unavailable.</summary>
        public unsafe bool TryGetHandCoordinate(Side side, HandLandmark landmark, Space space, out Vector4Like value)
        {
            Check.Defined(side);
            Check.Defined(landmark, "landmark");
            Check.Defined(space);
            Live();
            float* output = stackalloc float[4];
            bool found = Native.tova_hand_coordinate(handle, (uint)side, (uint)landmark, (uint)space, output) == 1;
            value = found ? new Vector4Like(output[0], output[1], output[2], output[3]) : default(Vector4Like);
            return found;
        }

        /// <summary>Why calibration has (not) completed, after the latest
        /// frame the tracker processed (a refused packet changes nothing here).</summary>
        public CalibrationStatus Status()
        {
            Live();
            return new CalibrationStatus(Native.InspectText(Native.tova_inspect_status_reason(handle)),
                                         Native.InspectText(Native.tova_inspect_status_text(handle)),
                                         Native.InspectText(Native.tova_inspect_status_advice(handle)),
                                         Native.tova_inspect_status_calibrated(handle) == 1);
        }

        /// <summary>The state of the matchers of input inputIndex after the
        /// latest frame, one line per matcher as `tova replay --explain` words
        /// it: "running step 2/3 \"up\" since 1200 ms, reached a b; left_wrist
        /// (3.21, 4.50)"; a mirrored input's second line starts "mirrored: ".
        /// ArgumentOutOfRangeException past the last input.</summary>
        public string[] Explain(int inputIndex)
        {
            Live();
            if (inputIndex < 0 || inputIndex >= inputs.Length)
                throw new ArgumentOutOfRangeException("inputIndex", inputIndex,
                                                      "The configuration has " + inputs.Length + " inputs");
            string lines = Native.InspectText(Native.tova_inspect_explain(handle, (uint)inputIndex));
            return lines.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }

        /// <summary>Explain for the input with this id; ArgumentException when there is none.</summary>
        public string[] Explain(string id)
        {
            int index = InputIndex(id);
            if (index < 0) throw new ArgumentException("The configuration has no input \"" + id + "\"", "id");
            return Explain(index);
        }

        /// <summary>The image point (normalised 0..1, as the camera sees it)
        /// of grid point (gx, gy), through the grid anchored at calibration
        /// (calibrated, where inputs are tested by default) or the live one
        /// that follows the shoulders; false while that grid is not known
        /// (x and y are then 0).</summary>
        public unsafe bool TryGridToImage(float gx, float gy, out float x, out float y, bool calibrated = true)
        {
            Live();
            float a = 0, b = 0;
            bool known = Native.tova_inspect_grid_to_image(handle, calibrated ? 1 : 0, gx, gy, &a, &b) == 1;
            x = a;
            y = b;
            return known;
        }

        /// <summary>The grid point of image point (x, y): the inverse of TryGridToImage.</summary>
        public unsafe bool TryImageToGrid(float x, float y, out float gx, out float gy, bool calibrated = true)
        {
            Live();
            float a = 0, b = 0;
            bool known = Native.tova_inspect_image_to_grid(handle, calibrated ? 1 : 0, x, y, &a, &b) == 1;
            gx = a;
            gy = b;
            return known;
        }

        void Live()
        {
            if (handle.IsClosed) throw new ObjectDisposedException("Tracker");
        }

        // The inputs of the configuration the library now holds, as it holds
        // them: an event's index is its input's position.
        void ReadInputs()
        {
            var read = new Input[Native.tova_inspect_input_count(handle)];
            var names = new string[read.Length];
            var lookup = new Dictionary<string, int>(read.Length, StringComparer.Ordinal);
            for (int i = 0; i < read.Length; ++i)
            {
                names[i] = Native.InspectText(Native.tova_inspect_input_id(handle, (uint)i));
                read[i] = new Input { Id = names[i] };
                lookup[names[i]] = i;
            }
            inputs = read;
            ids = Array.AsReadOnly(names);
            indexOfId = lookup;
            events.Capacity = Math.Max(events.Capacity, 2 * read.Length);
        }
    }
}
