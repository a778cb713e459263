import { lazy, Suspense, useState } from "react";
import { Camera } from "lucide-react";
import { Modal, Spinner } from "../../components/ui.jsx";

// The recognizer and its pictures load only when the dialog first opens.
const ScanCards = lazy(() => import("./ScanCards.jsx"));

/**
 * The collection's "Scan" action: a button and the extra-wide "Scan cards"
 * dialog, whose content (camera and recognizer) exists only while it is open.
 * @param {{ addToCollection: (item: object) => Promise<unknown>, onAdded?: () => void }} props
 */
export default function ScanCardsButton({ addToCollection, onAdded }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button className="btn-ghost inline-flex items-center gap-1.5" onClick={() => setOpen(true)}>
        <Camera size={15} /> Scan
      </button>
      <Modal open={open} onClose={() => setOpen(false)} title="Scan cards" xl>
        {open && (
          <Suspense fallback={<Spinner />}>
            <ScanCards addToCollection={addToCollection} onAdded={onAdded} />
          </Suspense>
        )}
      </Modal>
    </>
  );
}
