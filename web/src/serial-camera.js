// The serial view's webcam reader: valid ISBN-13 labels only, each book taken once while it stays
// in front of the camera and again after the camera has seen no valid ISBN for 900 ms. The reader
// module is the desk's, loaded once; this view keeps a reader object of its own.
import { errorText } from "./bridge.js";
import { announce, setBadge } from "./dom.js";
import { loadBarcodeReaderModule } from "./desk-camera.js";
import { hasDatabase, isAdmin } from "./state.js";

const SCAN_INTERVAL_MS = 500;
const REARM_AFTER_MS = 900;
const CLOSED_STATUS = "Kamera kapalı. Barkod okuyucu veya elle giriş kullanılabilir.";

const camera = { armed: true, lastIsbn: "", lastValidTime: 0, adding: false };
let reader = null;
let controls = null;
// Each start and stop takes the next number, so a start still waiting for its camera when the
// camera is stopped (or started again) shuts its own stream instead of taking over.
let generation = 0;
let addIsbn = () => {};

const $ = (id) => document.getElementById(id);

// The 13 digits of a valid ISBN-13 (978/979 and the right check digit), else null.
export function cameraIsbn(text) {
  const digits = String(text == null ? "" : text).replace(/\D/g, "");
  if (digits.length !== 13 || !/^97[89]/.test(digits)) return null;
  let sum = 0;
  for (let i = 0; i < 12; i += 1) sum += Number(digits[i]) * (i % 2 === 0 ? 1 : 3);
  return (10 - (sum % 10)) % 10 === Number(digits[12]) ? digits : null;
}

function setCameraBadge(text, tone) {
  setBadge($("serial-webcam-state"), tone);
  $("serial-webcam-state").textContent = text;
}

function rearm() {
  camera.armed = true;
  camera.lastIsbn = "";
}

async function onRead(text) {
  if (text) {
    const isbn = cameraIsbn(text);
    if (!isbn || camera.adding) return;
    camera.lastValidTime = Date.now();
    if (isbn !== camera.lastIsbn) camera.armed = true;
    if (!camera.armed) return;
    camera.armed = false;
    camera.lastIsbn = isbn;
    camera.adding = true;
    try {
      await addIsbn(isbn);
    } finally {
      camera.adding = false;
    }
    return;
  }
  if (!camera.armed && Date.now() - camera.lastValidTime >= REARM_AFTER_MS) rearm();
}

function releasePreview() {
  const video = $("serial-webcam-preview");
  const stream = video.srcObject;
  if (stream && typeof stream.getTracks === "function") for (const track of stream.getTracks()) track.stop();
  video.srcObject = null;
  video.hidden = true;
}

export function stopSerialCamera(silent = false) {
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
  $("start-serial-webcam").disabled = false;
  $("stop-serial-webcam").disabled = true;
  $("serial-webcam-device").disabled = true;
  setCameraBadge("Kapalı", "neutral");
  $("serial-webcam-status").textContent = CLOSED_STATUS;
  rearm();
  if (!silent) announce("Seri ISBN webcam barkod okuyucu kapatıldı.");
}

async function refreshDevices() {
  const select = $("serial-webcam-device");
  const chosen = select.value;
  let devices = [];
  try {
    devices = (await navigator.mediaDevices.enumerateDevices()).filter((device) => device.kind === "videoinput");
  } catch {
    devices = [];
  }
  const options = [new Option("Varsayılan kamera", "")];
  devices.forEach((device, index) => options.push(new Option(device.label || `Kamera ${index + 1}`, device.deviceId)));
  select.replaceChildren(...options);
  select.value = devices.some((device) => device.deviceId === chosen) ? chosen : "";
  select.disabled = devices.length < 2;
}

function constraints() {
  const deviceId = $("serial-webcam-device").value;
  return { audio: false, video: deviceId ? { deviceId: { exact: deviceId } } : { facingMode: "environment" } };
}

export async function startSerialCamera() {
  if (!hasDatabase()) {
    announce("Seri ISBN webcam okuyucudan önce veritabanını açın.", true);
    return;
  }
  if (!isAdmin()) return;
  if (!navigator.mediaDevices || typeof navigator.mediaDevices.getUserMedia !== "function") {
    announce("Bu bilgisayarda webcam erişimi desteklenmiyor. Barkod okuyucu veya elle giriş kullanın.", true);
    return;
  }
  stopSerialCamera(true);
  const run = generation;
  $("start-serial-webcam").disabled = true;
  setCameraBadge("İzin bekleniyor", "warning");
  $("serial-webcam-status").textContent = "Kamera izni bekleniyor.";
  let session;
  try {
    const { BrowserMultiFormatReader } = await loadBarcodeReaderModule();
    if (!reader) {
      reader = new BrowserMultiFormatReader(undefined, {
        delayBetweenScanAttempts: SCAN_INTERVAL_MS,
        delayBetweenScanSuccess: SCAN_INTERVAL_MS,
      });
    }
    session = await reader.decodeFromConstraints(constraints(), $("serial-webcam-preview"), (result) => {
      if (run === generation) onRead(result ? String(result.getText()) : "");
    });
  } catch (error) {
    if (run !== generation) return;
    stopSerialCamera(true);
    setCameraBadge("Açılamadı", "danger");
    const status = `Webcam açılamadı: ${errorText(error)}. Barkod okuyucu veya elle giriş kullanabilirsiniz.`;
    $("serial-webcam-status").textContent = status;
    announce(status, true);
    return;
  }
  if (run !== generation) {
    session.stop();
    return;
  }
  controls = session;
  $("serial-webcam-preview").hidden = false;
  $("stop-serial-webcam").disabled = false;
  setCameraBadge("Tarıyor", "success");
  $("serial-webcam-status").textContent = "Kamera hazır. ISBN barkodunu kameraya gösterin.";
  await refreshDevices();
  announce("Seri ISBN webcam okuyucu hazır. ISBN barkodunu kameraya gösterin.");
}

// `add(isbn)` puts an accepted ISBN into the list; the view hands it in.
export function installSerialCamera(add) {
  addIsbn = add;
  $("start-serial-webcam").addEventListener("click", () => startSerialCamera());
  $("stop-serial-webcam").addEventListener("click", () => stopSerialCamera(false));
  $("serial-webcam-device").addEventListener("change", () => {
    if (controls) startSerialCamera();
  });
  window.addEventListener("pagehide", () => stopSerialCamera(true));
}
