// What libtova-inspect tells beside the tracker's events: the calibration
// status and the verdict on a configuration text.
using System;

namespace Tova
{
    /// <summary>Why calibration has (not) completed after the latest frame.</summary>
    public readonly struct CalibrationStatus
    {
        /// <summary>The reason's key: "no_frame", "tracked", "repeated",
        /// "aspect", "shoulder_unusable", "shoulders_close",
        /// "shoulders_swapped", "moving" or "collecting".</summary>
        public readonly string Reason;
        /// <summary>The reason with its numbers as `tova replay` words it:
        /// "shoulders swapped (is the image mirrored?)", "calibrated", ...</summary>
        public readonly string Text;
        /// <summary>What the person in front of the camera can do: "stand
        /// still: 4 of 10 still frames", "the image looks mirrored", ...; the
        /// text when nothing is asked of anyone.</summary>
        public readonly string Advice;
        /// <summary>Whether calibration has completed.</summary>
        public readonly bool Calibrated;

        public CalibrationStatus(string reason, string text, string advice, bool calibrated)
        {
            Reason = reason;
            Text = text;
            Advice = advice;
            Calibrated = calibrated;
        }

        public override string ToString() { return Reason + ": " + Text; }
    }

    /// <summary>The library's verdict on a configuration text.</summary>
    public readonly struct ConfigurationCheck
    {
        /// <summary>Whether a tracker would accept the text.</summary>
        public readonly bool Ok;
        /// <summary>"" when Ok; else one line: "path: message (hint)", the
        /// place of the fault ("inputs[0].steps[1].cell[2]"), the library's
        /// message exactly and what would do ("did you mean left_wrist?"), or
        /// the message alone where no place or hint helps.</summary>
        public readonly string Text;
        /// <summary>Where the faulty value starts or a JSON syntax error lies,
        /// 1-based, the column in UTF-8 bytes; 0 when not known.</summary>
        public readonly int Line, Column;

        public ConfigurationCheck(bool ok, string text, int line, int column)
        {
            Ok = ok;
            Text = text;
            Line = line;
            Column = column;
        }

        public override string ToString() { return Ok ? "OK" : Text; }
    }

    /// <summary>Configuration texts judged without making a tracker.</summary>
    public static class Configuration
    {
        /// <summary>Judges a configuration's JSON text exactly as new
        /// Tracker(json) would, and says where it is wrong: what `tova check`
        /// prints for it. ArgumentException for a text the library would read
        /// otherwise (a NUL or a lone surrogate), as Tracker does.</summary>
        public static unsafe ConfigurationCheck Check(string json)
        {
            if (json == null) throw new ArgumentNullException("json");
            byte[] text = Native.ConfigurationText(json);
            Native.CheckInspectLibrary();
            int line = 0, column = 0;
            string verdict = Native.InspectText(Native.tova_inspect_check_text(text, &line, &column));
            return new ConfigurationCheck(verdict.Length == 0, verdict, line, column);
        }
    }
}
