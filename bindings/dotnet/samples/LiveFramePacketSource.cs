// A detector component for TovaBehaviour that hands out the live packets of
// a tova studio running on this machine (`make studio`, camera started in its
// page): the studio's detector does the work, the game only tracks.
//
// Add it beside TovaBehaviour and assign it as the detector. The port and
// token come from the studio's session file unless set here. Packets are
// read on a thread of their own; each engine frame takes the newest one not
// taken before, so a slow frame skips packets instead of falling behind.
using System.Threading;
using Tova;
using UnityEngine;

public class LiveFramePacketSource : FramePacketSource
{
    [SerializeField] int port = 0;          // 0: the session file's
    [SerializeField] string token = "";     // empty: the session file's

    readonly object gate = new object();
    LivePackets stream;
    Thread reader;
    FramePacket newest;
    bool fresh;

    /// <summary>Why the stream stopped, or null while it runs.</summary>
    public string Problem { get; private set; }

    void OnEnable()
    {
        Problem = null;
        stream = new LivePackets(port: port, token: string.IsNullOrEmpty(token) ? null : token);
        LivePackets current = stream;
        reader = new Thread(() => Read(current)) { IsBackground = true, Name = "tova live packets" };
        reader.Start();
    }

    void Read(LivePackets source)
    {
        try
        {
            foreach (FramePacket packet in source)
            {
                lock (gate)
                {
                    newest = packet;
                    fresh = true;
                }
            }
            Problem = "the studio stopped";
        }
        catch (LiveException error)
        {
            Problem = error.Message;
            Debug.LogWarning("LiveFramePacketSource: " + error.Message);
        }
    }

    void OnDisable()
    {
        if (stream != null) stream.Close();
        if (reader != null) reader.Join(1000);
        stream = null;
        reader = null;
    }

    public override bool TryTakePacket(out FramePacket packet)
    {
        lock (gate)
        {
            packet = newest;
            if (!fresh) return false;
            fresh = false;
            return true;
        }
    }
}
