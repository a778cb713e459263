// @ts-check
import { useCallback, useEffect, useRef, useState } from "react";
import { ImageIcon } from "lucide-react";
import { useCommand } from "../../bridge/useCommand.js";
import { scanMatch } from "../catalog/commands.js";
import CardImage from "../catalog/components/CardImage.jsx";
import { errorToast, showToast } from "../../overlays/host.js";
import { count, counted, money } from "../../lib/format.js";
import { readStoredGame } from "../../lib/games.js";
import { openCamera, stopStream, videoInputs } from "../../lib/camera.js";
import CameraSelect from "../../components/CameraSelect.jsx";
import { useCardScanner } from "./useCardScanner.js";
import { recognizePhoto } from "./frame.js";
import { stopOcr, warmUpOcr } from "./ocr.js";
import { MIN_CONTRAST, MIN_SHARPNESS } from "./text.js";
import { NO_CAMERA, cameraFailure, statusLine } from "./status.js";
import { previewAttributes } from "../catalog/components/pictureAddress.js";

const CONDITIONS = ["NM", "LP", "MP", "HP", "DMG"];
const LIVE_LIMIT = 6;
const SEARCH_LIMIT = 8;
// No camera chosen: the rear one where there is one (a phone's, a tablet's), at 720p if it can.
const DEFAULT_CAMERA = { facingMode: "environment", width: { ideal: 1280 }, height: { ideal: 720 } };

function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error("couldn't read the file"));
    reader.readAsDataURL(file);
  });
}

function decode(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("couldn't decode the image — try a PNG or JPG (HEIC isn't supported)"));
    img.src = src;
  });
}

/**
 * The collection's camera scanner: live reading of the card held in the
 * guide, a photo as an alternative, and a click on a match to add it.
 * Mounted only while its dialog is open: opening starts the camera and the
 * recognizer, closing stops both.
 * @param {{ addToCollection: (item: object) => Promise<unknown>, onAdded?: () => void }} props
 */
export default function ScanCards({ addToCollection, onAdded }) {
  const videoRef = useRef(null);
  const streamRef = useRef(null);
  const [video, setVideo] = useState(null);
  const [cameraOn, setCameraOn] = useState(false);
  const [cameraError, setCameraError] = useState(/** @type {{ missing: boolean, message: string } | null} */ (null));
  const [devices, setDevices] = useState([]);
  const [deviceId, setDeviceId] = useState("");
  const [engineLoading, setEngineLoading] = useState(true);
  const [statusError, setStatusError] = useState(null);
  const [last, setLast] = useState(null); // {text, matches, confidence}
  const [framesRead, setFramesRead] = useState(0);
  const [diag, setDiag] = useState(null);
  const [name, setName] = useState("");
  const [matches, setMatches] = useState([]);
  const [quantity, setQuantity] = useState(1);
  const [condition, setCondition] = useState("NM");
  const [foil, setFoil] = useState(false);
  const [withCrop, setWithCrop] = useState(false);
  const [log, setLog] = useState([]);
  const photoRef = useRef(null);
  const game = readStoredGame();

  const stopCamera = () => {
    stopStream(streamRef.current);
    streamRef.current = null;
  };

  const startCamera = useCallback(async (chosen) => {
    stopCamera();
    setCameraOn(false);
    setCameraError(null);
    try {
      const stream = await openCamera([chosen ? { deviceId: { exact: chosen } } : DEFAULT_CAMERA]);
      streamRef.current = stream;
      const el = videoRef.current;
      if (el) {
        el.srcObject = stream;
        await el.play();
      }
      setCameraOn(true);
      const inputs = await videoInputs();
      setDevices(inputs);
      if (!chosen && inputs[0]) setDeviceId(inputs[0].deviceId);
    } catch (err) {
      setCameraError(cameraFailure(err));
    }
  }, []);

  const chooseCamera = (id) => {
    setDeviceId(id);
    startCamera(id);
  };

  useEffect(() => {
    setVideo(videoRef.current);
    startCamera(null);
    let live = true;
    warmUpOcr()
      .catch((err) => live && setStatusError(`engine failed to load: ${err instanceof Error ? err.message : err}`))
      .finally(() => live && setEngineLoading(false));
    return () => {
      live = false;
      stopCamera();
      stopOcr();
    };
  }, [startCamera]);

  useCardScanner(video, {
    active: cameraOn && !engineLoading,
    match: (text, limit) => scanMatch(text, limit),
    game,
    limit: LIVE_LIMIT,
    withCrop,
    onResult: (r) => {
      setDiag(r.diag);
      setLast({ text: r.text, matches: r.matches.length, confidence: r.confidence });
      setFramesRead((n) => n + 1);
      // A frame skipped before the recognizer says nothing of the engine: an engine that failed to
      // load (or to read the last frame) keeps its error until a frame reaches it.
      if (!r.diag?.skipped) setStatusError(null);
      if (r.text) setName(r.text);
      if (r.matches.length) setMatches(r.matches);
    },
    onError: (text) => setStatusError(text),
  });

  // A typed or photographed name: only the newest search fills the list; a failure is an error toast.
  const lookUp = useCommand(scanMatch, { latestOnly: true });
  const collect = useCommand(addToCollection);
  const search = async (text) => {
    const t = text.trim();
    if (!t) {
      lookUp.drop();
      setMatches([]);
      return;
    }
    const outcome = await lookUp.run(t, SEARCH_LIMIT);
    if (!outcome.ok) return;
    setMatches(outcome.value);
    setLast({ text: t, matches: outcome.value.length, confidence: null });
  };

  const fromPhoto = async (e) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    try {
      const img = await decode(await readAsDataUrl(file));
      const read = await recognizePhoto(img, img.naturalWidth, img.naturalHeight, game);
      setName(read.text);
      setLast({ text: read.text, matches: 0, confidence: read.confidence });
      if (!read.text) {
        errorToast("Couldn't read a name from that photo — crop it to just the card, or make sure the name is sharp and unobstructed.");
        return;
      }
      await search(read.text);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      errorToast(`Couldn't read image: ${message}`);
      setStatusError(`photo: ${message}`);
    }
  };

  const add = async (card) => {
    const item = {
      scryfall_id: card.scryfall_id,
      quantity,
      condition,
      foil,
      purchase_price: (foil ? card.usd_foil : card.usd) ?? null,
    };
    const outcome = await collect.run(item);
    if (!outcome.ok) return;
    setLog((l) => [{ card, quantity, condition, foil, time: Date.now() }, ...l]);
    showToast(`Added ${card.name}${quantity > 1 ? ` ×${quantity}` : ""}`);
    onAdded?.();
  };

  const total = log.reduce((n, e) => n + e.quantity, 0);
  const status = statusLine({ error: statusError, engineLoading, framesRead, last });

  return (
    <div className="grid gap-5 lg:grid-cols-[minmax(0,1.1fr)_minmax(0,1fr)]" data-testid="scanner">
      <div>
        <div className="relative aspect-video overflow-hidden rounded-lg bg-black">
          <video ref={videoRef} className="h-full w-full object-contain" muted playsInline />
          {cameraError?.missing ? (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-panel p-6 text-center">
              <div className="text-sm text-muted" role="alert">{NO_CAMERA}</div>
              <button className="btn-ghost" onClick={() => startCamera(deviceId || undefined)}>↺ Retry camera</button>
            </div>
          ) : cameraError ? (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-panel p-6 text-center" role="alert">
              <div className="font-display text-lg">Camera unavailable</div>
              <div className="text-sm text-muted">{cameraError.message}</div>
              <button className="btn-ghost" onClick={() => startCamera(deviceId || undefined)}>↺ Retry camera</button>
              <div className="text-xs text-faint">You can still scan from a photo below.</div>
            </div>
          ) : (
            <>
              <Guide />
              <div className="absolute left-2 top-2 flex items-center gap-1.5 rounded-md bg-black/60 px-2 py-1 text-xs">
                {engineLoading ? (
                  <><span className="h-2 w-2 rounded-full bg-yellow-400" /> Loading OCR…</>
                ) : (
                  <><span className="h-2 w-2 animate-pulse rounded-full bg-green-400" /> Live — scanning</>
                )}
              </div>
            </>
          )}
        </div>
        <div className="mt-2 flex flex-wrap items-center gap-2">
          <CameraSelect className="input w-auto" devices={devices} value={deviceId} onChange={chooseCamera} />
          <button className="btn-ghost inline-flex items-center gap-1.5" onClick={() => photoRef.current?.click()}>
            <ImageIcon size={15} /> From photo
          </button>
          <input ref={photoRef} type="file" accept="image/*" className="hidden" data-testid="scan-photo" onChange={fromPhoto} />
        </div>
        <p className="mt-2 text-xs text-faint">
          Hold a card up with its name inside the highlighted band — matches appear on the right as it recognizes it. Good, even lighting helps.
        </p>
      </div>

      <div className="flex min-w-0 flex-col gap-3">
        <form
          className="flex gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            search(name);
          }}
        >
          <input className="input" aria-label="Card name" placeholder="Card name (type to search if it misreads)" value={name} onChange={(e) => setName(e.target.value)} />
          <button className="btn-ghost" type="submit">Search</button>
        </form>
        <div className="text-xs text-muted" data-testid="scan-status">{status}</div>
        <label className="flex items-center gap-2 text-xs text-muted">
          <input type="checkbox" checked={withCrop} onChange={(e) => setWithCrop(e.target.checked)} /> Show what the scanner sees
        </label>
        {withCrop && <Diagnostics diag={diag} />}
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span className="text-muted">Add as</span>
          <input
            className="input w-16"
            type="number"
            min={1}
            aria-label="Quantity"
            value={quantity}
            onChange={(e) => setQuantity(Math.max(1, Number(e.target.value) || 1))}
          />
          <select className="input w-auto" aria-label="Condition" value={condition} onChange={(e) => setCondition(e.target.value)}>
            {CONDITIONS.map((c) => <option key={c}>{c}</option>)}
          </select>
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={foil} onChange={(e) => setFoil(e.target.checked)} /> Foil
          </label>
        </div>
        {matches.length ? (
          <div className="grid grid-cols-3 gap-2 xl:grid-cols-4" data-testid="scan-matches">
            {matches.map((card) => (
              <button
                key={card.scryfall_id}
                className="card-lift rounded-lg border border-line p-1.5 text-left hover:border-ember"
                title={`Add ${card.name}`}
                {...previewAttributes(card)}
                onClick={() => add(card)}
              >
                <CardImage card={card} size="small" preview={false} />
                <div className="mt-1 truncate text-xs font-medium">{card.name}</div>
                <div className="text-[11px] text-faint">
                  {String(card.set_code ?? "").toUpperCase()} · {money(foil ? card.usd_foil : card.usd)}
                </div>
              </button>
            ))}
          </div>
        ) : (
          <p className="rounded-lg border border-dashed border-line p-4 text-center text-sm text-muted">
            Point the camera at a card — recognized matches appear here. Click one to add it.
          </p>
        )}
        {log.length > 0 && (
          <div className="text-sm" data-testid="scan-log">
            <div className="font-medium">
              Scanned this session — {counted(log.length, "card")} ({count(total)} total)
            </div>
            <ul className="mt-1 space-y-0.5 text-xs text-muted">
              {log.map((e) => (
                <li key={e.time + e.card.scryfall_id}>
                  {e.quantity}× {e.card.name} <span className="text-faint">{e.condition}{e.foil ? " · foil" : ""}</span>
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>
    </div>
  );
}

// Where to hold the card: a 5:7 frame 82% of the view tall, with the name strip highlighted.
function Guide() {
  return (
    <div className="pointer-events-none absolute inset-0 flex items-center justify-center">
      <div className="relative aspect-[5/7] h-[82%] rounded-lg border-2 border-white/60">
        <div className="absolute rounded-sm border border-spark bg-spark/20" style={{ left: "6%", top: "4.5%", width: "70%", height: "11%" }} />
      </div>
    </div>
  );
}

function Diagnostics({ diag }) {
  return (
    <div className="flex gap-3 rounded-lg border border-line bg-raised/50 p-2 text-xs" data-testid="scan-diag">
      <div className="w-40 shrink-0">
        {diag?.crop ? <img src={diag.crop} alt="The strip of the card being read" className="w-full rounded" /> : <span className="text-faint">waiting…</span>}
      </div>
      <div className="space-y-0.5">
        <div>contrast {diag?.contrast ?? 0} (min {MIN_CONTRAST}) · sharpness {diag?.sharpness ?? 0} (min {MIN_SHARPNESS})</div>
        <div>{diag?.skipped ? <span className="text-amber-400">skipped: {diag.skipped}</span> : "reached the recognizer"}</div>
        <div>{diag?.detected ? <span className="text-green-400">card located in frame</span> : <span className="text-amber-400">no card found — using the guide</span>}</div>
        <div className="text-faint">The strip should show the card's name. If it shows art, the border or the table, the card isn't filling the guide.</div>
      </div>
    </div>
  );
}
