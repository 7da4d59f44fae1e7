// Prints the events a configuration fires on the live camera of a running
// tova studio (`make studio`, camera started in the page).
//
//   node bindings/js/examples/live.mjs CONFIG.json
//
// The studio's address and token come from its session file. Each event is
// printed as it fires: the frame's time in ms, the input's id and its action.
import { readFileSync } from "node:fs";
import { LiveError, TovaError, livePackets, loadTova } from "../node.js";

if (process.argv.length !== 3) {
  console.error("usage: node live.mjs CONFIG.json");
  process.exit(2);
}
const tova = await loadTova();
const tracker = new tova.Tracker(readFileSync(process.argv[2], "utf8"));
try {
  for await (const packet of livePackets()) {
    let events;
    try {
      events = tracker.update(packet);
    } catch (error) {
      if (!(error instanceof TovaError)) throw error;
      console.error(`frame ${packet.sequence} refused: ${error.message}`);
      continue;
    }
    for (const { id, action } of events) console.log(`${String(packet.timestampMs).padStart(8)} ms  ${id}  ${action}`);
  }
} catch (error) {
  if (!(error instanceof LiveError)) throw error;
  console.error(`live: ${error.message}`);
  process.exitCode = 1;
} finally {
  tracker.dispose();
}
