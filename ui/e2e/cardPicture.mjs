// A card picture drawn for the scanner tests: a card with a large, clear name
// in its name band on a dark table, as RGBA pixels, a PNG and a Y4M video
// frame (Chromium's fake camera plays Y4M files), and the card alone as a PNG
// (a catalogue picture of it).
import { writeFileSync } from "node:fs";

/** Draws the picture in `page` (any page of the browser) and returns its pixels and PNG bytes (`png` the
 * frame, `cardPng` the card alone). `art`: "lines" (fine detail) or "scene" (broad shapes). */
export async function drawCardPicture(page, { name, width = 640, height = 480, art = "lines" }) {
  const result = await page.evaluate(
    ({ name, width, height, art }) => {
      const c = document.createElement("canvas");
      c.width = width;
      c.height = height;
      const g = c.getContext("2d");
      g.fillStyle = "#9a8a72"; // a light wooden table
      g.fillRect(0, 0, width, height);
      // The card fills the guide: 82% of the height, 5:7, centred.
      const ch = Math.round(height * 0.82);
      const cw = Math.round((ch * 5) / 7);
      const x = Math.round((width - cw) / 2);
      const y = Math.round((height - ch) / 2);
      g.fillStyle = "#111";
      g.fillRect(x, y, cw, ch);
      g.fillStyle = "#ece6d6";
      g.fillRect(x + cw * 0.035, y + ch * 0.03, cw * 0.93, ch * 0.94);
      g.fillStyle = "#222";
      g.fillRect(x + cw * 0.05, y + ch * 0.555, cw * 0.9, ch * 0.04); // the type line
      // Art and rules text: fine lines all over the card, as on a printed one; or a scene of broad shapes.
      const ax = x + cw * 0.07;
      const ay = y + ch * 0.12;
      const aw = cw * 0.86;
      const ah = ch * 0.42;
      if (art === "scene") {
        // Tiles about a ninth of the card wide: busy enough to find the card by, broad enough to survive shrinking.
        const tile = cw / 9;
        for (let ty = 0; ty * tile < ah; ty++)
          for (let tx = 0; tx * tile < aw; tx++) {
            g.fillStyle = (tx + ty) % 2 ? "#2d5d86" : "#9cc3e0";
            g.fillRect(ax + tx * tile, ay + ty * tile, Math.min(tile, aw - tx * tile), Math.min(tile, ah - ty * tile));
          }
        g.fillStyle = "#f2c14e";
        g.beginPath();
        g.arc(ax + aw * 0.75, ay + ah * 0.3, ah * 0.2, 0, 2 * Math.PI);
        g.fill();
      } else {
        g.fillStyle = "#3f6a8a";
        g.fillRect(ax, ay, aw, ah);
        g.strokeStyle = "#a9c6d8";
        g.lineWidth = 2;
        for (let i = 0; i < 40; i++) {
          g.beginPath();
          g.moveTo(ax + ((i * 37) % aw), ay);
          g.lineTo(ax + ((i * 53) % aw), y + ch * 0.54);
          g.stroke();
        }
      }
      g.fillStyle = "#d8cfb8";
      g.fillRect(x + cw * 0.07, y + ch * 0.6, cw * 0.86, ch * 0.32);
      g.fillStyle = "#333";
      g.font = `${Math.round(ch * 0.028)}px serif`;
      for (let i = 0; i < 6; i++) g.fillText("Counter target spell. Draw a card.", x + cw * 0.1, y + ch * (0.65 + i * 0.045), cw * 0.8);
      // The name, black on the light frame, in the band (x 5%..81%, y 5%..10.5%).
      g.fillStyle = "#000";
      g.textBaseline = "middle";
      g.font = `bold ${Math.round(ch * 0.045)}px sans-serif`;
      g.fillText(name, x + cw * 0.07, y + ch * 0.078, cw * 0.72);
      const data = g.getImageData(0, 0, width, height).data;
      const card = document.createElement("canvas");
      card.width = cw;
      card.height = ch;
      card.getContext("2d").drawImage(c, x, y, cw, ch, 0, 0, cw, ch);
      const base64 = (canvas) => canvas.toDataURL("image/png").split(",")[1];
      return { rgba: Array.from(data), png: base64(c), cardPng: base64(card) };
    },
    { name, width, height, art },
  );
  return {
    width,
    height,
    rgba: Uint8Array.from(result.rgba),
    png: Buffer.from(result.png, "base64"),
    cardPng: Buffer.from(result.cardPng, "base64"),
  };
}

/** Writes a one-frame 4:2:0 Y4M file of the picture. */
export function writeY4m(path, { width, height, rgba }) {
  const y = Buffer.alloc(width * height);
  const cw = width / 2;
  const chh = height / 2;
  const u = Buffer.alloc(cw * chh);
  const v = Buffer.alloc(cw * chh);
  const px = (i) => [rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]];
  for (let j = 0; j < height; j++)
    for (let i = 0; i < width; i++) {
      const [r, g, b] = px(j * width + i);
      y[j * width + i] = Math.round(0.257 * r + 0.504 * g + 0.098 * b + 16);
    }
  for (let j = 0; j < chh; j++)
    for (let i = 0; i < cw; i++) {
      let r = 0, g = 0, b = 0;
      for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
        const [pr, pg, pb] = px((j * 2 + dy) * width + i * 2 + dx);
        r += pr / 4;
        g += pg / 4;
        b += pb / 4;
      }
      u[j * cw + i] = Math.round(-0.148 * r - 0.291 * g + 0.439 * b + 128);
      v[j * cw + i] = Math.round(0.439 * r - 0.368 * g - 0.071 * b + 128);
    }
  const header = Buffer.from(`YUV4MPEG2 W${width} H${height} F30:1 Ip A1:1 C420jpeg\nFRAME\n`);
  writeFileSync(path, Buffer.concat([header, y, u, v]));
}
