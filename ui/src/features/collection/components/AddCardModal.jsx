import { Modal } from "../../../components/ui.jsx";
import CardSearch from "../../catalog/components/CardSearch.jsx";

// A card search to pick cards one after another; the modal stays open.
export default function AddCardModal({ open, onClose, title, note = undefined, onPick }) {
  return (
    <Modal open={open} onClose={onClose} title={title}>
      <CardSearch onPick={onPick} />
      {note && <p className="mt-3 text-xs text-faint">{note}</p>}
    </Modal>
  );
}
