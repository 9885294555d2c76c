// Serves a folder on localhost with the headers that isolate the page across origins, which the
// page's threads (shared memory) need. Usage: node web_server.mjs <folder> [port] [start page]
// The tests also serve it without them ({isolate: false}), as a plain static host would, as a
// host that lets pages of any origin read its files ({cors: true}), and put their stand-ins in
// front of the workers' scripts (prepend(name) returns the text or null), and as a slow host
// ({pace: {bytes, everyMs}}: each file in pieces of that many bytes, one piece per period).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
};

function sendPaced(response, bytes, {bytes: piece, everyMs}) {
  let at = 0;
  const next = () => {
    if (response.destroyed) return;
    const end = Math.min(at + piece, bytes.length);
    response.write(bytes.subarray(at, end));
    at = end;
    if (at < bytes.length) {
      setTimeout(next, everyMs);
    } else {
      response.end();
    }
  };
  next();
}

// Starts serving; resolves to the server once it listens.
export function serve(folder, port, startPage = 'index.html',
                      {isolate = true, cors = false, prepend = () => null, pace = null} = {}) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const name = url.pathname === '/' ? startPage : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(root, name);
    const headers = {'Cache-Control': 'no-store'};
    if (isolate) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    if (cors) headers['Access-Control-Allow-Origin'] = '*';
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, headers);
      response.end('not found');
      return;
    }
    headers['Content-Type'] = kTypes[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, headers);
    const before = prepend(name);
    if (before !== null) {
      response.end(before + '\n' + fs.readFileSync(file, 'utf8'));
    } else if (pace) {
      sendPaced(response, fs.readFileSync(file), pace);
    } else {
      fs.createReadStream(file).pipe(response);
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, 'localhost', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, port = '8080', startPage] = process.argv.slice(2);
  await serve(folder, Number(port), startPage);
  console.log(`Serving ${folder} on http://localhost:${port}/ (Ctrl-C ends it)`);
}
