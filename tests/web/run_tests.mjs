// The web build in a real browser: Debian's Chromium, headless, with only navigator.serial
// replaced by a stand-in that relays to a real pseudo-terminal through web_serial_bridge.
// Everything else is the WebAssembly core, on the bare test page, on the page a person uses and
// on that page as the release zip publishes it (which `--target package` of the web build makes).
//   node run_tests.mjs                  the cases against simulated devices
//   node run_tests.mjs --port PATH      the version read against the device on PATH
import {test, before, after} from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import assert from 'node:assert/strict';
import {
  Bridge, Control, kDeviceArgs, makeK4Package, nativeK4Received, openPackage, openPage, pageState,
  post, scratchFolder, startBrowser, startSimulator, waitForMessages,
} from './harness.mjs';
import {manifestTests} from './manifest_tests.mjs';
import {pageTests} from './page_tests.mjs';
import {releaseTests} from './release_tests.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kCompleted = 'Download completed!';
// The device's statics of the simulated K4 (kDeviceArgs): model, UI, DSP, GPS, database.
const kDeviceTexts = ['K4', '005.', '003.', '002', ',2014/03/12'];
const portArg = process.argv.indexOf('--port');
const givenPort = portArg > 0 ? process.argv[portArg + 1] : null;

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.stop(); });
if (!givenPort) pageTests(() => session);
if (!givenPort) manifestTests(() => session);
if (!givenPort) releaseTests(() => session);

// A device on a bridge and a fresh page that sees it; stopped when the body ends. options go to
// openPage.
async function withDevice(simArgs, body, options = {}) {
  const sim = givenPort ? null : await startSimulator(simArgs);
  const bridge = new Bridge(givenPort || sim.port);
  const page = await openPage(session, [bridge], options);
  try {
    await body({page, sim, bridge});
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    await bridge.stop();
    if (sim) await sim.stop();
  }
}

// The statics of the device's side after a version read.
async function deviceTexts(page) {
  const {texts} = await pageState(page);
  return [Control.DeviceModel, Control.DeviceUi, Control.DeviceDsp, Control.DeviceGps,
          Control.DeviceDb].map((id) => texts[id]);
}

async function downloadOnPage(page, packageFile, timeoutMs) {
  post(page, 'Init');
  await openPackage(page, packageFile);
  post(page, 'StartDownload');
  return waitForMessages(page, 1, timeoutMs);
}

test('the serial port keeps its contract over Web Serial', {skip: !!givenPort}, async () => {
  const page = await session.browser.newPage();
  try {
    await page.goto(session.url.replace('test_page.html', 'serial_checks.html'));
    await page.waitForFunction(() => window.checksResult !== undefined, {timeout: 30000});
    const result = await page.evaluate(() => window.checksResult);
    assert.equal(result.failures, 0, result.text);
  } finally {
    await page.close();
  }
});

test('reads the versions of a K4', async () => {
  await withDevice(kDeviceArgs, async ({page}) => {
    await post(page, 'Init');
    await page.waitForFunction((id, button) => window.vantelPage.state.texts[id] !== undefined &&
                                               window.vantelPage.state.enabled[button] === true,
                               {timeout: 20000}, Control.DeviceDb, Control.ReadVersion);
    const texts = await deviceTexts(page);
    if (givenPort) {
      console.log('device: ' + texts.join(' | '));
      return;
    }
    assert.deepEqual(texts, kDeviceTexts);
  });
});

test('downloads a whole K4 package as the native program does', {skip: !!givenPort}, async () => {
  const folder = scratchFolder();
  const packageFile = await makeK4Package(folder);
  const expected = await nativeK4Received();
  await withDevice(kDeviceArgs, async ({page, sim}) => {
    const messages = await downloadOnPage(page, packageFile, 120000);
    assert.deepEqual(messages.map((m) => m.text), [kCompleted]);
    // The re-read after the download has ended before the simulator is stopped.
    await page.waitForFunction((id) => window.vantelPage.state.enabled[id] === true,
                               {timeout: 20000}, Control.StartDownload);
    assert.deepEqual(sim.received, expected);
  });
});

// Packet faults: a NAK'd packet is sent again, within the retries; beyond them the download
// fails with the window's message.
for (const [name, fault, completes] of [
  ['recovers from NAKs within the retries', 'PacketAck:Nak:2', true],
  ['gives up after too many NAKs', 'PacketAck:Nak:always', false],
]) {
  test(name, {skip: !!givenPort}, async () => {
    const folder = scratchFolder();
    const packageFile = await makeK4Package(folder);
    await withDevice([...kDeviceArgs, '--fault', fault], async ({page, sim}) => {
      const [message] = await downloadOnPage(page, packageFile, 120000);
      assert.equal(message.text === kCompleted, completes, message.text);
      if (completes) assert.equal(sim.received.length, 5);
    });
  });
}

test('ends the download with a message when the device is pulled', {skip: !!givenPort}, async () => {
  const folder = scratchFolder();
  const packageFile = await makeK4Package(folder);
  await withDevice([...kDeviceArgs, '--fault', 'PacketAck:Unplug:1:20'], async ({page, bridge}) => {
    const [message] = await downloadOnPage(page, packageFile, 60000);
    assert.notEqual(message.text, kCompleted);
    assert.ok(bridge.lost);
    // The page's main thread still answers, and the port has left the granted list.
    assert.deepEqual(await page.evaluate(() => window.vantelPage.ports()), []);
  });
});

test('finds a device that announces late', {skip: !!givenPort}, async () => {
  // Silent through the first discoveries: the auto-connect monitor keeps looking.
  await withDevice([...kDeviceArgs, '--fault', 'Announce:Silence:3'], async ({page}) => {
    await page.evaluate(() => { document.getElementById('AutoConnect').checked = true; });
    await post(page, 'AutoConnect');
    // The status follows the last of the statics the monitor fills one by one: wait for it.
    await page.waitForFunction((id) => window.vantelPage.state.texts[id] === 'Connected!',
                               {timeout: 30000}, Control.ConnectionStatus).catch(() => {});
    assert.deepEqual(await deviceTexts(page), kDeviceTexts);
    const statuses = (await pageState(page)).history
                         .filter(([id]) => id === Control.ConnectionStatus).map(([, text]) => text);
    assert.ok(statuses.indexOf('Connected!') > 0, 'no search before the find: ' + statuses);
  });
});

// Line errors as Chromium reports them cost a byte, never the port: each download completes
// intact. (A NetworkError, the device's loss, is the pulled device above.)
for (const [name, lineError] of [
  ['a FramingError on the first read after the reopen at 115200',
   {name: 'FramingError', when: ({baud}) => baud === 115200 && 'before'}],
  ["a BreakError right after an image packet's ACK",
   {name: 'BreakError', when: ({longWrite, hex}) => longWrite >= 512 && hex === '06' && 'after'}],
  ['a ParityError in the database upload',
   {name: 'ParityError', when: ({longWrite}) => longWrite === 128 && 'before'}],
]) {
  test('a download survives ' + name, {skip: !!givenPort}, async () => {
    const folder = scratchFolder();
    const packageFile = await makeK4Package(folder);
    const expected = await nativeK4Received();
    const lineErrors = [lineError];
    await withDevice(kDeviceArgs, async ({page, sim}) => {
      const messages = await downloadOnPage(page, packageFile, 120000);
      assert.deepEqual(messages.map((m) => m.text), [kCompleted]);
      assert.equal(lineErrors.length, 0, 'the line error was never raised');
      // Nor did the version reads before the download lose the device over it.
      const {history} = await pageState(page);
      assert.ok(!history.some(([id, text]) => id === Control.ConnectionStatus &&
                                             text === 'Disconnected!'), 'a version read failed');
      await page.waitForFunction((id) => window.vantelPage.state.enabled[id] === true,
                                 {timeout: 20000}, Control.StartDownload);
      assert.deepEqual(sim.received, expected);
    }, {lineErrors});
  });
}

test('every discovery\'s wake bytes reach the device before the port closes', {skip: !!givenPort}, async () => {
  await withDevice(kDeviceArgs, async ({page, sim}) => {
    await post(page, 'Init');
    const discoveries = () => sim.log.filter((line) => line === 'discovery').length;
    for (let read = 1; discoveries() < 20; ++read) {
      if (read > 1) await post(page, 'ReadVersion');
      await page.waitForFunction((id, db, n) => window.vantelPage.state.history.filter(
                                     ([i, t]) => i === id && t === db).length >= n,
                                 {timeout: 20000}, Control.DeviceDb, kDeviceTexts[4], read);
    }
    const {wakeBytes} = session.stats;
    assert.equal(wakeBytes, 3 * discoveries(), `${wakeBytes} wake bytes for ${discoveries()} discoveries`);
  });
});
