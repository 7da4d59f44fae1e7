// tova.check(config): where a configuration is wrong, through the module's
// tova_inspect_check (the place-finding of `tova check`). Loading nothing
// into a tracker, it suits an editor that checks on every change.
import { configurationBytes, configurationRoom, readAnswer, withBuffers } from "./module.js";

export function checkFunction(module) {
  /**
   * {ok, message, path, hint} for a configuration (JSON text, its UTF-8
   * bytes or an object): `message` is the library's text exactly, `path`
   * the place of the fault ("inputs[0].steps[1].constraints[2].cell[2]", ""
   * when it concerns the whole document), `hint` what would do and what is
   * wrong in plain words beside that terse message ("1..27; 30 is above
   * 27", "did you mean right_wrist?", "missing required key \"priority\"",
   * "\"id\" must be a string, found a number"; "" when nothing helps), and
   * when known `line`, `column` (bytes) and `column_characters` (code
   * points), 1-based, of where the faulty value starts (the object for a
   * missing key, the key for an unknown one) or of a JSON syntax error.
   */
  return function check(config) {
    const bytes = configurationBytes(config);
    return withBuffers(module, [bytes], configurationRoom(bytes.length),
      (pointer) => readAnswer(module, module._tova_inspect_check(pointer)));
  };
}
