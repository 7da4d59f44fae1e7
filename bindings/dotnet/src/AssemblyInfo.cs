// Assembly identity of Tova.dll.
using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Tova")]
[assembly: AssemblyDescription("Gesture recognition over body-pose and hand landmarks: binding to libtova-c")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: InternalsVisibleTo("Tova.Tests")]
