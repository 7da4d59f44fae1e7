// A small JSON reader for the texts the library writes (the exported
// configuration): objects become dictionaries, arrays lists, numbers doubles.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Tova
{
    static class Json
    {
        /// <summary>The value of a complete JSON text; FormatException when it is not one.</summary>
        internal static object Parse(string text)
        {
            int at = 0;
            object value = Value(text, ref at);
            Space(text, ref at);
            if (at != text.Length) throw Error(at, "text after the value");
            return value;
        }

        static object Value(string s, ref int at)
        {
            Space(s, ref at);
            if (at >= s.Length) throw Error(at, "a value");
            switch (s[at])
            {
                case '{': return Object(s, ref at);
                case '[': return Array(s, ref at);
                case '"': return String(s, ref at);
                case 't': return Word(s, ref at, "true", true);
                case 'f': return Word(s, ref at, "false", false);
                case 'n': return Word(s, ref at, "null", null);
                default: return Number(s, ref at);
            }
        }

        static Dictionary<string, object> Object(string s, ref int at)
        {
            var result = new Dictionary<string, object>(StringComparer.Ordinal);
            ++at;
            Space(s, ref at);
            if (at < s.Length && s[at] == '}') { ++at; return result; }
            while (true)
            {
                Space(s, ref at);
                if (at >= s.Length || s[at] != '"') throw Error(at, "a key");
                string key = String(s, ref at);
                Space(s, ref at);
                Expect(s, ref at, ':');
                result[key] = Value(s, ref at);
                Space(s, ref at);
                if (at < s.Length && s[at] == ',') { ++at; continue; }
                Expect(s, ref at, '}');
                return result;
            }
        }

        static List<object> Array(string s, ref int at)
        {
            var result = new List<object>();
            ++at;
            Space(s, ref at);
            if (at < s.Length && s[at] == ']') { ++at; return result; }
            while (true)
            {
                result.Add(Value(s, ref at));
                Space(s, ref at);
                if (at < s.Length && s[at] == ',') { ++at; continue; }
                Expect(s, ref at, ']');
                return result;
            }
        }

        static string String(string s, ref int at)
        {
            var text = new StringBuilder();
            ++at;
            while (true)
            {
                if (at >= s.Length) throw Error(at, "the end of a string");
                char c = s[at++];
                if (c == '"') return text.ToString();
                if (c != '\\') { text.Append(c); continue; }
                if (at >= s.Length) throw Error(at, "an escape");
                char e = s[at++];
                switch (e)
                {
                    case '"': case '\\': case '/': text.Append(e); break;
                    case 'b': text.Append('\b'); break;
                    case 'f': text.Append('\f'); break;
                    case 'n': text.Append('\n'); break;
                    case 'r': text.Append('\r'); break;
                    case 't': text.Append('\t'); break;
                    case 'u':
                        if (at + 4 > s.Length) throw Error(at, "four hex digits");
                        text.Append((char)int.Parse(s.Substring(at, 4), NumberStyles.AllowHexSpecifier,
                                                    CultureInfo.InvariantCulture));
                        at += 4;
                        break;
                    default: throw Error(at - 1, "an escape");
                }
            }
        }

        static object Word(string s, ref int at, string word, object value)
        {
            if (string.CompareOrdinal(s, at, word, 0, word.Length) != 0) throw Error(at, word);
            at += word.Length;
            return value;
        }

        static double Number(string s, ref int at)
        {
            int start = at;
            while (at < s.Length && "+-0123456789.eE".IndexOf(s[at]) >= 0) ++at;
            double value;
            if (at == start || !double.TryParse(s.Substring(start, at - start), NumberStyles.Float,
                                                CultureInfo.InvariantCulture, out value))
                throw Error(start, "a value");
            return value;
        }

        static void Space(string s, ref int at)
        {
            while (at < s.Length && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
        }

        static void Expect(string s, ref int at, char c)
        {
            if (at >= s.Length || s[at] != c) throw Error(at, "'" + c + "'");
            ++at;
        }

        static FormatException Error(int at, string expected)
        {
            return new FormatException("JSON: expected " + expected + " at character " + at);
        }
    }
}
