// What the browser tests and the benchmark share: a simulated device, the bridge to its port,
// the page served with the isolation headers, and Chromium driving it with navigator.serial
// replaced by the stand-in.
import {spawn, execFile} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';
import puppeteer from 'puppeteer-core';
import {serve} from '../../scripts/web_server.mjs';
import {acceptRelay} from './relay_socket.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

export const config = {
  bin: process.env.VANTEL_BIN || path.join(root, 'build/release/bin'),
  web: process.env.VANTEL_WEB || path.join(root, 'build/web/bin'),
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
};

// What the pages learn of the C++ side (page_facts.js, written by the web build): the controls'
// ids by name, which the page's state is keyed by, and the command numbers.
export const facts = (() => {
  const context = {};
  vm.runInNewContext(fs.readFileSync(path.join(config.web, 'page_facts.js'), 'utf8') +
                     '\nthis.facts = VantelFacts;', context);
  return context.facts;
})();
export const Control = facts.control;

// A line-oriented child process: its output lines go to onLine.
function startProcess(program, args, onLine, options = {}) {
  const child = spawn(program, args, {stdio: ['pipe', 'pipe', 'inherit'], ...options});
  readline.createInterface({input: child.stdout}).on('line', onLine);
  child.ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

// vantel-sim with the given options; port is its pseudo-terminal's path.
export async function startSimulator(args) {
  const received = [];
  const log = [];
  let resolvePort;
  const port = new Promise((resolve) => { resolvePort = resolve; });
  let first = true;
  const child = startProcess(path.join(config.bin, 'vantel-sim'), args, (line) => {
    if (first) {
      first = false;
      resolvePort(line.trim());
    } else if (line.startsWith('received:')) {
      received.push(line);
    } else {
      log.push(line);
    }
  });
  return {port: await port, received, log, stop: async () => { child.kill('SIGINT'); await child.ended; }};
}

// The bridge program on a serial port. Commands are answered in order; bytes received and the
// port's loss go to onData and onLost as they come.
export class Bridge {
  constructor(portPath) {
    this.portPath = portPath;
    this.answers = [];   // resolvers of the commands sent, in order
    this.lost = false;
    this.isOpen = false;
    this.opens = 0;
    this.onData = () => {};
    this.onLost = () => {};
    this.child = startProcess(path.join(config.bin, 'web_serial_bridge'), ['--port', portPath],
                              (line) => this.#line(line));
  }

  #line(line) {
    const [word, rest] = line.split(' ');
    if (word === 'data') {
      this.onData(rest);
    } else if (word === 'lost') {
      this.lost = true;
      this.onLost();
    } else {
      this.answers.shift()(line);
    }
  }

  #send(command) {
    return new Promise((resolve) => {
      this.answers.push(resolve);
      this.child.stdin.write(command + '\n');
    });
  }

  async open(baud) {
    ++this.opens;
    this.isOpen = (await this.#send(`open ${baud}`)) === 'opened';
    return this.isOpen ? 'opened' : 'failed';
  }

  async write(hex) {
    return Number((await this.#send(`write ${hex}`)).split(' ')[1]);
  }

  async close() {
    await this.#send('close');
    this.isOpen = false;
    return 'closed';
  }

  async stop() {
    this.child.stdin.end();
    await this.child.ended;
  }
}

// The stand-in's relay: the calls of a page's stand-ins (one on the page, one on each of its
// workers that uses a port) go to the bridges of the page under test, and what the bridges
// receive goes to all of them; a stand-in takes only what concerns the ports it has open.
//
// session.lineErrors lists line errors to raise, each once, as Chromium reports them: {name,
// when(line)}, where line is {baud, longWrite, hex} (the port's speed, the length of the latest
// write longer than 16 bytes, and the byte the device has just sent) and when returns 'before'
// or 'after' that byte, or nothing. Each stands for a faulty byte more on the line.
//
// As the browser keeps grants, with session.askFirst only the ports picked through requestPort
// are granted, for as long as the session's page lives (reloads included). session.stats counts
// the wake bytes (0xFE at 4800 baud) that the page queued for sending.
function bindBridges(session, bridges, {lineErrors = [], unpaced = false, askFirst = false,
                                       trace = null} = {}) {
  Object.assign(session, {bridges, lineErrors, unpaced, askFirst, trace, sockets: new Set(),
                          granted: new Set(), stats: {wakeBytes: 0},
                          lines: bridges.map(() => ({baud: 0, longWrite: 0}))});
  const toAll = (message) => { for (const socket of session.sockets) socket.send(message); };
  const raise = (index, name) => toAll({event: 'error', port: index, name});
  bridges.forEach((bridge, index) => {
    bridge.onData = (hex) => {
      session.trace?.push({at: performance.now(), device: hex});
      const line = {...session.lines[index], hex};
      let fault = null;
      let where = null;
      for (const f of session.lineErrors) {
        where = f.when(line);
        if (where) {
          fault = f;
          session.lineErrors.splice(session.lineErrors.indexOf(f), 1);
          break;
        }
      }
      if (where === 'before') raise(index, fault.name);
      toAll({event: 'data', port: index, hex});
      if (where === 'after') raise(index, fault.name);
    };
    bridge.onLost = () => toAll({event: 'lost', port: index});
  });
}

function relayTo(session, socket) {
  session.sockets.add(socket);
  const info = (i) => ({usbVendorId: 0x0403, usbProductId: 0x6001 + i});
  const present = () => session.bridges.map((b, index) => ({index, info: info(index), lost: b.lost}))
                            .filter((p) => !p.lost);
  socket.onMessage = async ({id, op, port, baud, hex}) => {
    const bridge = session.bridges[port];
    let result;
    if (op === 'config') {
      result = {unpaced: session.unpaced};
    } else if (op === 'ports') {
      result = present().filter((p) => !session.askFirst || session.granted.has(p.index));
    } else if (op === 'request') {
      result = present().slice(0, 1);
      for (const p of result) session.granted.add(p.index);
    } else if (op === 'open') {
      result = await bridge.open(baud);
      session.lines[port].baud = baud;
    } else if (op === 'write') {
      session.trace?.push({at: performance.now(), host: hex});
      if (hex.length > 32) session.lines[port].longWrite = hex.length / 2;
      result = await bridge.write(hex);
    } else if (op === 'close') {
      result = await bridge.close();
    } else if (op === 'ping') {
      result = 'pong';
    } else if (op === 'queued') {
      session.stats.wakeBytes += hex.match(/../g).filter((b) => b === 'fe').length;
    }
    socket.send({id, result});
  };
}

const standIn = fs.readFileSync(path.join(here, 'serial_stand_in.js'), 'utf8');
const fakeSerial = fs.readFileSync(path.join(here, 'fake_serial.js'), 'utf8');

// The port lives on a worker of the page, which the page's own stand-in does not reach: the
// workers' script carries its stand-in in front.
function workerStandIn(name) {
  if (path.basename(name) === 'vantel-web.worker.js') return standIn;
  if (path.basename(name) === 'web-serial-checks.worker.js') return fakeSerial;
  return null;
}

// Serves the built pages with the stand-in's relay; isolate: false serves them as a static host
// that sends no isolation headers.
async function servePages(session, isolate, folder = config.web) {
  const server = await serve(folder, 0, 'index.html', {isolate, prepend: workerStandIn});
  acceptRelay(server, '/serial-bridge', (socket) => relayTo(session, socket));
  return server;
}

// A server without the isolation headers for the session's pages; stop it with close().
export async function serveUnisolated(session, folder = config.web) {
  const server = await servePages(session, false, folder);
  return {url: `http://localhost:${server.address().port}/index.html`, close: () => server.close()};
}

// The pages of the session served, isolated, from another folder (which may link to the built
// files); stop it with close().
export async function serveIsolated(session, folder) {
  const server = await servePages(session, true, folder);
  return {origin: `http://localhost:${server.address().port}`, close: () => server.close()};
}

// Chromium and the page's server, for a whole run.
export async function startBrowser() {
  const session = {};
  bindBridges(session, []);
  const server = await servePages(session, true);
  const browser = await puppeteer.launch({
    executablePath: config.chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const origin = `http://localhost:${server.address().port}`;
  return Object.assign(session, {
    browser, url: `${origin}/test_page.html`, pageUrl: `${origin}/index.html`, stop: async () => { await browser.close(); server.close(); },
  });
}


// A fresh test page whose stand-in serves the bridges' ports, ready for commands. One page at a
// time: the relay serves the page opened last. lineErrors: as bindBridges takes them; unpaced: the
// stand-in sends written bytes at once (for a device that paces the line itself); trace: an array
// that gets each device chunk ({at, device: hex}) and host write ({at, host: hex}) at the relay.
export async function openPage(session, bridges, {lineErrors = [], unpaced = false, trace = null} = {}) {
  bindBridges(session, bridges, {lineErrors, unpaced, trace});
  const page = await session.browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  await page.evaluateOnNewDocument(standIn);
  await page.goto(session.url);
  await page.evaluate(() => window.vantelPage.ready);
  return page;
}

// The page a person uses, in a browser context of its own (empty storage, which a reload keeps),
// its stand-in serving the bridges' ports. askFirst: only ports picked through "Connect a device"
// are granted; serial: false leaves the browser without Web Serial. Close it with closeAll().
export async function openUserPage(session, bridges,
                                   {url = session.pageUrl, askFirst = false, serial = true} = {}) {
  bindBridges(session, bridges, {askFirst});
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  await page.evaluateOnNewDocument(serial ? standIn : '(() => { delete Navigator.prototype.serial; })()');
  await page.goto(url);
  page.closeAll = () => context.close();
  return page;
}

// Posts the command of that name (a key of VantelFacts.command) to the hub.
export function post(page, command, argument = '') {
  return page.evaluate((c, a) => window.vantelPage.post(VantelFacts.command[c], a),
                       command, argument);
}

export function pageState(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify(window.vantelPage.state)));
}

// Waits until the page has shown count messages; returns them.
export async function waitForMessages(page, count, timeoutMs) {
  await page.waitForFunction((n) => window.vantelPage.state.messages.length >= n,
                             {timeout: timeoutMs, polling: 50}, count);
  return (await pageState(page)).messages;
}

export async function openPackage(page, file) {
  const data = fs.readFileSync(file).toString('base64');
  await page.evaluate((name, base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    window.vantelPage.openPackage(name, bytes);
  }, path.basename(file), data);
}

// Runs a native program to its end: {code, stdout, stderr}.
export function runNative(program, args, cwd) {
  return new Promise((resolve) => {
    execFile(path.join(config.bin, program), args, {cwd, maxBuffer: 1 << 24},
             (error, stdout, stderr) => resolve({code: error ? error.code : 0, stdout, stderr}));
  });
}

export function scratchFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'vantel-web-'));
}

// A K4 package with every part: UI, DSP, GPS, sound and database, each one version ahead of
// the simulated K4 (kDeviceArgs).
export async function makeK4Package(folder, uiBytes = 49152) {
  const part = (name, size) => {
    const file = path.join(folder, name);
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; ++i) bytes[i] = (i * 7 + size) & 0xff;
    fs.writeFileSync(file, bytes);
    return file;
  };
  const out = path.join(folder, 'k4.bin');
  const result = await runNative('vantel', ['pack', '-o', out, '--model', '3',
    '--ui', part('ui.img', uiBytes), '--ui-version', '6', '--dsp', part('dsp.img', 32768),
    '--dsp-version', '4', '--gps', part('gps.img', 24576), '--gps-version', '3',
    '--sound', part('sound.dat', 16384), '--sound-version', '2',
    '--db-size', '8192', '--db-date', '20150101'], folder);
  if (result.code !== 0) throw new Error('vantel pack failed: ' + result.stderr);
  return out;
}

// What the simulated K4 (kDeviceArgs) receives from the native program's download of the K4
// package (makeK4Package), once per run: every download of that package must leave the same.
let nativeK4 = null;
export function nativeK4Received() {
  nativeK4 ??= (async () => {
    const folder = scratchFolder();
    const packageFile = await makeK4Package(folder);
    const sim = await startSimulator(kDeviceArgs);
    const run = await runNative('vantel', ['download', packageFile, '--port', sim.port], folder);
    await sim.stop();
    if (run.code !== 0) throw new Error('native vantel download failed: ' + run.stderr);
    if (sim.received.length !== 5) throw new Error('native download: ' + sim.received.join(' | '));
    return sim.received;
  })();
  return nativeK4;
}

export const kDeviceArgs = ['--model', '3', '--ui', '5', '--dsp', '3', '--gps', '2',
                            '--db', '20140312', '--sound', '1'];
