// The configuration editor: CodeMirror 6 with JSON highlighting. Every
// change of the text is handed to `onChange`.
import { EditorState } from "@codemirror/state";
import { EditorView, drawSelection, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching, defaultHighlightStyle, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { json } from "@codemirror/lang-json";

const darkTheme = EditorView.theme({
  "&": { color: "#e4e6eb", backgroundColor: "#1e2128" },
  ".cm-content": { caretColor: "#ffffff", fontFamily: "ui-monospace, monospace" },
  ".cm-gutters": { backgroundColor: "#181a20", color: "#6e7681", border: "none" },
  ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "#2a2e37" },
}, { dark: true });

/** An editor in `parent` holding `text`; returns {view, text(), setText(text)}. */
export function createEditor(parent, text, onChange) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(), history(), drawSelection(), highlightActiveLine(), indentOnInput(), bracketMatching(),
        syntaxHighlighting(defaultHighlightStyle), json(), EditorView.lineWrapping, darkTheme,
        keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChange(update.state.doc.toString());
        }),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    setText: (value) => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } }),
  };
}
