// The guide's example compiles against Tova.dll and prints what it says.
using System.Diagnostics;
using System.IO;
using System.Text.RegularExpressions;

namespace Tova.Tests
{
    public static class Documentation
    {
        static string Run(string program, string arguments, string directory)
        {
            var start = new ProcessStartInfo(program, arguments)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                WorkingDirectory = directory,
            };
            using (Process process = Process.Start(start))
            {
                string output = process.StandardOutput.ReadToEnd();
                string errors = process.StandardError.ReadToEnd();
                process.WaitForExit();
                Assert.Equal(0, process.ExitCode, program + " " + arguments + ": " + output + errors);
                return output;
            }
        }

        public static void GuideExampleRunsAsWritten()
        {
            Match block = Regex.Match(File.ReadAllText(Settings.Get("guide")), "```csharp\n(.*?)```", RegexOptions.Singleline);
            Assert.True(block.Success, "a C# example in the guide");
            string directory = Path.Combine(Path.GetTempPath(), "tova-dotnet-" + System.Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(directory);
            try
            {
                string assembly = typeof(Tracker).Assembly.Location;
                File.Copy(assembly, Path.Combine(directory, "Tova.dll"));
                File.Copy(assembly + ".config", Path.Combine(directory, "Tova.dll.config"));
                File.WriteAllText(Path.Combine(directory, "Example.cs"), block.Groups[1].Value);
                Run(Settings.Get("mcs"), "-r:Tova.dll Example.cs", directory);
                string output = Run(Settings.Get("mono"), "Example.exe", directory);
                Assert.Equal("1122 raise jump\nheld at 0.62, 0.35\n", output.Replace("\r\n", "\n"), "output");
            }
            finally
            {
                Directory.Delete(directory, true);
            }
        }
    }
}
