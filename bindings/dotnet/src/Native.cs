// The C functions of libtova-c and libtova-inspect this binding calls, and
// the UTF-8 texts that cross between them and .NET. Texts are converted here
// by hand: Mono and older runtimes turn LPStr into the system code page, not
// UTF-8.
using System;
using System.Runtime.ConstrainedExecution;
using System.Runtime.InteropServices;
using System.Text;
using Microsoft.Win32.SafeHandles;

namespace Tova
{
    /// <summary>Owns one native tracker; a forgotten one is destroyed by the finaliser.</summary>
    sealed class TrackerHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        TrackerHandle() : base(true) { }

        [ReliabilityContract(Consistency.WillNotCorruptState, Cer.Success)]
        protected override bool ReleaseHandle()
        {
            Native.tova_destroy(handle);
            return true;
        }
    }

    static unsafe class Native
    {
        // On Windows this is tova-c.dll; on Linux, Tova.dll.config maps it to
        // libtova-c.so.1 for Mono, and Unity loads libtova-c.so from its
        // plugin folder.
        internal const string Library = "tova-c";
        internal const int AbiVersion = 1;

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_abi_version();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_packet_size();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern TrackerHandle tova_create(byte[] json);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void tova_destroy(IntPtr tracker);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_load(TrackerHandle tracker, byte[] json);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern ulong tova_export(TrackerHandle tracker, byte[] buffer, ulong capacity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_update(TrackerHandle tracker, byte* packet);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void tova_reset(TrackerHandle tracker, int full);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_event_id(TrackerHandle tracker, uint index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_event_action(TrackerHandle tracker, uint index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_active(TrackerHandle tracker, uint input);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_coordinate(TrackerHandle tracker, uint landmark, uint space, float* output);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_hand_coordinate(TrackerHandle tracker, uint hand, uint landmark, uint space,
                                                        float* output);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_last_error();

        // libtova-inspect, beside libtova-c and of the same build: it reads
        // trackers in place. Tova.dll.config maps it for Mono as it does
        // tova-c; Unity loads libtova-inspect.so from its plugin folder.
        internal const string InspectLibrary = "tova-inspect";
        internal const int InspectAbiVersion = 1;

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_inspect_abi_version();

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern uint tova_inspect_input_count(TrackerHandle tracker);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_input_id(TrackerHandle tracker, uint input);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_inspect_event_input(TrackerHandle tracker, uint @event);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_status_reason(TrackerHandle tracker);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_status_text(TrackerHandle tracker);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_inspect_status_calibrated(TrackerHandle tracker);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_status_advice(TrackerHandle tracker);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_landmark_name(int hand, uint index);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_inspect_grid_to_image(TrackerHandle tracker, int calibrated, float gx, float gy,
                                                              float* x, float* y);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tova_inspect_image_to_grid(TrackerHandle tracker, int calibrated, float x, float y,
                                                              float* gx, float* gy);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_explain(TrackerHandle tracker, uint input);

        [DllImport(InspectLibrary, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tova_inspect_check_text(byte[] text, int* line, int* column);

        static bool checkedLibrary, checkedInspectLibrary;

        /// <summary>Refuses a library built for another interface version or packet size.</summary>
        internal static void CheckLibrary()
        {
            if (checkedLibrary) return;
            int abi = tova_abi_version();
            if (abi != AbiVersion)
                throw new TovaException("libtova-c has interface version " + abi + "; this binding needs " + AbiVersion);
            int size = tova_packet_size();
            if (size != FramePacket.Size)
                throw new TovaException("libtova-c expects " + size + "-byte packets; this binding writes " + FramePacket.Size);
            checkedLibrary = true;
        }

        /// <summary>Refuses an inspection library of another interface version.</summary>
        internal static void CheckInspectLibrary()
        {
            if (checkedInspectLibrary) return;
            int abi = tova_inspect_abi_version();
            if (abi != InspectAbiVersion)
                throw new TovaException("libtova-inspect has interface version " + abi + "; this binding needs " +
                                        InspectAbiVersion);
            checkedInspectLibrary = true;
        }

        /// <summary>A text of libtova-inspect, which answers NULL for a live
        /// tracker only when memory runs out.</summary>
        internal static string InspectText(IntPtr text)
        {
            if (text == IntPtr.Zero) throw new OutOfMemoryException("libtova-inspect ran out of memory");
            return Text(text);
        }

        /// <summary>The calling thread's last failure as an exception. Call it
        /// right after the failing call, on the same thread.</summary>
        internal static TovaException Failure()
        {
            byte[] message = Bytes(tova_last_error());
            return new TovaException(Encoding.UTF8.GetString(message), message);
        }

        static readonly UTF8Encoding strict = new UTF8Encoding(false, true);

        /// <summary>A configuration text as the library reads it, refused
        /// (ArgumentException) when the library would read another text: a NUL
        /// would end it early, and a lone UTF-16 surrogate has no UTF-8 form
        /// (an encoder would send U+FFFD while the binding kept the
        /// surrogate).</summary>
        internal static byte[] ConfigurationText(string json)
        {
            int nul = json.IndexOf('\0');
            if (nul >= 0)
                throw new ArgumentException("A configuration text cannot contain NUL characters (one is at index " +
                                            nul + ")", "json");
            for (int i = 0; i < json.Length; ++i)
            {
                if (char.IsHighSurrogate(json[i]) && i + 1 < json.Length && char.IsLowSurrogate(json[i + 1])) ++i;
                else if (char.IsSurrogate(json[i]))
                    throw new ArgumentException("A configuration text cannot contain a lone UTF-16 surrogate (U+" +
                                                ((int)json[i]).ToString("X4") + " at index " + i +
                                                "): it has no UTF-8 form", "json");
            }
            var bytes = new byte[strict.GetByteCount(json) + 1];
            strict.GetBytes(json, 0, json.Length, bytes, 0);
            return bytes;
        }

        /// <summary>A text as the library reads it: UTF-8 and NUL-terminated.</summary>
        internal static byte[] Utf8(string text)
        {
            var bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        /// <summary>A NUL-terminated UTF-8 text of the library; "" for null.</summary>
        internal static string Text(IntPtr text)
        {
            if (text == IntPtr.Zero) return "";
            return Encoding.UTF8.GetString((byte*)text, Length(text));
        }

        /// <summary>The bytes of a NUL-terminated native text, without the NUL; none for null.</summary>
        static byte[] Bytes(IntPtr text)
        {
            if (text == IntPtr.Zero) return new byte[0];
            var bytes = new byte[Length(text)];
            Marshal.Copy(text, bytes, 0, bytes.Length);
            return bytes;
        }

        static int Length(IntPtr text)
        {
            byte* start = (byte*)text;
            int length = 0;
            while (start[length] != 0) ++length;
            return length;
        }
    }

    /// <summary>Argument checks made before a call reaches the library.</summary>
    static class Check
    {
        internal static void Defined(Landmark landmark, string name)
        {
            if ((uint)landmark > (uint)Landmark.Head)
                throw new ArgumentOutOfRangeException(name, landmark, "Body landmarks are 0 to 33");
        }

        internal static void Defined(HandLandmark landmark, string name)
        {
            if ((uint)landmark > (uint)HandLandmark.PinkyTip)
                throw new ArgumentOutOfRangeException(name, landmark, "Hand landmarks are 0 to 20");
        }

        internal static void Defined(Side side)
        {
            if ((uint)side > (uint)Side.Right)
                throw new ArgumentOutOfRangeException("side", side, "Sides are Left (0) and Right (1)");
        }

        internal static void Defined(Space space)
        {
            if ((uint)space > (uint)Space.WorldYUp)
                throw new ArgumentOutOfRangeException("space", space, "Spaces are 0 to 2");
        }

        internal static void Packet(byte[] bytes, int offset, int count)
        {
            if (bytes == null) throw new ArgumentNullException("packet");
            if (offset < 0 || offset > bytes.Length)
                throw new ArgumentOutOfRangeException("offset", offset, "Offset outside the array");
            if (count != FramePacket.Size)
                throw new ArgumentException("A packet is " + FramePacket.Size + " bytes, not " + count, "packet");
        }
    }
}
