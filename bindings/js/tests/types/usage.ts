// The package's declarations as a host uses them; tests/types.test.mjs
// compiles this file with tsc in strict mode. Each @ts-expect-error line
// must be refused, or tsc reports the directive as unused.
import { loadTova, Packet, type Milliseconds, type TovaEvent } from "tova";

const tova = await loadTova();
const tracker = new tova.Tracker(new Uint8Array([123, 125]));
tracker.load({ schema_version: 2, inputs: [] });
const packet = Packet.fromDetector({ timestampMs: 2n ** 60n, sequence: 1, pose: [{ x: 0.5, y: 0.5 }] });
const events: TovaEvent[] = tracker.update(packet);
for (const event of events) {
  const time: Milliseconds = event.timestampMs;
  // @ts-expect-error a time may be a BigInt beyond the safe range
  const rounded: number = event.timestampMs;
  console.log(time, rounded, event.index, event.id, event.action);
}
const status = tracker.status();
const collected: Milliseconds | undefined = status.collected_ms;
for (const matcher of tracker.matchers(0)) {
  const started: Milliseconds | null = matcher.started_at_ms;
  console.log(started, matcher.state, matcher.positions[0]?.landmark);
}
const check = tova.check(new TextEncoder().encode("{}"));
console.log(check.ok, check.line, collected, tracker.coordinate("left_wrist", "world")?.x);
const proposal = tova.propose("{}", [packet], { fromMs: 0, toMs: 10n, id: "shown" });
const firing: Milliseconds | undefined = proposal.firings[0];
console.log(firing, proposal.firesInSpan, tracker.bodyFrame().live.unit);
tracker.reset();
tracker.reset({ recalibrate: true });
// @ts-expect-error reset takes an options object
tracker.reset(true);
// @ts-expect-error an unknown landmark name
tracker.coordinate("left_wirst");
// @ts-expect-error a span's ends are required
tova.propose("{}", [packet], { fromMs: 0 });
tracker.dispose();
const player = new tova.Player(tracker, { target: null, stallMs: 300, onTimeline: (entries) => console.log(entries.length) });
for (const entry of player.update(packet)) if (entry.kind === "down") console.log(entry.key, entry.name);
console.log(player.releaseAll("paused").length, player.end().frames, player.keysDown, tova.keys[0].domCode,
  tova.limits.continuityMs);
// @ts-expect-error a target is an EventTarget
new tova.Player(tracker, { target: "window" });
player.dispose();
const advice: string = status.advice;
const progress: number | null = status.progress;
const untracked: string = status.untracked;
console.log(untracked, tracker.handCoordinate("left", "pinky_tip")?.x, tova.HAND_LANDMARK_NAMES.thumb_cmc);
// @ts-expect-error an unknown hand landmark name (the generated table's type)
tracker.handCoordinate("left", "pinky_tipp");
const point = tracker.gridToImage(4.5, 3.5, { calibrated: false });
const grid = point && tracker.imageToGrid(point.x, point.y);
for (const zone of tracker.zones(0)) console.log(zone.landmark, zone.cell[2], zone.corners?.[0][1], zone.mirrored);
const replay = new tova.Replay(tracker, { explain: 0 });
const fed = replay.feed(packet);
const lines: string[] = [...fed.lines, ...tracker.explain(0), ...replay.end(), ...tracker.inputIds()];
console.log(advice, progress, grid?.x, fed.events[0]?.index, fed.refused, lines.length);
// @ts-expect-error explain takes an input index
new tova.Replay(tracker, { explain: "raise_left" });
replay.dispose();
