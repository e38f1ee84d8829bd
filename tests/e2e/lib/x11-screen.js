// The real window on a private Xvfb screen as a person sees it: the screen's pixels (Xvfb keeps
// its framebuffer in an XWD file under -fbdir), clicks through the XTEST extension, and the
// colour measures the window tests compare regions with.
import { execFile, spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const CLICK = fileURLToPath(new URL("./x11-click.py", import.meta.url));
const CLOSE = fileURLToPath(new URL("./x11-close.py", import.meta.url));
const KEYS = fileURLToPath(new URL("./x11-keys.py", import.meta.url));

// Starts Xvfb on a free display with one screen of the given size; resolves with its display name.
export async function startXvfb(fbdir, width, height) {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-fbdir", fbdir, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  child.stderr.resume();
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const number = await new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return {
    display: `:${number}`,
    screenFile: `${fbdir}/Xvfb_screen0`,
    async stop() {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

// The screen as {width, height, rgb(x, y)}, read from the XWD file (big-endian header, 32-bit
// pixels in the byte order the header names).
export async function readScreen(file) {
  const data = await readFile(file);
  const field = (index) => data.readUInt32BE(index * 4);
  const headerSize = field(0);
  const width = field(4);
  const height = field(5);
  const byteOrder = field(7);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const colours = field(19);
  if (bitsPerPixel !== 32) throw new Error(`unexpected ${bitsPerPixel} bits per pixel`);
  const start = headerSize + colours * 12;
  return {
    width,
    height,
    rgb(x, y) {
      const at = start + y * bytesPerLine + x * 4;
      const value = byteOrder === 0 ? data.readUInt32LE(at) : data.readUInt32BE(at);
      return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff];
    },
  };
}

export async function click(display, x, y) {
  await promisify(execFile)("python3", [CLICK, String(Math.round(x)), String(Math.round(y))], { env: { ...process.env, DISPLAY: display } });
}

// Keys pressed in order (see x11-keys.py): key names such as "Tab", or "text:" and what to type.
export async function keys(display, ...names) {
  await promisify(execFile)("python3", [KEYS, ...names], { env: { ...process.env, DISPLAY: display } });
}

// The window manager's close button: the window titled `titlePrefix…` is asked to close.
export async function closeButton(display, titlePrefix) {
  await promisify(execFile)("python3", [CLOSE, titlePrefix], { env: { ...process.env, DISPLAY: display } });
}

function channel(value) {
  const c = value / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function luminance([r, g, b]) {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// The contrast ratio of two colours, as the accessibility guidelines define it (1 to 21).
export function contrast(a, b) {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

export function near(a, b, tolerance = 24) {
  return Math.abs(a[0] - b[0]) <= tolerance && Math.abs(a[1] - b[1]) <= tolerance && Math.abs(a[2] - b[2]) <= tolerance;
}

export function hex(colour) {
  return `#${colour.map((c) => c.toString(16).padStart(2, "0")).join("")}`;
}

// The box {left, top, right, bottom} of the pixels in a region that satisfy a test, or null.
export function boxOf(screen, region, test) {
  let box = null;
  for (let y = region.top; y < region.bottom; y += 1) {
    for (let x = region.left; x < region.right; x += 1) {
      if (!test(screen.rgb(x, y))) continue;
      if (!box) box = { left: x, top: y, right: x + 1, bottom: y + 1 };
      else {
        box.left = Math.min(box.left, x);
        box.top = Math.min(box.top, y);
        box.right = Math.max(box.right, x + 1);
        box.bottom = Math.max(box.bottom, y + 1);
      }
    }
  }
  return box;
}

// The most frequent colour of a region.
export function commonColour(screen, region) {
  const counts = new Map();
  for (let y = region.top; y < region.bottom; y += 1) {
    for (let x = region.left; x < region.right; x += 1) {
      const key = screen.rgb(x, y).join(",");
      counts.set(key, (counts.get(key) || 0) + 1);
    }
  }
  const [key] = [...counts.entries()].sort((a, b) => b[1] - a[1])[0];
  return key.split(",").map(Number);
}

// Writes the screen as a PNG file (kept beside a failing test's report, and for looking at it).
export async function writePng(screen, path) {
  const { deflateSync } = await import("node:zlib");
  const { writeFile } = await import("node:fs/promises");
  const rows = Buffer.alloc((screen.width * 3 + 1) * screen.height);
  for (let y = 0; y < screen.height; y += 1) {
    const at = y * (screen.width * 3 + 1);
    for (let x = 0; x < screen.width; x += 1) {
      const [r, g, b] = screen.rgb(x, y);
      rows[at + 1 + x * 3] = r;
      rows[at + 2 + x * 3] = g;
      rows[at + 3 + x * 3] = b;
    }
  }
  const table = new Int32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
  });
  const crc = (buffer) => {
    let c = -1;
    for (const byte of buffer) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  };
  const chunk = (type, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type), body]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(typed));
    return Buffer.concat([length, typed, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(screen.width, 0);
  header.writeUInt32BE(screen.height, 4);
  header[8] = 8;
  header[9] = 2;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  await writeFile(path, png);
}
