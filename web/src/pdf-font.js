// Noto Sans Regular travels inside the page as a data URL: the standard PDF fonts have no ğ, ı, İ
// or ş, and the documents are drawn without any network. Each document that prints Turkish
// names registers it anew, since a writer keeps its fonts per document.
import NOTO_SANS_DATA_URL from "./pdf-fonts/NotoSans-Regular.ttf?inline";

export const NOTO_SANS_FILE = "NotoSans-Regular.ttf";
export const NOTO_SANS_FAMILY = "NotoSans";

const base64 = NOTO_SANS_DATA_URL.slice(NOTO_SANS_DATA_URL.indexOf(",") + 1);

// Registers the font in `doc` and selects it before anything is drawn.
export function useNotoSans(doc) {
  doc.addFileToVFS(NOTO_SANS_FILE, base64);
  doc.addFont(NOTO_SANS_FILE, NOTO_SANS_FAMILY, "normal");
  doc.setFont(NOTO_SANS_FAMILY, "normal");
}
