// The panels beside the configuration: the inputs, lit while held, each a
// button that selects it; and two tabs, the selected input's matchers in
// `tova replay --explain`'s words with the log in `tova replay`'s lines,
// and Play.
import { $, guard, page, selectedInput, state } from "./state.js";

// The buttons are made again only when the inputs change, so that one keeps
// its focus while frames arrive.
function renderHolds() {
  const { session } = page;
  const holds = $("holds");
  if (holds.dataset.ids !== JSON.stringify(session.ids)) {
    holds.dataset.ids = JSON.stringify(session.ids);
    holds.replaceChildren(...session.ids.map((id, index) => {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = id;
      button.dataset.index = String(index);
      return button;
    }));
  }
  const selected = $("input").value;
  for (const button of holds.children) {
    const index = Number(button.dataset.index);
    button.title = session.config.inputs[index]?.name ?? "";
    button.classList.toggle("held", session.holds[index]);
    button.setAttribute("aria-pressed", String(button.dataset.index === selected));
  }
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

/** Shows the tab `tab` (an element of role tab) and its panel, and hides the others. */
export function showTab(tab) {
  for (const other of tab.parentElement.children) {
    const chosen = other === tab;
    other.setAttribute("aria-selected", String(chosen));
    other.tabIndex = chosen ? 0 : -1;
    $(other.getAttribute("aria-controls")).hidden = !chosen;
  }
}

export function initSide() {
  $("holds").addEventListener("click", guard((event) => {
    const button = event.target.closest("button");
    if (!button) return;
    $("input").value = button.dataset.index;
    $("input").dispatchEvent(new Event("change"));
  }));
  const tabs = [...document.querySelectorAll('[role="tab"]')];
  for (const tab of tabs) tab.addEventListener("click", guard(() => showTab(tab)));
  // Arrow keys move between the tabs, as in any tab list.
  tabs[0].parentElement.addEventListener("keydown", guard((event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!step) return;
    const next = tabs[(tabs.indexOf(document.activeElement) + step + tabs.length) % tabs.length];
    showTab(next);
    next.focus();
  }));
}
