// Files dropped anywhere on the page: a configuration (.json) goes into the
// editor under its own name, anything else is opened as a recording
// (.frames), as the page's Open buttons would.
import { guard } from "./state.js";
import { openConfigText } from "./config.js";
import { openRecording } from "./replay.js";

const carriesFiles = (event) => event.dataTransfer?.types.includes("Files");
const isConfiguration = (file) => /\.json$/i.test(file.name) || file.type === "application/json";

/** Opens `file` (a File) for what its name says it is. */
export async function openDropped(file) {
  if (isConfiguration(file)) openConfigText(await file.text(), file.name);
  else openRecording(new Uint8Array(await file.arrayBuffer()), file.name);
}

export function initDrop() {
  // dragenter and dragleave come for every element crossed; the count says
  // whether the pointer is still over the page.
  let over = 0;
  const show = (on) => document.body.classList.toggle("dropping", on);
  addEventListener("dragenter", (event) => {
    if (!carriesFiles(event)) return;
    over += 1;
    show(true);
  });
  addEventListener("dragleave", (event) => {
    if (!carriesFiles(event)) return;
    over = Math.max(over - 1, 0);
    show(over > 0);
  });
  // Caught on the way down, before the editor, which would insert a
  // dropped file's text where it fell.
  addEventListener("dragover", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = "copy";
  }, true);
  addEventListener("drop", guard(async (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    over = 0;
    show(false);
    // One configuration and one recording at most: the last of each kind wins.
    for (const file of event.dataTransfer.files) await openDropped(file);
  }), true);
}
