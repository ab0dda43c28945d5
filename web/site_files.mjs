// Files of the site the build makes under Node.js:
//
//   node site_files.mjs png IN.png OUT.png
//       the PNG with its image data compressed (make_icon stores them
//       uncompressed)
//   node site_files.mjs site OUT DIR...
//       the site in OUT, made anew from the files of the DIRs (a later
//       DIR's file replaces an earlier one of the same name): each script
//       and style sheet under a name that carries a hash of its content,
//       which index.html names (a program's on its menu link, data-script);
//       the build's version, a hash of all its files, in index.html and
//       version.json; and the service worker with that version and the
//       files it keeps. A browser can then never join a page of one build
//       with a file of another: a file's name is its content.
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';

const [kind, ...args] = process.argv.slice(2);

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// Every chunk as it was, the image data joined and compressed again, each
// row with the filter that predicts it best (the smallest sum of bytes).
function compressPng(png) {
  const parts = [];
  const image = [];
  let header = null;
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') header = data;
    if (type === 'IDAT') image.push(data);
    else parts.push([type, data]);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(image));
  const width = header.readUInt32BE(0);
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[header[9]];
  if (header[8] !== 8 || header[9] !== 6) return png;  // only what make_icon writes in full colour
  const stride = width * channels;
  const rows = raw.length / (stride + 1);
  const out = Buffer.alloc(raw.length);
  const previous = Buffer.alloc(stride);
  for (let y = 0; y < rows; ++y) {
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    let best = null;
    for (let filter = 0; filter < 5; ++filter) {
      const filtered = Buffer.alloc(stride + 1);
      filtered[0] = filter;
      for (let x = 0; x < stride; ++x) {
        const a = x >= channels ? row[x - channels] : 0;
        const b = previous[x];
        const c = x >= channels ? previous[x - channels] : 0;
        const p = a + b - c;
        const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
          : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
        const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
        filtered[x + 1] = (row[x] - predicted) & 0xff;
      }
      const cost = filtered.reduce((sum, v, i) => sum + (i === 0 ? 0 : Math.min(v, 256 - v)), 0);
      if (!best || cost < best.cost) best = { cost, filtered };
    }
    best.filtered.copy(out, y * (stride + 1));
    row.copy(previous);
  }
  const compressed = deflateSync(out, { level: 9 });
  const chunks = parts.map(([type, data]) => chunk(type, data));
  const end = chunks.pop();  // IEND
  return Buffer.concat([png.subarray(0, 8), ...chunks, chunk('IDAT', compressed), end]);
}

const hashOf = (...parts) => {
  const hash = createHash('sha256');
  for (const part of parts) hash.update(part);
  return hash.digest('hex');
};

// Renamed for their content: what index.html loads, and the programs.
const isHashed = (name) => /\.(js|css)$/.test(name) && name !== 'service_worker.js';
// Not kept by the service worker: itself, what must always come from the
// network, and what only crawlers ask for.
const notKept = ['service_worker.js', 'version.json', 'robots.txt'];

function assembleSite(out, directories) {
  const sources = new Map();
  for (const directory of directories) {
    for (const name of readdirSync(directory)) sources.set(name, join(directory, name));
  }
  const renamed = new Map();
  for (const [name, path] of sources) {
    if (!isHashed(name)) continue;
    const dot = name.lastIndexOf('.');
    renamed.set(name, `${name.slice(0, dot)}.${hashOf(readFileSync(path)).slice(0, 12)}${name.slice(dot)}`);
  }
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  const written = new Map();
  for (const [name, path] of sources) {
    if (name === 'index.html' || name === 'service_worker.js') continue;
    const target = renamed.get(name) ?? name;
    copyFileSync(path, join(out, target));
    written.set(target, readFileSync(path));
  }

  let page = readFileSync(sources.get('index.html'), 'utf8')
    .replace(/\b(src|href)="([\w-]+\.(?:js|css))"/g, (all, attribute, name) =>
      (renamed.has(name) ? `${attribute}="${renamed.get(name)}"` : all))
    .replace(/<a class="program" href="#(\w+)"/g, (all, name) => {
      const script = renamed.get(`${name}.js`);
      if (!script) throw new Error(`index.html names ${name}, which has no script`);
      return `${all} data-script="${script}"`;
    });
  const version = hashOf(page, ...[...written.keys()].sort().flatMap((name) => [name, written.get(name)])).slice(0, 16);
  const versionMeta = '<meta name="bubble-version" content="">';
  if (!page.includes(versionMeta)) throw new Error(`index.html has no ${versionMeta}`);
  page = page.replace(versionMeta, `<meta name="bubble-version" content="${version}">`);
  writeFileSync(join(out, 'index.html'), page);
  writeFileSync(join(out, 'version.json'), `${JSON.stringify({ version })}\n`);

  const kept = ['./', 'index.html', ...[...written.keys()].filter((name) => !notKept.includes(name)).sort()];
  const worker = readFileSync(sources.get('service_worker.js'), 'utf8')
    .replace("'@VERSION@'", JSON.stringify(version))
    .replace("['@FILES@']", JSON.stringify(kept));
  writeFileSync(join(out, 'service_worker.js'), worker);
}

if (kind === 'png') {
  const [from, to] = args;
  writeFileSync(to, compressPng(readFileSync(from)));
} else if (kind === 'site') {
  const [out, ...directories] = args;
  assembleSite(out, directories);
} else {
  throw new Error('usage: site_files.mjs png IN OUT | site OUT DIR...');
}
