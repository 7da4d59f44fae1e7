// A small test runner: every public static method of a test class is one
// test; `Tova.Tests.exe CLASS [name=value ...]` runs one class and closes with
// "N passed, N failed". Settings name the files a test needs.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;

namespace Tova.Tests
{
    sealed class Failure : Exception
    {
        public Failure(string message) : base(message) { }
    }

    static class Assert
    {
        public static void True(bool condition, string what)
        {
            if (!condition) throw new Failure(what);
        }

        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new Failure(what + ": expected <" + expected + ">, got <" + actual + ">");
        }

        public static void Sequence<T>(IEnumerable<T> expected, IEnumerable<T> actual, string what)
        {
            var want = expected.ToList();
            var got = actual.ToList();
            for (int i = 0; i < Math.Max(want.Count, got.Count); ++i)
            {
                if (i >= want.Count) throw new Failure(what + ": unexpected item " + i + " <" + got[i] + ">");
                if (i >= got.Count) throw new Failure(what + ": missing item " + i + " <" + want[i] + ">");
                if (!EqualityComparer<T>.Default.Equals(want[i], got[i]))
                    throw new Failure(what + ": item " + i + ": expected <" + want[i] + ">, got <" + got[i] + ">");
            }
        }

        public static T Throws<T>(Action call, string what) where T : Exception
        {
            try
            {
                call();
            }
            catch (T expected)
            {
                return expected;
            }
            catch (Exception other)
            {
                throw new Failure(what + ": expected " + typeof(T).Name + ", got " + other.GetType().Name + ": " + other.Message);
            }
            throw new Failure(what + ": expected " + typeof(T).Name + ", nothing was thrown");
        }
    }

    static class Settings
    {
        static readonly Dictionary<string, string> values = new Dictionary<string, string>();

        public static void Read(IEnumerable<string> arguments)
        {
            foreach (string argument in arguments)
            {
                int equals = argument.IndexOf('=');
                if (equals <= 0) throw new ArgumentException("expected name=value, got " + argument);
                values[argument.Substring(0, equals)] = argument.Substring(equals + 1);
            }
        }

        public static string Get(string name)
        {
            string value;
            if (!values.TryGetValue(name, out value)) throw new Failure("setting " + name + "=... was not given");
            return value;
        }
    }

    static class Harness
    {
        static int Main(string[] arguments)
        {
            if (arguments.Length == 0)
            {
                Console.Error.WriteLine("usage: Tova.Tests.exe CLASS [name=value ...]");
                return 2;
            }
            Type suite = typeof(Harness).Assembly.GetType("Tova.Tests." + arguments[0]);
            if (suite == null)
            {
                Console.Error.WriteLine("no test class " + arguments[0]);
                return 2;
            }
            Settings.Read(arguments.Skip(1));
            int passed = 0, failed = 0;
            foreach (MethodInfo test in suite.GetMethods(BindingFlags.Public | BindingFlags.Static)
                                             .OrderBy(method => method.MetadataToken))
            {
                try
                {
                    test.Invoke(null, null);
                    Console.WriteLine("ok    " + suite.Name + "." + test.Name);
                    ++passed;
                }
                catch (TargetInvocationException error)
                {
                    Exception cause = error.InnerException;
                    Console.WriteLine("FAIL  " + suite.Name + "." + test.Name + ": " +
                                      (cause is Failure ? cause.Message : cause.ToString()));
                    ++failed;
                }
            }
            Console.WriteLine(passed + " passed, " + failed + " failed");
            return failed == 0 && passed > 0 ? 0 : 1;
        }
    }
}
