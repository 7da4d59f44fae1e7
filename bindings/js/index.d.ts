// Type declarations of the tova package (both entries share them).
import type { BodyLandmarkName, HandLandmarkName } from "./dist/landmarks.js";
export { BODY_LANDMARKS, BodyLandmarkName, HAND_LANDMARK_NAMES, HandLandmarkName } from "./dist/landmarks.js";

export declare const ABI_VERSION: 1;
export declare const PACKET_SIZE: 2096;
/** Body landmark 33: the head, derived by the tracker. */
export declare const HEAD: 33;

export type SpaceName = "image" | "world" | "world_y_up";
export declare const SPACES: Readonly<Record<SpaceName, number>>;
export type SideName = "left" | "right";
export declare const SIDES: Readonly<Record<SideName, number>>;

/** A body landmark by name or index 0..33. */
export type BodyLandmark = BodyLandmarkName | number;
/** A hand landmark by name or index 0..20. */
export type HandLandmark = HandLandmarkName | number;
/** A coordinate space by name or number 0..2. */
export type Space = SpaceName | number;
/** A hand side by name or number (0 left, 1 right). */
export type Side = SideName | number;

/** A failure reported by the library; `message` is its text exactly. */
export declare class TovaError extends Error {
  name: "TovaError";
}

export interface Coordinate {
  x: number;
  y: number;
  z: number;
  /** 0 to 1; always 1 for hand landmarks. */
  visibility: number;
}

/**
 * A time in milliseconds from the library: a number while it is a safe
 * integer, an exact BigInt beyond Number.MAX_SAFE_INTEGER.
 */
export type Milliseconds = number | bigint;

/** A configuration: JSON text, its UTF-8 bytes (a Buffer, any Uint8Array, an ArrayBuffer) or an object. */
export type Configuration = string | Uint8Array | ArrayBuffer | object;

export interface TovaEvent {
  /** The input's position in the configuration's "inputs". */
  index: number;
  id: string;
  action: string;
  /** The timestampMs of the frame that fired it. */
  timestampMs: Milliseconds;
}

/** One detector landmark: normalised image x, y, relative z (0), visibility (1). */
export interface DetectorLandmark {
  x: number;
  y: number;
  z?: number;
  visibility?: number;
}
export type LandmarkInput = DetectorLandmark | [number, number, number?, number?];
export interface WorldLandmark {
  x: number;
  y: number;
  z: number;
}

export interface DetectorResult {
  timestampMs: number | bigint;
  sequence: number | bigint;
  /** Image width / height; 1 by default. */
  aspect?: number;
  /** Up to 33 body landmarks in detector order; null for absent ones. */
  pose?: ReadonlyArray<LandmarkInput | null | undefined> | null;
  poseWorld?: ReadonlyArray<WorldLandmark | null | undefined> | null;
  /** 21 landmarks, or null when the hand was not found. */
  leftHand?: ReadonlyArray<LandmarkInput> | null;
  rightHand?: ReadonlyArray<LandmarkInput> | null;
  leftHandWorld?: ReadonlyArray<WorldLandmark> | null;
  rightHandWorld?: ReadonlyArray<WorldLandmark> | null;
}

export type PacketSource = Packet | Uint8Array | ArrayBuffer | ArrayBufferView;

/** One mutable 2096-byte frame packet. */
export declare class Packet {
  static readonly SIZE: 2096;
  /** A copy of 2096 bytes, or an empty packet (aspect 1, nothing present). */
  constructor(bytes?: PacketSource);
  readonly bytes: Uint8Array;
  readonly view: DataView;
  timestampMs: number;
  readonly timestampBig: bigint;
  sequence: number;
  readonly sequenceBig: bigint;
  aspect: number;
  handCount: number;
  worldHands: number;
  setPose(landmark: BodyLandmark, value: LandmarkInput | null): this;
  setPoseWorld(landmark: BodyLandmark, value: WorldLandmark | null): this;
  pose(landmark: BodyLandmark): Coordinate & { worldX: number; worldY: number; worldZ: number; worldFlag: number };
  setHand(hand: 0 | 1, landmarks: ReadonlyArray<LandmarkInput>, world?: ReadonlyArray<WorldLandmark> | null): this;
  hand(hand: 0 | 1, landmark: number): { x: number; y: number; z: number; worldX: number; worldY: number; worldZ: number };
  static fromDetector(result: DetectorResult): Packet;
}

/** The packets of a recording: whole 2096-byte packets back to back. */
export declare function readRecording(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): Packet[];
/** A recording of the packets, as one buffer. */
export declare function recordingBytes(packets: Iterable<PacketSource>): Uint8Array;

/** Why calibration has not completed, or why the latest frame was not tracked. */
export type StatusReason =
  | "tracked" | "no_frame" | "repeated" | "aspect" | "shoulder_unusable" | "shoulders_close"
  | "shoulders_swapped" | "moving" | "collecting";

/**
 * The calibration status after the latest frame. Only the fields of its
 * reason are present; lengths are aspect-corrected image units.
 */
export interface CalibrationStatus {
  calibrated: boolean;
  reason: StatusReason;
  /** "shoulders swapped (is the image mirrored?)", "collecting a still stance: 462 of 1000 ms", ... */
  text: string;
  /** shoulder_unusable */
  shoulder?: "left" | "right";
  off_image?: boolean;
  visibility?: number | null;
  min_visibility?: number;
  /** aspect */
  aspect?: number;
  min_aspect?: number;
  max_aspect?: number;
  /** shoulders_close */
  width?: number;
  min_width?: number;
  /** moving: how far the shoulders moved (or their width changed, when resized) against the allowed distance */
  resized?: boolean;
  distance?: number;
  allowed?: number;
  /** collecting */
  collected_ms?: Milliseconds;
  needed_ms?: Milliseconds;
  frames?: number;
  frames_needed?: number;
  /** What the person can do about it: "stand still: 4 of 10 still frames", "left shoulder not visible", "no person in view", "the image looks mirrored", ... */
  advice: string;
  /** How far a still stance is collected, 0..1, counting what calibration still waits for; null unless collecting. */
  progress: number | null;
  /** After calibration, on a frame not tracked, what `tova replay --explain` says in place of the matchers: "frame not tracked: shoulders swapped (is the image mirrored?)"; "" otherwise. */
  untracked: string;
}

/** A body frame: the grid's placement in aspect-corrected image units (image x times the aspect, image y). */
export interface BodyFrame {
  valid: boolean;
  calibrated: boolean;
  centre: { x: number; y: number };
  axis: { x: number; y: number };
  unit: number;
}

/** The live frame (inputs in "body" space) and the calibrated one ("calibrated" space), and the latest frame's aspect. */
export interface BodyFrames {
  live: BodyFrame;
  calibrated: BodyFrame;
  aspect: number;
}

/** A normalised, un-mirrored image point (0..1 of the width and the height), or a grid position. */
export interface Point {
  x: number;
  y: number;
}

/** Which grid a grid query uses: the calibrated one (default), or with `calibrated: false` the live one. */
export interface GridOptions {
  calibrated?: boolean;
}

/** One zone of an input as the library evaluates it. */
export interface Zone {
  /** The constraint's id. */
  id: string;
  /** The step's index and id; null for a constraint of the whole input. */
  step: number | null;
  step_id: string | null;
  type: "required" | "forbidden" | "trigger" | "interaction";
  /** Whether this zone belongs to the mirrored matcher. */
  mirrored: boolean;
  /** The landmark tested (for a mirrored zone, the left-right partner of the one the configuration names). */
  landmark: string;
  /** The cell tested, [x, y, width, height] in grid units. */
  cell: [number, number, number, number];
  /** Which vertical edge belongs to the cell: "[)" the left one, "(]" the right one (the top edge always, the bottom never). */
  x_edges: "[)" | "(]";
  /** The grid the zone is tested in. */
  frame: "calibrated" | "live";
  /** The cell's corners as image points, clockwise from (x, y); null while that frame is not valid. */
  corners: [number, number][] | null;
}

/** One matcher of an input, as `tova replay --explain --json` shows it. */
export interface MatcherState {
  matcher: "normal" | "mirrored";
  state: "armed" | "running" | "waiting_for_release";
  step: number;
  steps: number;
  step_id: string;
  started_at_ms: Milliseconds | null;
  step_complete_since_ms: Milliseconds | null;
  reached: string[];
  triggers: string[];
  aborted: boolean;
  fingers_ok: boolean;
  cooling_down_until_ms: Milliseconds | null;
  holding: boolean;
  /** The landmarks the current step's constraints name, in grid units; null when not usable. */
  positions: { landmark: string; x: number | null; y: number | null }[];
  ended: "time_limit" | "forbidden_zone" | "landmark_lost" | "fingers" | "continuity" | "reset" | null;
  ended_by: string | null;
}

/**
 * A gesture tracker over one configuration; dispose() it when done. The
 * class is reached through a loaded module (`new tova.Tracker(config)`), so
 * only its type is exported.
 */
declare class Tracker {
  /** Throws TovaError with the library's message when the configuration is refused. */
  constructor(config: Configuration);
  readonly disposed: boolean;
  dispose(): void;
  load(config: Configuration): void;
  export(): string;
  update(packet: PacketSource): TovaEvent[];
  reset(options?: { recalibrate?: boolean }): void;
  active(index: number): boolean;
  coordinate(landmark: BodyLandmark, space?: Space): Coordinate | null;
  handCoordinate(side: Side, landmark: HandLandmark, space?: Space): Coordinate | null;
  /** The ids of the configuration's inputs, in order. */
  inputIds(): string[];
  status(): CalibrationStatus;
  bodyFrame(): BodyFrames;
  /** The image point of a grid position; null while that grid is not valid. */
  gridToImage(gx: number, gy: number, options?: GridOptions): Point | null;
  /** The grid position of an image point; null while that grid is not valid. */
  imageToGrid(x: number, y: number, options?: GridOptions): Point | null;
  zones(index: number): Zone[];
  matchers(index: number): MatcherState[];
  /** One line per matcher, as `tova replay --explain` words it. */
  explain(index: number): string[];
}

export type { Tracker };

/**
 * One fact of a play timeline, as `tova play --json` prints it: `t_ms` is
 * the frame time that caused it. Kinds: status, calibrated, event (id,
 * action), holding / released (id), down / up (key: the virtual-key code,
 * name), text (text), release (reason), control (control, hand, gesture,
 * note), refused (message), tracking_lost (reason), tracking_back, end
 * (frames, events).
 */
export interface PlayEntry {
  t_ms: Milliseconds;
  kind: "status" | "calibrated" | "event" | "holding" | "released" | "down" | "up" | "text" | "release"
    | "control" | "refused" | "tracking_lost" | "tracking_back" | "end";
  id?: string;
  action?: string;
  key?: number;
  name?: string;
  text?: string;
  reason?: string;
  control?: "restart" | "recalibrate" | "record_toggle";
  hand?: "left" | "right";
  gesture?: string;
  note?: string;
  message?: string;
  frames?: number;
  events?: number;
  [field: string]: unknown;
}

/** One entry of the virtual-key table every player reads. */
export interface VirtualKey {
  /** Windows virtual-key code, also the legacy KeyboardEvent.keyCode. */
  code: number;
  /** Name in the timeline: "space", "a", "left_shift", ... */
  name: string;
  /** KeyboardEvent.key on a US layout ("" when none). */
  key: string;
  /** KeyboardEvent.code ("" when none). */
  domCode: string;
}

export interface PlayerOptions {
  /** Where KeyboardEvents go: an element, the document or the window; null: none (timeline only). Default: the focused element. */
  target?: EventTarget | null;
  /** With a key down and no frame for this many ms of wall-clock time, every key goes up (default 500). */
  stallMs?: number;
  /** Called with every non-empty part of the timeline: each frame's, and the releases between frames. */
  onTimeline?: ((entries: PlayEntry[]) => void) | null;
  /** Release every key when the page is hidden or left (default true). */
  releaseOnHide?: boolean;
}

/**
 * Plays a tracker's frames as `tova play` does, with keys as KeyboardEvents
 * (`new tova.Player(tracker, options)`); dispose() it when done.
 */
declare class Player {
  constructor(tracker: Tracker, options?: PlayerOptions);
  readonly disposed: boolean;
  /** Virtual-key codes that are down. */
  readonly keysDown: number[];
  /** Hands a frame to the tracker and plays it; returns the frame's timeline. */
  update(packet: PacketSource): PlayEntry[];
  /** Every key up, with a "release" entry naming `reason`; [] when none was down. */
  releaseAll(reason?: string): PlayEntry[];
  /** The "end" entry: frames and events so far. */
  end(): PlayEntry;
  dispose(): void;
}

export type { Player };

export interface ReplayOptions {
  /** An input whose matchers are logged as `tova replay --explain` logs them (default: none). */
  explain?: number | null;
}

/** What one frame fed to a Replay gave. */
export interface ReplayStep {
  events: TovaEvent[];
  /** The lines `tova replay` prints for the frame, without line breaks. */
  lines: string[];
  /** The library refused the packet (its line says why). */
  refused: boolean;
}

/**
 * `tova replay`'s driver over a tracker (`new tova.Replay(tracker, options)`):
 * each frame fed gives the lines the tool prints for it; dispose() it when done.
 */
declare class Replay {
  constructor(tracker: Tracker, options?: ReplayOptions);
  readonly disposed: boolean;
  feed(packet: PacketSource): ReplayStep;
  /** The closing line(s): counts of frames, events, refused and ignored frames, and why calibration waited. */
  end(): string[];
  dispose(): void;
}

export type { Replay };

/** Where a configuration is wrong, as `tova check` finds it. */
export interface ConfigurationCheck {
  ok: boolean;
  /** The library's message exactly ("" when ok). */
  message: string;
  /** Keys and indices from the root ("inputs[0].steps[1].cell[2]"); "" when the whole document or not known. */
  path: string;
  /** The accepted values or a close spelling ("1..27", "did you mean right_wrist?"); often "". */
  hint: string;
  /** Where the faulty value starts, or the JSON parser stopped (1-based; absent when not known). */
  line?: number;
  column?: number;
}

/** An input proposed from a demonstration, appended to a configuration. */
export interface Proposal {
  /** The configuration with the proposed input last, canonical JSON text. */
  configuration: string;
  /** Times (ms) at which the proposal fires in the recording. */
  firings: Milliseconds[];
  /** Whether one of them is inside the span. */
  firesInSpan: boolean;
}

export interface Tova {
  Tracker: typeof Tracker;
  Player: typeof Player;
  Replay: typeof Replay;
  /** The virtual-key table, in code order. */
  keys: readonly VirtualKey[];
  /** The library's limits: the longest gap between frames (ms) for which a gesture goes on. */
  limits: { readonly continuityMs: number };
  /** Proposes an input from the movement between fromMs and toMs of a recording; throws TovaError when the span gives none. */
  propose(config: Configuration, packets: Iterable<PacketSource>,
    options: { fromMs: number | bigint; toMs: number | bigint; id?: string }): Proposal;
  /** Judges a configuration as the library would, without making a tracker. */
  check(config: Configuration): ConfigurationCheck;
  Packet: typeof Packet;
  TovaError: typeof TovaError;
  readRecording: typeof readRecording;
  recordingBytes: typeof recordingBytes;
  ABI_VERSION: 1;
  PACKET_SIZE: 2096;
  HEAD: 33;
  BODY_LANDMARKS: Readonly<Record<BodyLandmarkName, number>>;
  HAND_LANDMARK_NAMES: Readonly<Record<HandLandmarkName, number>>;
  SPACES: Readonly<Record<SpaceName, number>>;
  SIDES: Readonly<Record<SideName, number>>;
}

export interface LoadOptions {
  /** The bytes of tova.wasm, in place of the packaged file. */
  wasmBinary?: ArrayBuffer | Uint8Array;
  /** Browser entry: the URL of a module file by name ("tova.wasm"). */
  locateFile?: (name: string, prefix: string) => string;
}

/** Instantiates the WebAssembly module; fails when its interface differs from the package's. */
export declare function loadTova(options?: LoadOptions): Promise<Tova>;

// ----- node only: live packets from a running tova studio -----

/** Why a live stream could not start. */
export declare class LiveError extends Error {
  readonly code: "no-studio" | "unsafe-session" | "denied" | "protocol";
}
/** The studio's session file for this environment: $XDG_RUNTIME_DIR/tova/studio.json or $HOME/.cache/tova/studio.json. */
export declare function sessionPath(env?: Record<string, string | undefined>): string;
/** The running studio's session; throws LiveError when there is none or it may be read by others. */
export declare function readSession(path?: string): { url: string; packets_port: number; token: string };
/**
 * The running studio's packets as they come (node only). With no port and
 * token, both come from the session file. Throws LiveError when it cannot start.
 */
export declare function livePackets(options?: { host?: "127.0.0.1" | "localhost" | "::1"; port?: number; token?: string; session?: string }): AsyncGenerator<Packet, void, undefined>;
