// Reading a PDF the way a reader sees it, with Debian's poppler-utils and zbar-tools: page count
// and properties, embedded fonts, text with positions in millimetres, image sizes, a grey raster
// of a page, and the barcodes read back from it.
import { spawnSync } from "node:child_process";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";

const MM_PER_PT = 25.4 / 72;

function run(program, args) {
  const result = spawnSync(program, args, { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
  if (result.status !== 0) throw new Error(`${program} ${args.join(" ")} failed: ${result.stderr}`);
  return result.stdout;
}

export function pdfInfo(path) {
  const fields = {};
  for (const line of run("pdfinfo", ["-enc", "UTF-8", path]).split("\n")) {
    const match = /^([^:]+):\s*(.*)$/.exec(line);
    if (match) fields[match[1]] = match[2];
  }
  return { pages: Number(fields.Pages), title: fields.Title ?? null, author: fields.Author ?? null };
}

// Names of the fonts embedded in the file.
export function embeddedFonts(path) {
  return run("pdffonts", [path])
    .split("\n")
    .slice(2)
    .filter((line) => line.trim() !== "")
    .map((line) => line.split(/\s+/))
    .filter((parts) => parts.includes("yes") && parts[parts.length - 5] === "yes")
    .map((parts) => parts[0]);
}

// The plain text of each page, in the order it was drawn.
export function pageTexts(path) {
  const text = run("pdftotext", ["-enc", "UTF-8", "-raw", path, "-"]);
  const pages = text.split("\f");
  if (pages[pages.length - 1].trim() === "") pages.pop();
  return pages;
}

function unescapeXml(text) {
  return text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, "&");
}

// Every word of every page with its box in millimetres from the page's top-left corner.
export function pageWords(path) {
  const html = run("pdftotext", ["-enc", "UTF-8", "-bbox", path, "-"]);
  return html
    .split("<page ")
    .slice(1)
    .map((chunk) =>
      Array.from(chunk.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g), (m) => ({
        text: unescapeXml(m[5]),
        xMin: Number(m[1]) * MM_PER_PT,
        yMin: Number(m[2]) * MM_PER_PT,
        xMax: Number(m[3]) * MM_PER_PT,
        yMax: Number(m[4]) * MM_PER_PT,
      })),
    );
}

// Each image placed on the pages with its drawn size in millimetres.
export function placedImages(path) {
  return run("pdfimages", ["-list", path])
    .split("\n")
    .slice(2)
    .filter((line) => line.trim() !== "")
    .map((line) => line.trim().split(/\s+/))
    .map((parts) => ({
      page: Number(parts[0]),
      widthMm: (Number(parts[3]) / Number(parts[12])) * 25.4,
      heightMm: (Number(parts[4]) / Number(parts[13])) * 25.4,
    }));
}

// Page `page` as grey levels at 10 pixels per millimetre: gray(xMm, yMm) → 0–255.
export async function greyRaster(path, page) {
  const folder = await mkdtemp(join(tmpdir(), "sorvek-raster-"));
  try {
    run("pdftoppm", ["-gray", "-r", "254", "-f", String(page), "-l", String(page), "-singlefile", path, join(folder, "page")]);
    const data = await readFile(join(folder, "page.pgm"));
    const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 64).toString("latin1"));
    const [width, height] = [Number(header[1]), Number(header[2])];
    const pixels = data.subarray(header[0].length);
    return (xMm, yMm) => {
      const x = Math.round(xMm * 10);
      const y = Math.round(yMm * 10);
      return x >= 0 && y >= 0 && x < width && y < height ? pixels[y * width + x] : 255;
    };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The CODE128 symbols of each page, read back from a 300 dpi raster.
export async function readBarcodes(path) {
  const folder = await mkdtemp(join(tmpdir(), "sorvek-zbar-"));
  try {
    run("pdftoppm", ["-png", "-r", "300", path, join(folder, "page")]);
    const files = (await readdir(folder)).filter((name) => name.endsWith(".png")).sort();
    return files.map((name) => {
      const result = spawnSync("zbarimg", ["-q", "--raw", "-Sdisable", "-Scode128.enable", join(folder, name)], { encoding: "utf8" });
      return result.stdout.split("\n").filter((line) => line !== "");
    });
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The decompressed content streams, for operators no reader prints (font selections).
export function contentStreams(bytes) {
  const buffer = Buffer.from(bytes);
  const streams = [];
  let at = 0;
  for (;;) {
    const start = buffer.indexOf("stream\n", at, "latin1");
    if (start < 0) break;
    const end = buffer.indexOf("\nendstream", start, "latin1");
    const body = buffer.subarray(start + 7, end);
    try {
      streams.push(inflateSync(body).toString("latin1"));
    } catch {
      streams.push(body.toString("latin1"));
    }
    at = end + 10;
  }
  return streams;
}

// The resource name (F1, F2, …) under which a standard font is used in the file.
export function fontResourceName(bytes, baseFont) {
  const text = Buffer.from(bytes).toString("latin1");
  const object = new RegExp(`(\\d+) 0 obj\\s*<<[^>]*/BaseFont /${baseFont}\\b`).exec(text);
  if (!object) return null;
  const reference = new RegExp(`/(F\\d+) ${object[1]} 0 R`).exec(text);
  return reference ? reference[1] : null;
}

// The file's two ends: "%PDF-" at the start, "%%EOF" at the end with at most one line break after.
export function hasPdfEnds(bytes) {
  const buffer = Buffer.from(bytes);
  const tail = buffer.subarray(Math.max(0, buffer.length - 8)).toString("latin1");
  return buffer.subarray(0, 5).toString("latin1") === "%PDF-" && /%%EOF(\r\n|\n|\r)?$/.test(tail);
}
