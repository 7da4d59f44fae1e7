// The few UnityEngine types the sample component uses, just enough to compile
// and drive it outside the engine. Not the engine's behaviour beyond that.
using System;
using System.Collections.Generic;

namespace UnityEngine
{
    public class Object { }
    public class Component : Object { }
    public class Behaviour : Component { }
    public class MonoBehaviour : Behaviour { }

    public class TextAsset : Object
    {
        public TextAsset(string text) { this.text = text; }
        public string text { get; private set; }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute { }

    public static class Debug
    {
        public static readonly List<string> Warnings = new List<string>();
        public static void LogWarning(object message) { Warnings.Add(message.ToString()); }
    }
}

namespace UnityEngine.Events
{
    public class UnityEvent<T0>
    {
        readonly List<Action<T0>> listeners = new List<Action<T0>>();
        public void AddListener(Action<T0> call) { listeners.Add(call); }
        public void Invoke(T0 argument) { foreach (Action<T0> call in listeners) call(argument); }
    }
}
