import { chromium } from "playwright-core";
import { tempDir, seedDataDir, startProgram, cleanupAll } from "./harness.mjs";
import { drawCardPicture, writeY4m } from "./cardPicture.mjs";
try {
  const data = tempDir("tm-scan-");
  seedDataDir(data);
  const server = await startProgram(data);
  // Draw the picture in a plain browser first.
  const plain = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
  const p0 = await plain.newPage();
  const pic = await drawCardPicture(p0, { name: "Counterspell" });
  await plain.close();
  writeY4m("/tmp/scan/card.y4m", pic);
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium", headless: true,
    args: ["--no-sandbox", "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", "--use-file-for-fake-video-capture=/tmp/scan/card.y4m"],
  });
  const ctx = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await ctx.newPage();
  page.on("console", (m) => console.log("console:", m.text().slice(0, 300)));
  page.on("pageerror", (e) => console.log("pageerror:", String(e)));
  ctx.on("request", (r) => { if (!r.url().startsWith(server.base)) console.log("OUTSIDE", r.url()); });
  await page.goto(`${server.base}/scan-preview?token=${server.token}`);
  try { await page.getByRole("button", { name: "Skip" }).click({ timeout: 5000 }); } catch {}
  for (let i = 0; i < 40; i++) {
    await page.waitForTimeout(1500);
    const st = await page.getByTestId("scan-status").textContent().catch(() => "?");
    console.log(i, st);
    if (/match/.test(st) && !/0 matches/.test(st)) break;
  }
  await page.getByRole("checkbox", { name: "Show what the scanner sees" }).check();
  await page.waitForTimeout(1500);
  await page.screenshot({ path: "/tmp/scan/scan.png" });
} finally {
  await cleanupAll();
}
