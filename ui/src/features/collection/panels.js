// The optional panels of the Collection page (insights, set completion,
// sealed products, the trade binder), in display order. Each entry gives the
// page one header toggle and, while open, one panel between the profit panel
// and the error banner:
//
//   {
//     id: "insights",                 // stable key, also the toggle's test id
//     show: "Insights",               // the toggle's text while closed
//     hide: "Hide insights",          // ... and while open
//     Panel: lazy(() => import(...)), // rendered while open
//   }
//
// A Panel receives { version, reload }: `version` grows after every reload of
// the page (any change to the collection), so a panel that shows collection
// figures loads again when it changes; `reload()` asks the page to reload
// after the panel changed something itself (marking cards for trade, say).
// The rooms that own the panels add their entries here.

/** @typedef {{ version: number, reload: () => void }} CollectionPanelProps */
/**
 * @typedef {object} CollectionPanel
 * @property {string} id
 * @property {string} show
 * @property {string} hide
 * @property {import("react").ComponentType<CollectionPanelProps>} Panel
 */

/** @type {CollectionPanel[]} */
export const COLLECTION_PANELS = [];
