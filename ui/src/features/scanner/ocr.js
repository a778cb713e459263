// @ts-check
// The text recognizer: one Tesseract worker for the whole interface, loaded
// from our own embedded files (never a CDN, never a blob address), English
// LSTM data, created on first use and kept until stopOcr().
import { createWorker } from "tesseract.js";
import { NAME_WHITELIST, normalizeSpace } from "./text.js";
import { blockLines } from "./blockLines.js";
import { ocrErrorText } from "./ocrError.js";
import { ignoreFailure } from "../../lib/ignoreFailure.js";

export const OCR_FILES = {
  workerPath: "/tesseract/worker.min.js",
  corePath: "/tesseract",
  langPath: "/tesseract",
};

const MODE = { line: "7", sparse: "11" };

/** @type {{ worker: any, mode: string } | null} */
let engine = null;
/** @type {Promise<{ worker: any, mode: string }> | null} */
let starting = null;
let generation = 0;

function reportStartFailure(err) {
  console.error("[tesseract]", err instanceof Error ? err.message : err);
}

// createWorker leaves its promise pending when the language data fails to
// load; the error handler sees every failure, so the start settles either way.
function spawn() {
  return new Promise((resolve, reject) => {
    let settled = false;
    const fail = (err) => {
      if (settled) return;
      settled = true;
      reject(new Error(`createWorker failed: ${ocrErrorText(err)}`));
    };
    createWorker("eng", 1, {
      ...OCR_FILES,
      gzip: true,
      cacheMethod: "none",
      workerBlobURL: false,
      errorHandler: fail,
      logger: () => {},
    }).then((worker) => {
      if (settled) return void worker.terminate();
      settled = true;
      resolve(worker);
    }, fail);
  });
}

async function start(mine) {
  const worker = await spawn();
  try {
    await worker.setParameters({ tessedit_pageseg_mode: MODE.line, tessedit_char_whitelist: NAME_WHITELIST });
  } catch (err) {
    await worker.terminate();
    throw new Error(`setParameters failed: ${ocrErrorText(err)}`);
  }
  if (mine !== generation) {
    await worker.terminate();
    throw new Error("createWorker failed: the recognizer was stopped while it started");
  }
  engine = { worker, mode: MODE.line };
  return engine;
}

function ensureEngine() {
  if (engine) return Promise.resolve(engine);
  if (!starting) {
    const mine = generation;
    starting = start(mine).finally(() => {
      starting = null;
    });
    starting.catch(reportStartFailure);
  }
  return starting;
}

/** Makes sure the recognizer exists; fails with its start-up error. */
export async function warmUpOcr() {
  await ensureEngine();
}

/** Drops the recognizer and ends its worker; the next use starts a new one. */
export async function stopOcr() {
  generation += 1;
  const pending = starting;
  if (pending) await ignoreFailure(pending, "the engine that failed to start is made anew");
  const current = engine;
  engine = null;
  if (current) await current.worker.terminate();
}

async function setMode(e, mode) {
  if (e.mode === mode) return;
  await e.worker.setParameters({ tessedit_pageseg_mode: mode });
  e.mode = mode;
}

async function recognize(mode, image, output) {
  const e = await ensureEngine();
  try {
    await setMode(e, mode);
    const { data } = await e.worker.recognize(image, {}, output);
    return data;
  } catch (err) {
    throw new Error(`recognize failed: ${ocrErrorText(err)}`);
  }
}

/**
 * One line of text.
 * @param {HTMLCanvasElement} canvas
 * @returns {Promise<{ text: string, confidence: number }>}
 */
export async function readLine(canvas) {
  const data = await recognize(MODE.line, canvas, { text: true });
  return { text: normalizeSpace(data.text), confidence: data.confidence ?? 0 };
}

/**
 * Every line of sparse text, in reading order.
 * @param {HTMLCanvasElement} canvas
 * @returns {Promise<{ text: string, confidence: number }[]>}
 */
export async function readBlock(canvas) {
  const data = await recognize(MODE.sparse, canvas, { text: true, blocks: true });
  return blockLines(data);
}
