// Sidebar entries and shortcut order. A page joins the frame by being listed
// in PAGES; entries of pages not in this build stay out of the sidebar, the
// shortcuts and the palette.
export const NAV = [
  { label: "Dashboard", route: "/", icon: "LayoutDashboard" },
  { label: "Cards", route: "/cards", icon: "LayoutGrid" },
  { label: "Decks", route: "/decks", icon: "Layers" },
  { label: "Collection", route: "/collection", icon: "Library" },
  { label: "Wishlist", route: "/wishlist", icon: "Star" },
  { label: "Play", route: "/play", icon: "Swords" },
  { label: "Prices", route: "/prices", icon: "TrendingUp" },
  { label: "Settings", route: "/settings", icon: "Settings" },
];

export const SHORTCUT_ROUTES = ["/", "/cards", "/decks", "/collection", "/wishlist", "/play", "/prices", "/settings"];

export const PAGES = new Set(["/cards", "/settings"]);

// Until the dashboard exists the start route shows the Cards page.
export const HOME_ROUTE = PAGES.has("/") ? "/" : "/cards";

export function routeExists(route) {
  return PAGES.has(route);
}
