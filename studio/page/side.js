// The panels beside the configuration: the inputs, lit while held; the
// selected input's matchers in `tova replay --explain`'s words; and the log
// in `tova replay`'s lines.
import { $, page, selectedInput, state } from "./state.js";

function renderHolds() {
  const { session } = page;
  $("holds").replaceChildren(...session.ids.map((id, index) => {
    const item = document.createElement("li");
    item.textContent = id;
    item.classList.toggle("held", session.holds[index]);
    return item;
  }));
}

function renderExplain() {
  const { session } = page;
  const input = selectedInput();
  let text = "";
  if (!input) text = "";
  else if (session.calibratedAt === null) text = "No input is evaluated before calibration.";
  else if (session.status.untracked !== "") text = session.status.untracked;
  else text = session.tracker.explain(Number($("input").value)).join("\n");
  $("explain").textContent = text;
}

function renderLog() {
  const { session } = page;
  const lines = [...session.lines];
  if (state.mode === "replay" && state.packets.length > 0 && state.index === state.packets.length) {
    lines.push(session.summary());
  }
  const log = $("log");
  log.textContent = lines.join("\n");
  log.scrollTop = log.scrollHeight;
}

export function renderSide() {
  renderHolds();
  renderExplain();
  renderLog();
}
