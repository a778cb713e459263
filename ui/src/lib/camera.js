// @ts-check
// The camera: opening a stream (the first of several requests the device grants), listing the video
// inputs and stopping a stream. The collection's scanner and the remote table's camera open theirs here.

export const NO_CAMERA_API = "Camera API unavailable in this environment.";

/**
 * Opens a camera stream, trying each video request in turn (constraints, or `true` for any camera)
 * until the browser grants one. Fails with NO_CAMERA_API where the view has no camera interface, else
 * with the last request's own failure (a denied permission, a missing device, a size no camera gives).
 * @param {(MediaTrackConstraints | boolean)[]} videoRequests
 * @param {boolean} [audio]
 * @returns {Promise<MediaStream>}
 */
export async function openCamera(videoRequests, audio = false) {
  if (!navigator.mediaDevices?.getUserMedia) throw new Error(NO_CAMERA_API);
  let failure = null;
  for (const video of videoRequests) {
    try {
      return await navigator.mediaDevices.getUserMedia({ video, audio });
    } catch (e) {
      failure = e;
    }
  }
  throw failure;
}

/**
 * The video inputs in the browser's order; their labels are empty until a camera was granted.
 * @returns {Promise<MediaDeviceInfo[]>}
 */
export async function videoInputs() {
  return (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === "videoinput");
}

/**
 * Stops every track of a stream (the camera is released only when all of them stop); nothing for none.
 * @param {MediaStream | null | undefined} stream
 */
export function stopStream(stream) {
  for (const t of stream?.getTracks() ?? []) t.stop();
}
