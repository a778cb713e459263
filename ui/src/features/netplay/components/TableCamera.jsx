// @ts-check
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../../../bridge/index.js";
import { showToast } from "../../../overlays/host.js";
import { getSetting } from "../../core/commands.js";
import { netplaySignal } from "../commands.js";
import { captureView, descriptionSignal, iceServers, parseSignal, STUN_SERVER, videoRequests } from "../remotePlay.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";
import { openCamera, stopStream, videoInputs } from "../../../lib/camera.js";
import CameraSelect from "../../../components/CameraSelect.jsx";
import { hasWindowCall, openWindowCall, sendSize, WINDOW_MIC_NOTE } from "../windowCall.js";
import { readCameraFrames } from "../cameraFrames.js";
import { canReadMicrophone, readMicrophone } from "../microphoneSound.js";

export const NO_WEBRTC = "This build's webview doesn't support WebRTC video.";

const hasPeerConnection = () => typeof window !== "undefined" && typeof window.RTCPeerConnection === "function";
// The view's own WebRTC, or in its place the desktop window's call (windowCall.js).
export const hasWebRtc = () => hasPeerConnection() || hasWindowCall();
const errorText = (e) => (e && typeof e === "object" && (e.message || e.name)) || String(e);
// Signals are fire and forget: a lost one shows as a call that does not connect.
const sendSignal = (payload) => ignoreFailure(netplaySignal(payload), "a lost signal is sent again by the call's own retries");

// One picture: black, resizable by its corner, turned by its rotate button.
function Picture({ label, videoRef, canvasRef = null, muted, rotation, onRotate, rotateTitle, showing, emptyText, extra = null, testid }) {
  return (
    <div className="min-w-0">
      <div className="mb-1 flex items-center gap-2 text-[11px] font-semibold uppercase tracking-[0.16em] text-muted">
        <span>{label}</span>
        {extra}
        <button className="ml-auto text-[11px] normal-case tracking-normal text-muted hover:text-ink" title={rotateTitle} onClick={onRotate}>
          ⟳ rotate
        </button>
      </div>
      <div
        className="relative flex items-center justify-center overflow-hidden rounded-lg border border-line bg-black"
        style={{ height: 260, minHeight: 160, minWidth: 220, resize: "both" }}
        title="Drag the bottom-right corner to resize"
      >
        {canvasRef ? (
          <canvas
            ref={canvasRef}
            data-testid={testid}
            className={`max-h-full max-w-full transition-transform ${showing ? "" : "hidden"}`}
            style={{ transform: `rotate(${rotation}deg)` }}
          />
        ) : (
          <video
            ref={videoRef}
            data-testid={testid}
            autoPlay
            playsInline
            muted={muted}
            className={`max-h-full max-w-full transition-transform ${showing ? "" : "hidden"}`}
            style={{ transform: `rotate(${rotation}deg)` }}
          />
        )}
        {!showing && <span className="absolute text-sm text-faint">{emptyText}</span>}
      </div>
    </div>
  );
}

// The call between the two tables: each side's camera as a WebRTC video, set up through the core's
// netplay signals. The host always makes the offers; a guest that needs negotiation asks for one.
// Shown only while connected; `onLocalVideo` receives the own picture's element while the camera is
// on (the scanner reads it) and null otherwise.
export default function TableCamera({ connected, role, onLocalVideo }) {
  const supported = hasWebRtc();
  // Without the view's own WebRTC the window's shell makes the call; the page encodes and draws.
  const throughWindow = !hasPeerConnection() && supported;
  const call = useRef(/** @type {ReturnType<typeof openWindowCall> | null} */ (null));
  const remoteCanvas = useRef(/** @type {HTMLCanvasElement | null} */ (null));
  // In the window the own picture is a canvas drawn from the camera's frames (no media player plays it).
  const localCanvas = useRef(/** @type {HTMLCanvasElement | null} */ (null));
  const frames = useRef(/** @type {{ stop(): void } | null} */ (null));
  const sound = useRef(/** @type {{ stop(): void } | null} */ (null));
  const servers = useRef([{ urls: STUN_SERVER }]);
  const pc = useRef(null);
  const stream = useRef(null);
  const remoteStream = useRef(null);
  const localVideo = useRef(null);
  const remoteVideo = useRef(null);
  const chain = useRef(Promise.resolve());
  const roleRef = useRef(role);
  roleRef.current = role;
  const micRef = useRef(false);
  const reportVideo = useRef(onLocalVideo);
  reportVideo.current = onLocalVideo;

  const [cameraOn, setCameraOn] = useState(false);
  const [micOn, setMicOn] = useState(false);
  const [devices, setDevices] = useState([]);
  const [deviceId, setDeviceId] = useState("");
  const [remote, setRemote] = useState(false);
  const [state, setState] = useState("new");
  const [rotation, setRotation] = useState({ remote: 0, local: 0 });
  const [error, setError] = useState(supported ? null : NO_WEBRTC);
  const [size, setSize] = useState("");

  // The servers are read once; the TURN credential goes nowhere but the peer connection.
  useEffect(() => {
    let live = true;
    ignoreFailure(Promise.all(["stun_url", "turn_url", "turn_username", "turn_credential"].map((k) => getSetting(k))).then(
      ([stun_url, turn_url, turn_username, turn_credential]) => {
        if (live) servers.current = iceServers({ stun_url, turn_url, turn_username, turn_credential });
      },
    ), "without them the call uses the default servers");
    return () => {
      live = false;
    };
  }, []);

  const makeOffer = useCallback(async (c) => {
    try {
      // The guest can only send on media lines the host offers: ask for them even with no camera here.
      for (const kind of ["video", "audio"]) {
        if (!c.getTransceivers().some((t) => t.receiver.track?.kind === kind)) c.addTransceiver(kind, { direction: "recvonly" });
      }
      await c.setLocalDescription(await c.createOffer());
      sendSignal(descriptionSignal("offer", c.localDescription));
    } catch {
      /* a failed step leaves the call as it was; the next negotiation tries again */
    }
  }, []);

  const windowCall = useCallback(() => {
    if (call.current) return call.current;
    const opened = openWindowCall({
      host: roleRef.current === "host",
      iceServers: servers.current,
      canvas: () => remoteCanvas.current,
      events: {
        signal: sendSignal,
        state: (s) => {
          if (call.current !== opened) return;
          setState(s);
          if (s === "failed" || s === "closed") setRemote(false);
        },
        picture: () => call.current === opened && setRemote(true),
        ended: (reason) => {
          if (call.current !== opened) return;
          call.current = null;
          // The shell ends a call only when it has failed: a broken pipeline or a peer gone silent.
          setState("failed");
          setRemote(false);
          setError(`The call ended: ${reason}`);
        },
      },
    });
    call.current = opened;
    return opened;
  }, []);

  const connection = useCallback(() => {
    if (pc.current) return pc.current;
    const c = new RTCPeerConnection({ iceServers: servers.current });
    c.onicecandidate = (e) => {
      if (e.candidate) sendSignal(JSON.stringify({ kind: "ice", candidate: e.candidate.toJSON() }));
    };
    c.ontrack = (e) => {
      const s = e.streams[0] ?? remoteStream.current ?? new MediaStream();
      if (!s.getTracks().includes(e.track)) s.addTrack(e.track);
      remoteStream.current = s;
      if (remoteVideo.current && remoteVideo.current.srcObject !== s) remoteVideo.current.srcObject = s;
      setRemote(true);
    };
    c.onnegotiationneeded = () => {
      if (pc.current !== c) return;
      if (roleRef.current === "host") makeOffer(c);
      else sendSignal(JSON.stringify({ kind: "renegotiate" }));
    };
    c.onconnectionstatechange = () => {
      if (pc.current !== c) return;
      setState(c.connectionState);
      if (c.connectionState === "failed" || c.connectionState === "closed") setRemote(false);
    };
    pc.current = c;
    return c;
  }, [makeOffer]);

  const onSignal = useCallback(
    async (signal) => {
      if (throughWindow) {
        windowCall().signal(JSON.stringify(signal));
        return;
      }
      const c = connection();
      try {
        if (signal.kind === "offer") {
          await c.setRemoteDescription(signal.sdp);
          await c.setLocalDescription(await c.createAnswer());
          sendSignal(descriptionSignal("answer", c.localDescription));
        } else if (signal.kind === "answer") {
          if (c.signalingState === "have-local-offer") await c.setRemoteDescription(signal.sdp);
        } else if (signal.kind === "ice") {
          await ignoreFailure(c.addIceCandidate(signal.candidate), "a candidate the call cannot use is skipped");
        } else if (signal.kind === "renegotiate" && roleRef.current === "host") {
          await makeOffer(c);
        }
      } catch {
        /* a failed offer or answer step changes nothing */
      }
    },
    [connection, makeOffer, throughWindow, windowCall],
  );

  const stopCamera = useCallback(() => {
    frames.current?.stop();
    frames.current = null;
    sound.current?.stop();
    sound.current = null;
    stopStream(stream.current);
    stream.current = null;
    if (localVideo.current) localVideo.current.srcObject = null;
    call.current?.stop();
    const c = pc.current;
    if (c && c.signalingState !== "closed") {
      for (const sender of c.getSenders()) if (sender.track) c.removeTrack(sender);
    }
    setCameraOn(false);
    setSize("");
    reportVideo.current?.(null);
  }, []);

  // The tracks go onto the media lines already negotiated where there are any, so a camera
  // started again needs no new line (which only the host could offer).
  const attach = useCallback(
    (s) => {
      if (throughWindow) {
        windowCall().startSending({ microphone: s.getAudioTracks().length > 0 });
        return;
      }
      const c = connection();
      for (const track of s.getTracks()) {
        const free = c.getTransceivers().find((t) => !t.stopped && !t.sender.track && t.receiver.track?.kind === track.kind);
        if (free) {
          free.sender.replaceTrack(track);
          free.sender.setStreams?.(s);
          free.direction = "sendrecv";
        } else {
          c.addTrack(track, s);
        }
      }
    },
    [connection, throughWindow, windowCall],
  );

  // The window's own picture: each camera frame drawn on the canvas at the size the call sends (at most
  // 1280×720, what the other player sees) and handed to the call; the scanner gets the canvas once it
  // shows a picture.
  const showFrames = useCallback((s) => {
    const track = s.getVideoTracks()[0];
    if (!track) return;
    let shown = false;
    const reader = readCameraFrames(track, {
      onFrame: (frame) => {
        const c = localCanvas.current;
        if (c && frames.current === reader) {
          const size = sendSize(frame.displayWidth, frame.displayHeight);
          if (c.width !== size.width || c.height !== size.height) {
            c.width = size.width;
            c.height = size.height;
          }
          c.getContext("2d")?.drawImage(frame, 0, 0, size.width, size.height);
          if (!shown) {
            shown = true;
            reportVideo.current?.(c);
          }
          call.current?.sendFrame(frame, c);
        }
        frame.close();
      },
      onFailed: (text) => {
        if (frames.current !== reader) return;
        setError(`${text} — you can still play with the board below.`);
        showToast(`Camera failed: ${text}`, "error");
      },
    });
    frames.current = reader;
  }, []);

  // The window's microphone, when the stream has one: its sound handed to the call (a disabled track, the
  // microphone off, sends silence).
  const sendMicrophone = useCallback((s) => {
    const track = s.getAudioTracks()[0];
    if (!track) return;
    const reader = readMicrophone(track, {
      onSamples: (samples, at) => sound.current === reader && call.current?.sendSound(samples, at),
      onFailed: (text) => sound.current === reader && setError(`Microphone failed: ${text}`),
    });
    sound.current = reader;
  }, []);

  const startCamera = useCallback(
    async (device = deviceId) => {
      if (!hasWebRtc()) {
        setError(NO_WEBRTC);
        return;
      }
      try {
        stopCamera();
        // A window that cannot carry sound asks for no microphone.
        const s = await openCamera(videoRequests(device), micRef.current && (!throughWindow || canReadMicrophone()));
        stream.current = s;
        if (localVideo.current) {
          localVideo.current.muted = true;
          localVideo.current.srcObject = s;
        }
        const settings = s.getVideoTracks()[0]?.getSettings?.() ?? {};
        setSize(settings.width && settings.height ? `${settings.width}×${settings.height}` : "");
        if (throughWindow) {
          showFrames(s);
          sendMicrophone(s);
        }
        attach(s);
        setError(null);
        setCameraOn(true);
        if (!throughWindow) reportVideo.current?.(localVideo.current);
        const inputs = await videoInputs();
        setDevices(inputs);
        if (!device && inputs[0]) setDeviceId(inputs[0].deviceId);
      } catch (e) {
        const text = errorText(e);
        setError(`${text} — you can still play with the board below.`);
        showToast(`Camera failed: ${text}`, "error");
      }
    },
    [attach, deviceId, stopCamera, throughWindow, showFrames, sendMicrophone],
  );

  const chooseCamera = (id) => {
    setDeviceId(id);
    if (cameraOn) startCamera(id);
  };

  const toggleMic = () => {
    const next = !micOn;
    micRef.current = next;
    setMicOn(next);
    const audio = stream.current?.getAudioTracks() ?? [];
    for (const t of audio) t.enabled = next;
    if (audio.length === 0 && next && cameraOn) startCamera();
  };

  useEffect(() => {
    if (remote && remoteVideo.current && remoteStream.current) remoteVideo.current.srcObject = remoteStream.current;
  }, [remote]);

  // The peer's signals, only while connected, handled one after another.
  useEffect(() => {
    if (!connected || !supported) return undefined;
    let stop = null;
    let live = true;
    listen("netplay://signal", ({ payload }) => {
      const signal = parseSignal(payload);
      if (signal) chain.current = chain.current.then(() => onSignal(signal));
    }).then((s) => (live ? (stop = s) : s()));
    return () => {
      live = false;
      stop?.();
    };
  }, [connected, supported, onSignal]);

  // Leaving the connection ends the call; a new one starts from nothing.
  useEffect(() => {
    if (connected) return;
    stopCamera();
    pc.current?.close();
    pc.current = null;
    call.current?.close();
    call.current = null;
    remoteStream.current = null;
    if (remoteVideo.current) remoteVideo.current.srcObject = null;
    setRemote(false);
    setState("new");
  }, [connected, stopCamera]);

  useEffect(
    () => () => {
      frames.current?.stop();
      sound.current?.stop();
      stopStream(stream.current);
      pc.current?.close();
      pc.current = null;
      call.current?.close();
      call.current = null;
    },
    [],
  );

  if (!connected) return null;
  // A webview without WebRTC has no camera to offer: the notice alone, not two empty pictures and dead buttons.
  if (!supported) {
    return (
      <section className="panel flex flex-wrap items-baseline gap-x-3 gap-y-1 px-3 py-2" data-testid="table-camera">
        <h3 className="text-xs font-semibold uppercase tracking-[0.16em] text-muted">Table camera</h3>
        <p className="text-sm text-amber-400" role="note">{NO_WEBRTC}</p>
        <p className="text-xs text-faint">Put the cards you play on your table with “+ Add card”.</p>
      </section>
    );
  }
  const sizeView = captureView(size);
  const rotate = (which) => setRotation((r) => ({ ...r, [which]: (r[which] + 90) % 360 }));
  return (
    <section className="panel p-3" data-testid="table-camera">
      <div className="mb-2 flex flex-wrap items-center gap-2">
        <h3 className="text-xs font-semibold uppercase tracking-[0.16em] text-muted">Table camera</h3>
        <span className="chip text-[11px]" data-testid="camera-state">{state}</span>
        <div className="ml-auto flex flex-wrap items-center gap-1.5">
          {cameraOn ? (
            <button className="btn-ghost" onClick={stopCamera}>Stop camera</button>
          ) : (
            <button className="btn-primary" onClick={() => startCamera()}>📹 Start camera</button>
          )}
          {throughWindow && !canReadMicrophone() ? (
            <button className="btn-ghost" title={WINDOW_MIC_NOTE} aria-label="Microphone" disabled>🔇 Mic off</button>
          ) : (
            <button className="btn-ghost" title="Microphone" onClick={toggleMic}>{micOn ? "🎤 Mic on" : "🔇 Mic off"}</button>
          )}
          <CameraSelect className="input h-8 w-auto py-0 text-sm" devices={devices} value={deviceId} onChange={chooseCamera} />
        </div>
      </div>
      {error && <p className="mb-2 text-sm text-red-400" role="alert">{error}</p>}
      <div className="grid gap-3 md:grid-cols-2">
        <Picture
          label="Opponent"
          testid="remote-video"
          videoRef={remoteVideo}
          canvasRef={throughWindow ? remoteCanvas : null}
          muted={false}
          rotation={rotation.remote}
          onRotate={() => rotate("remote")}
          rotateTitle="Rotate their feed"
          showing={remote}
          emptyText="Waiting for their camera…"
        />
        <Picture
          label="You"
          testid="local-video"
          videoRef={localVideo}
          canvasRef={throughWindow ? localCanvas : null}
          muted
          rotation={rotation.local}
          onRotate={() => rotate("local")}
          rotateTitle="Rotate your preview"
          showing={cameraOn}
          emptyText="Camera off"
          extra={size && <span className={`normal-case tracking-normal ${sizeView.tone}`} title={sizeView.title}>{size}</span>}
        />
      </div>
      <p className="mt-2 text-xs text-faint">
        Point a webcam at your play area so your opponent can see your physical cards. Video goes directly between the two
        computers, or through your TURN server when one is set in Settings.
      </p>
    </section>
  );
}
