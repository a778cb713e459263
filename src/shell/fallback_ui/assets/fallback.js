// The built-in page of a build without the interface: shows the version through whichever bridge the
// page runs under.
async function invoke(cmd, args = {}) {
  if (window.__TALLOWMERE__ && window.__TALLOWMERE__.transport === 'window') {
    const id = Math.random().toString(36).slice(2);
    return new Promise((resolve, reject) => {
      const previous = window.__tallowmereReceive;
      window.__tallowmereReceive = (m) => {
        if (m.id !== id) return previous && previous(m);
        window.__tallowmereReceive = previous;
        (m.ok ? resolve : reject)(m.value);
      };
      window.webkit.messageHandlers.tallowmere.postMessage(JSON.stringify({ id, cmd, args }));
    });
  }
  const res = await fetch('/ipc/invoke', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd, args }),
  });
  const m = await res.json();
  if (!m.ok) throw m.value;
  return m.value;
}

invoke('plugin:app|version')
  .then((v) => { document.getElementById('version').textContent = v; })
  .catch(() => {});
