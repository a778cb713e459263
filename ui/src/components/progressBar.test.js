import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ProgressBar } from "./ui.jsx";

// The bar's role and values as assistive technology reads them, and the width of its fill.
function bar(props) {
  const html = renderToString(createElement(ProgressBar, { label: "Download", ...props }));
  const attribute = (name) => html.match(new RegExp(`${name}="([^"]*)"`))?.[1] ?? null;
  return { role: attribute("role"), label: attribute("aria-label"), now: attribute("aria-valuenow"), text: attribute("aria-valuetext"), width: attribute("style") };
}

describe("progress bar", () => {
  it.each([
    [{ percent: 25 }, { now: "25", text: null, width: "width:25%" }],
    [{ percent: 140 }, { now: "100", width: "width:100%" }],
    [{ percent: -3 }, { now: "0", width: "width:0%" }],
    // Work whose amount is not known announces no value, only its words, whatever the fill shows.
    [{ percent: 15, indeterminate: true }, { now: null, text: null, width: "width:15%" }],
    [{ percent: 100, indeterminate: true, valueText: "12,500 cards" }, { now: null, text: "12,500 cards" }],
  ])("%o", (props, expected) => {
    expect(bar(props)).toMatchObject({ role: "progressbar", label: "Download", ...expected });
  });
});
