// @ts-check
import { useEffect, useState } from "react";
import { NavLink } from "react-router-dom";
import { CloudOff, LogIn, PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useCommand } from "../bridge/useCommand.js";
import { setActiveGame } from "../features/core/commands.js";
import { applyActiveGame, applySupportedGames, accentVar } from "../lib/games.js";
import { count, counted } from "../lib/format.js";
import { readStored, writeStored } from "../lib/storage.js";
import { GameIcon, GameLogo, gameLogo } from "../components/GameArt.jsx";
import { SIDEBAR_PAGES } from "./pages.js";
import { readGames, readVersion, useEarlyValue } from "./startup.js";
import { NO_CLOUD_HINT, NO_CLOUD_TEXT, signOut, useAuth } from "../features/cloud/auth.jsx";
import AccountDialog from "../features/cloud/components/AccountDialog.jsx";
import { errorToast } from "../overlays/host.js";

export const gameTooltip = (g) =>
  g.card_count > 0 ? `${g.label} — ${counted(g.card_count, "card")} synced` : `${g.label} — not synced yet`;

// The line under the account footer. Signed out, nothing of the collection leaves this computer;
// signed in, the program syncs with the cloud account, so the line no longer says "Offline".
export const connectionLine = (signedIn, version) =>
  `Local-first · ${signedIn ? "Cloud sync" : "Offline"}${typeof version === "string" ? ` · v${version}` : ""}`;

export default function Sidebar({ status }) {
  const [collapsed, setCollapsed] = useState(() => readStored("tm_sidebar_collapsed") === "1");
  const [switching, setSwitching] = useState(false);
  // Asked at start-up (a failure leaves the list empty and the version off).
  const gameList = useEarlyValue(readGames, []);
  const version = useEarlyValue(readVersion, null);
  const { user } = useAuth();
  // The game did not change: say so (the error toast) instead of silently staying put.
  const switchGame = useCommand(setActiveGame);

  useEffect(() => applySupportedGames(gameList), [gameList]);
  const games = Array.isArray(gameList) ? gameList : [];

  const toggle = () => {
    const next = !collapsed;
    setCollapsed(next);
    writeStored("tm_sidebar_collapsed", next ? "1" : "0");
  };

  const activeId = games.find((g) => g.active)?.id ?? status?.game;
  const choose = async (g) => {
    if (switching || g.id === activeId) return;
    setSwitching(true);
    if (!(await switchGame.run(g.id)).ok) {
      setSwitching(false);
      return;
    }
    applyActiveGame(g.id);
    window.location.reload();
  };

  return (
    <aside
      data-testid="sidebar"
      className="flex h-full shrink-0 flex-col border-r border-line bg-panel/70 transition-[width] duration-200"
      style={{ width: collapsed ? 64 : 240 }}
    >
      <div className="flex items-center justify-between gap-2 px-3 py-4">
        {!collapsed && (
          <div className="min-w-0">
            <div className="flex items-center gap-2 font-display text-lg tracking-[0.12em]">
              <span className="text-spark">✦</span>
              <span>
                TALLOW<span className="text-flame">MERE</span>
              </span>
            </div>
            <div className="text-[10px] uppercase tracking-[0.2em] text-faint">TCG Command Center</div>
          </div>
        )}
        <button
          className="rounded-md p-1.5 text-muted hover:bg-hover hover:text-ink"
          title={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          aria-label={collapsed ? "Expand sidebar" : "Collapse sidebar"}
          onClick={toggle}
        >
          {collapsed ? <PanelLeftOpen size={18} /> : <PanelLeftClose size={18} />}
        </button>
      </div>

      {games.length > 1 && (
        <div className="px-3 pb-3">
          {!collapsed && <div className="mb-1.5 text-[10px] font-semibold uppercase tracking-[0.18em] text-faint">Game</div>}
          <div className={collapsed ? "flex flex-col items-center gap-1.5" : "grid grid-cols-2 gap-1.5"}>
            {games.map((g) => {
              const active = g.id === activeId;
              const tip = gameTooltip(g);
              // The name begins with what the button shows ("Magic 24"), so saying what is seen finds it.
              const shownText = `${g.short} ${g.card_count > 0 ? count(g.card_count) : "—"}`;
              return (
                <button
                  key={g.id}
                  data-game-id={g.id}
                  title={tip}
                  aria-label={collapsed ? tip : `${shownText}: ${tip}`}
                  aria-pressed={active}
                  disabled={switching}
                  onClick={() => choose(g)}
                  className={`rounded-lg border text-left text-xs transition-colors ${
                    active ? "border-ember/60 bg-hover text-ink" : "border-line text-muted hover:bg-hover"
                  } ${collapsed ? "p-1" : "px-2 py-1.5"}`}
                  style={active ? { borderColor: accentVar(g.id) } : undefined}
                >
                  {collapsed ? (
                    gameLogo(g.id) ? <GameLogo game={g.id} size={32} /> : <GameIcon game={g.id} color={accentVar(g.id)} />
                  ) : (
                    <>
                      <div className="flex items-center gap-1.5 font-semibold">
                        <GameIcon game={g.id} size={13} color={accentVar(g.id) ?? "currentColor"} />
                        {g.short}
                      </div>
                      {/* A space between the two lines, so the text reads "Magic 24" as the name does. */}
                      {" "}
                      <div className={`text-[10px] ${active ? "text-muted" : "text-faint"}`}>{g.card_count > 0 ? count(g.card_count) : "—"}</div>
                    </>
                  )}
                </button>
              );
            })}
          </div>
        </div>
      )}

      <nav className="flex flex-1 flex-col gap-0.5 overflow-y-auto px-2">
        {SIDEBAR_PAGES.map((n) => {
          const Icon = n.icon;
          return (
            <NavLink
              key={n.route}
              to={n.route}
              end={n.route === "/"}
              title={collapsed ? n.label : undefined}
              className={({ isActive }) => `nav-link ${isActive ? "nav-link-active" : ""} ${collapsed ? "justify-center px-0" : ""}`}
            >
              <Icon size={18} />
              {!collapsed && <span>{n.label}</span>}
            </NavLink>
          );
        })}
      </nav>

      <AccountFooter collapsed={collapsed} />

      {!collapsed && (
        <div className="px-4 py-3 text-[11px] text-faint" data-testid="version-line">
          {connectionLine(Boolean(user), version)}
        </div>
      )}
    </aside>
  );
}

// Signed in: the badge with the name's first letter and "Sign out"; signed out: the way into the
// account dialog. A failed sign-out says so; the session then stays.
function AccountFooter({ collapsed }) {
  const { user, profile, loading, available } = useAuth();
  const [dialogOpen, setDialogOpen] = useState(false);
  if (loading) return null;
  // No cloud service in this build: no account to offer, only the word that there is none.
  if (available === false) return <NoCloud collapsed={collapsed} />;
  // The dialog keeps its place (and its state) through a sign-in in the middle of a flow: a verified
  // reset code signs the user in before the new password is set.
  return (
    <>
      {user ? <SignedIn collapsed={collapsed} user={user} profile={profile} /> : <SignedOut collapsed={collapsed} onOpen={() => setDialogOpen(true)} />}
      <AccountDialog open={dialogOpen} onClose={() => setDialogOpen(false)} />
    </>
  );
}

function SignedIn({ collapsed, user, profile }) {
  const leave = async () => {
    const err = await signOut();
    if (err) errorToast(err);
  };
  // The profile's name; until it has been read (or when it cannot be), the name chosen at sign-up.
  const name = profile?.username || user.user_metadata?.username || "";
  const letter = (name || user.email || "?").charAt(0).toUpperCase();
  const badge = (
    <span
      className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full font-display text-sm text-[#0b0e14]"
      style={{ backgroundImage: "var(--flame)" }}
      data-testid="account-badge"
    >
      {letter}
    </span>
  );
  if (collapsed) {
    return (
      <div className="flex justify-center border-t border-line py-3" data-testid="account-footer">
        <button title={`${name || user.email || "Signed in"} · click to sign out`} aria-label="Sign out" onClick={leave}>
          {badge}
        </button>
      </div>
    );
  }
  return (
    <div className="flex items-center gap-2.5 border-t border-line px-3 py-3" data-testid="account-footer">
      {badge}
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium" data-testid="account-name">
          {name || "Signed in"}
        </div>
        <button className="text-[11px] text-muted hover:text-ember" onClick={leave}>
          Sign out
        </button>
      </div>
    </div>
  );
}

function NoCloud({ collapsed }) {
  return (
    <div
      className={`border-t border-line py-3 text-xs text-muted ${collapsed ? "flex justify-center" : "px-3"}`}
      data-testid="account-footer"
      title={`${NO_CLOUD_TEXT} ${NO_CLOUD_HINT}`}
    >
      {collapsed ? <CloudOff size={18} aria-label={NO_CLOUD_TEXT} role="img" /> : <span className="flex items-center gap-2"><CloudOff size={14} aria-hidden="true" />{NO_CLOUD_TEXT}</span>}
    </div>
  );
}

function SignedOut({ collapsed, onOpen }) {
  return (
    <div className={`border-t border-line py-3 ${collapsed ? "flex justify-center" : "px-3"}`} data-testid="account-footer">
      {collapsed ? (
        <button
          className="rounded-md p-1.5 text-muted hover:bg-hover hover:text-ink"
          title="Sign in / Create account"
          aria-label="Sign in / Create account"
          onClick={onOpen}
        >
          <LogIn size={18} />
        </button>
      ) : (
        <button className="btn-ghost w-full" onClick={onOpen}>
          Sign in / Create account
        </button>
      )}
    </div>
  );
}
