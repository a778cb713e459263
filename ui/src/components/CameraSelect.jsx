// The choice of camera, shown only when there is more than one: each by its label, or "Camera {n}"
// (counting from 1) while the browser gives none.
/** @param {{ devices: MediaDeviceInfo[], value: string, onChange: (deviceId: string) => void, className: string }} props */
export default function CameraSelect({ devices, value, onChange, className }) {
  if (devices.length <= 1) return null;
  return (
    <select className={className} aria-label="Camera" value={value} onChange={(e) => onChange(e.target.value)}>
      {devices.map((d, i) => (
        <option key={d.deviceId || i} value={d.deviceId}>{d.label || `Camera ${i + 1}`}</option>
      ))}
    </select>
  );
}
