// @ts-check
// The clean-up of a strip before recognition, and its sharpness, on RGBA
// pixels (the caller draws the strip enlarged into a canvas first).

/** The enlargement of a strip of source height h: about 130 px tall, 3× to 10×. */
export const stripScale = (h) => Math.min(10, Math.max(3, 130 / Math.max(1, h)));

/**
 * Turns the enlarged strip (RGBA, in place) into stretched grey with dark
 * text on light: contrast stretch, a 1.4 boost around mid-grey, inversion of
 * dark strips, and a sharpening pass for sources under 16 px tall.
 * @param {Uint8ClampedArray | number[]} rgba
 * @param {number} width
 * @param {number} height
 * @param {number} sourceHeight
 * @returns {number} the strip's contrast (max − min grey level)
 */
export function cleanStrip(rgba, width, height, sourceHeight) {
  const n = width * height;
  const grey = new Float32Array(n);
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < n; i++) {
    const v = 0.3 * rgba[i * 4] + 0.59 * rgba[i * 4 + 1] + 0.11 * rgba[i * 4 + 2];
    grey[i] = v;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  if (n === 0) return 0;
  const contrast = max - min;
  const range = Math.max(1, contrast);
  let sum = 0;
  for (let i = 0; i < n; i++) {
    const stretched = ((grey[i] - min) / range) * 255;
    const v = Math.min(255, Math.max(0, (stretched - 128) * 1.4 + 128));
    grey[i] = v;
    sum += v;
  }
  if (sum / n < 115) for (let i = 0; i < n; i++) grey[i] = 255 - grey[i];
  let out = grey;
  if (sourceHeight < 16) {
    out = grey.slice();
    for (let y = 1; y < height - 1; y++) {
      for (let x = 1; x < width - 1; x++) {
        const i = y * width + x;
        const v = 5 * grey[i] - grey[i - 1] - grey[i + 1] - grey[i - width] - grey[i + width];
        out[i] = Math.min(255, Math.max(0, v));
      }
    }
  }
  for (let i = 0; i < n; i++) {
    const v = Math.round(out[i]);
    rgba[i * 4] = v;
    rgba[i * 4 + 1] = v;
    rgba[i * 4 + 2] = v;
    rgba[i * 4 + 3] = 255;
  }
  return contrast;
}

/** Mean |red(x) − red(x − 1)| over every third row; 0 without samples. */
export function sharpness(rgba, width, height) {
  let total = 0;
  let count = 0;
  for (let y = 0; y < height; y += 3) {
    for (let x = 1; x < width; x++) {
      const i = (y * width + x) * 4;
      total += Math.abs(rgba[i] - rgba[i - 4]);
      count++;
    }
  }
  return count ? total / count : 0;
}
