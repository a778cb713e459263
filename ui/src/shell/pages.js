// The one list of the interface's pages. Each entry feeds the router, the
// sidebar, the Ctrl+digit shortcuts and the command palette; a page joins the
// frame by being listed here and nowhere else.
import { LayoutDashboard, Layers, LayoutGrid, Library, Settings, ShoppingCart, Star, Swords, TrendingUp } from "lucide-react";
import { dashboardReplies } from "../features/app/dashboard.js";
import { loadedOnUse } from "./loadedOnUse.js";
import { sendEarly } from "./startup.js";
import { ignoreFailure } from "../lib/ignoreFailure.js";

/**
 * @typedef {object} PageEntry
 * @property {string} route        the page's address
 * @property {string[]} [paths]    more router paths the same page serves ("/decks/:deckId")
 * @property {string} label        sidebar text; the palette offers "Go to {label}"
 * @property {import("react").ComponentType<{size?: number}>} icon  lucide icon
 * @property {number} [shortcut]   Ctrl+{shortcut} goes there (1 to 8); pages outside the sidebar have none
 * @property {string} [keywords]   more words the palette matches
 * @property {boolean} [sidebar]   false: reached from the palette only
 * @property {string} [paletteLabel] the palette's text instead of "Go to {label}"
 * @property {boolean} [search]    the page whose search box "/" focuses
 * @property {import("react").ComponentType<PageProps>} page  loaded on first use
 * @property {() => Promise<unknown>} preload  starts loading the page's files before its first use
 * @property {() => Promise<unknown>} [firstLoad] the commands the page sends when shown, sent at start-up
 *                                 when it is the start page (the page takes their replies through takeEarly)
 */

/**
 * What the frame hands every page: its one way back into the shell.
 * @typedef {{ reloadStatus: () => Promise<void> }} PageProps
 */


// Sidebar order (a page outside the sidebar sits where the palette lists it). Ctrl+1 to Ctrl+8 stand for "/", "/cards", "/decks",
// "/collection", "/wishlist", "/play", "/prices" and "/settings".
/** @type {PageEntry[]} */
export const PAGES = [
  {
    route: "/",
    label: "Dashboard",
    icon: LayoutDashboard,
    shortcut: 1,
    keywords: "home overview summary",
    firstLoad: dashboardReplies,
    ...loadedOnUse(() => import("../features/app/pages/DashboardPage.jsx")),
  },
  {
    route: "/cards",
    label: "Cards",
    icon: LayoutGrid,
    shortcut: 2,
    keywords: "search database",
    search: true,
    ...loadedOnUse(() => import("../features/catalog/pages/CardsPage.jsx")),
  },
  {
    route: "/decks",
    paths: ["/decks/:deckId"],
    label: "Decks",
    icon: Layers,
    shortcut: 3,
    keywords: "deckbuilder",
    // The list's files and, loaded beside them, the editor's: a deck opened from elsewhere (the
    // palette, the dashboard, a link) shows without suspending twice.
    ...loadedOnUse(() => import("../features/decks/pages/DecksPage.jsx").then(async (m) => (await m.editor.preload(), m))),
  },
  {
    route: "/collection",
    label: "Collection",
    icon: Library,
    shortcut: 4,
    keywords: "owned",
    ...loadedOnUse(() => import("../features/collection/pages/CollectionPage.jsx")),
  },
  {
    route: "/wishlist",
    label: "Wishlist",
    icon: Star,
    shortcut: 5,
    ...loadedOnUse(() => import("../features/collection/pages/WishlistPage.jsx")),
  },
  {
    route: "/play",
    label: "Play",
    icon: Swords,
    shortcut: 6,
    keywords: "games log win rate life counter",
    ...loadedOnUse(() => import("../features/decks/pages/PlayPage.jsx")),
  },
  {
    route: "/prices",
    label: "Prices",
    icon: TrendingUp,
    shortcut: 7,
    keywords: "portfolio movers value history",
    ...loadedOnUse(() => import("../features/collection/pages/PricesPage.jsx")),
  },
  {
    route: "/marketplace",
    label: "Marketplace",
    paletteLabel: "Go to Marketplace (preview)",
    icon: ShoppingCart,
    keywords: "cart store simulation preview",
    sidebar: false,
    ...loadedOnUse(() => import("../features/market/pages/MarketplacePage.jsx")),
  },
  {
    route: "/settings",
    label: "Settings",
    icon: Settings,
    shortcut: 8,
    keywords: "preferences backup restore cache currency relay",
    ...loadedOnUse(() => import("../features/app/pages/SettingsPage.jsx")),
  },
];

// The start route: the dashboard.
export const HOME_ROUTE = PAGES.some((p) => p.route === "/") ? "/" : PAGES[0].route;

// The page at `pathname`, if any.
export function pageAt(pathname) {
  return PAGES.find((p) => [p.route, ...(p.paths ?? [])].some((route) => matchesRoute(route, pathname))) ?? null;
}

function matchesRoute(route, pathname) {
  const want = route.split("/");
  const got = pathname.replace(/\/+$/, "").split("/");
  if (route === "/") return pathname === "/" || pathname === "";
  return want.length === got.length && want.every((part, i) => part.startsWith(":") || part === got[i]);
}

// Starts loading the files of the page at `pathname` (the start page while the first replies are on
// their way); a failure shows when the page itself loads.
export function preloadPageAt(pathname) {
  const preload = pageAt(pathname)?.preload();
  if (preload) ignoreFailure(preload, "the page loads again when it is opened");
}

// Sends the first commands of the page at `pathname`, for it to take when it shows; only inside the
// desktop shell, once the bridge is known.
export function sendPageLoadAt(pathname) {
  const load = pageAt(pathname)?.firstLoad;
  if (load) sendEarly(load);
}

// Every page's start-up commands (a first-run set-up makes their early answers stale).
export const pageLoadCalls = () => PAGES.flatMap((p) => (p.firstLoad ? [p.firstLoad] : []));

export const SIDEBAR_PAGES = PAGES.filter((p) => p.sidebar !== false);

// The page whose search box the "/" shortcut focuses.
export const SEARCH_PAGE = PAGES.find((p) => p.search) ?? null;

export function pageForShortcut(digit) {
  return PAGES.find((p) => p.shortcut === digit) ?? null;
}

// Palette entries of the pages.
export const PAGE_COMMANDS = PAGES.map((p) => ({
  label: p.paletteLabel ?? `Go to ${p.label}`,
  keywords: p.keywords,
  route: p.route,
}));
