// Module-level entry points of the window-wide overlays. The frame's host
// registers itself while mounted; without it a toast is dropped, a
// confirmation answers false and a prompt answers null at once.
let host = null;

export function registerOverlayHost(next) {
  host = next;
  return () => {
    if (host === next) host = null;
  };
}

export function showToast(message, tone = "success") {
  host?.toast(String(message), tone);
}

export const errorToast = (err) => showToast(err instanceof Error ? err.message : String(err), "error");

export function askConfirm(request) {
  return host ? host.confirm(request) : Promise.resolve(false);
}

export function askText(request) {
  return host ? host.prompt(request) : Promise.resolve(null);
}
