// The desk's webcam reader. The barcode module is loaded on first use and one reader object serves
// the desk for the life of the page. Decoded texts go through handleCameraRead, which treats them
// like a scanned code. A camera failure never blocks the desk: the status line points to the
// scanner and to typing.
import { errorText } from "./bridge.js";
import { announce, setBadge } from "./dom.js";
import { identifyCode } from "./desk.js";
import { desk } from "./desk-elements.js";
import { hasDatabase } from "./state.js";

const SCAN_INTERVAL_MS = 500;
const REPEAT_WINDOW_MS = 2000;
const CLOSED_STATUS = "Kamera kapalı. Fiziksel barkod okuyucu ve elle giriş kullanılabilir.";

let readerModule = null;
let reader = null;
let controls = null;
// Each start and stop takes the next number, so a start still waiting for its camera when the
// camera is stopped (or started again) shuts its own stream instead of taking over.
let generation = 0;

const lastRead = { text: "", time: 0, busy: false };

// The camera barcode module, loaded once; later starts (and the serial entry) reuse it.
export function loadBarcodeReaderModule() {
  if (!readerModule) {
    readerModule = import("@zxing/browser").catch((error) => {
      readerModule = null;
      throw error;
    });
  }
  return readerModule;
}

function setCameraBadge(text, tone) {
  setBadge(desk.webcamState, tone);
  desk.webcamState.textContent = text;
}

function cameraSupported() {
  return Boolean(navigator.mediaDevices && typeof navigator.mediaDevices.getUserMedia === "function");
}

function releasePreview() {
  const stream = desk.webcamPreview.srcObject;
  if (stream && typeof stream.getTracks === "function") for (const track of stream.getTracks()) track.stop();
  desk.webcamPreview.srcObject = null;
  desk.webcamPreview.hidden = true;
}

export function stopDeskCamera(announceIt = true) {
  generation += 1;
  if (controls) {
    try {
      controls.stop();
    } catch {
      // The session is going away either way; its tracks are stopped below.
    }
    controls = null;
  }
  releasePreview();
  desk.startWebcam.disabled = false;
  desk.stopWebcam.disabled = true;
  desk.webcamDevice.disabled = true;
  setCameraBadge("Kapalı", "neutral");
  desk.webcamStatus.textContent = CLOSED_STATUS;
  if (announceIt) announce("Webcam barkod okuyucu kapatıldı.");
}

function cameraConstraints() {
  const deviceId = desk.webcamDevice.value;
  return { audio: false, video: deviceId ? { deviceId: { exact: deviceId } } : { facingMode: "environment" } };
}

export async function refreshCameraList() {
  const chosen = desk.webcamDevice.value;
  let devices = [];
  try {
    devices = (await navigator.mediaDevices.enumerateDevices()).filter((device) => device.kind === "videoinput");
  } catch {
    devices = [];
  }
  const options = [new Option("Varsayılan kamera", "")];
  devices.forEach((device, index) => options.push(new Option(device.label || `Kamera ${index + 1}`, device.deviceId)));
  desk.webcamDevice.replaceChildren(...options);
  desk.webcamDevice.value = devices.some((device) => device.deviceId === chosen) ? chosen : "";
  desk.webcamDevice.disabled = devices.length < 2;
}

export async function handleCameraRead(text) {
  const now = Date.now();
  if (!text || lastRead.busy) return;
  if (text === lastRead.text && now - lastRead.time < REPEAT_WINDOW_MS) return;
  lastRead.text = text;
  lastRead.time = now;
  lastRead.busy = true;
  desk.webcamStatus.textContent = `Barkod okundu: ${text}. İşleniyor.`;
  desk.webcamLastScan.textContent = `Webcam barkodu okudu: ${text}.`;
  desk.scanCode.value = text;
  try {
    await identifyCode(text);
  } finally {
    lastRead.busy = false;
    desk.webcamStatus.textContent = `Son okunan barkod: ${text}. Yeni barkod bekleniyor.`;
  }
}

function failStart(error) {
  stopDeskCamera(false);
  setCameraBadge("Açılamadı", "danger");
  const status = `Webcam açılamadı: ${errorText(error)}. Fiziksel okuyucu veya elle giriş kullanabilirsiniz.`;
  desk.webcamStatus.textContent = status;
  announce(status, true);
}

export async function startDeskCamera() {
  if (!hasDatabase()) {
    announce("Webcam barkod okuyucudan önce veritabanını açın.", true);
    return;
  }
  if (!cameraSupported()) {
    announce("Bu bilgisayarda webcam erişimi desteklenmiyor. Fiziksel okuyucu veya elle giriş kullanın.", true);
    return;
  }
  stopDeskCamera(false);
  const run = generation;
  desk.startWebcam.disabled = true;
  setCameraBadge("İzin bekleniyor", "warning");
  desk.webcamStatus.textContent = "Kamera izni bekleniyor.";
  let session;
  try {
    const { BrowserMultiFormatReader } = await loadBarcodeReaderModule();
    if (!reader) {
      reader = new BrowserMultiFormatReader(undefined, {
        delayBetweenScanAttempts: SCAN_INTERVAL_MS,
        delayBetweenScanSuccess: SCAN_INTERVAL_MS,
      });
    }
    session = await reader.decodeFromConstraints(cameraConstraints(), desk.webcamPreview, (result) => {
      if (result && run === generation) handleCameraRead(String(result.getText()).trim());
    });
  } catch (error) {
    if (run === generation) failStart(error);
    return;
  }
  if (run !== generation) {
    session.stop();
    return;
  }
  controls = session;
  desk.webcamPreview.hidden = false;
  desk.stopWebcam.disabled = false;
  setCameraBadge("Tarıyor", "success");
  desk.webcamStatus.textContent = "Webcam hazır. Barkodu kameraya gösterin.";
  await refreshCameraList();
  announce("Webcam barkod okuyucu hazır. Barkodu kameraya gösterin.");
}

// Choosing another camera while one runs starts the reader again with the new device.
export function changeCamera() {
  if (controls) startDeskCamera();
}
