// Test entry: the page's PDF builders on window, so browser tests can draw documents from fixture
// records. It is bundled into a temporary folder by pdf-bundle.js and never shipped.
import * as documents from "../../../web/src/pdf-documents.js";
import { labelCell } from "../../../web/src/pdf-labels.js";

window.sorvekPdf = { ...documents, labelCell };
