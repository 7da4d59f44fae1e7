// The guide's example compiles against Tova.dll and prints what it says.
using System.IO;
using System.Text.RegularExpressions;

namespace Tova.Tests
{
    public static class Documentation
    {
        public static void GuideExampleRunsAsWritten()
        {
            Match block = Regex.Match(File.ReadAllText(Settings.Get("guide")), "```csharp\n(.*?)```", RegexOptions.Singleline);
            Assert.True(block.Success, "a C# example in the guide");
            Support.InTemporaryDirectory(directory =>
            {
                string assembly = typeof(Tracker).Assembly.Location;
                File.Copy(assembly, Path.Combine(directory, "Tova.dll"));
                File.Copy(assembly + ".config", Path.Combine(directory, "Tova.dll.config"));
                File.WriteAllText(Path.Combine(directory, "Example.cs"), block.Groups[1].Value);
                Support.Run(Settings.Get("mcs"), "-r:Tova.dll Example.cs", directory);
                string output = Support.Run(Settings.Get("mono"), "Example.exe", directory);
                Assert.Equal("1122 raise jump\nheld at 0.62, 0.35\ncalibrated\n", output.Replace("\r\n", "\n"), "output");
            });
        }
    }
}
