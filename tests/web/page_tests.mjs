// The page a person uses (index.html), driven as a person would: clicks, the file chooser, a
// dropped file, the keyboard, a reload. Registered by run_tests.mjs, which owns the browser.
import {test} from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import {
  Bridge, Control, facts, kDeviceArgs, makeK4Package, nativeK4Received, openUserPage, pageState,
  scratchFolder, serveUnisolated, startSimulator, waitForMessages,
} from './harness.mjs';

const kCompleted = 'Download completed!';
const kNotCorrectFile = 'It is not correct file.';
const kDownloadFailed = ' D O W N L O A D  F A I L E D ! ! ! \r\n\r\n' +
    ' P l e a s e   r e t r y   a g a i n ,\r\n' +
    ' a f t e r   r e c o n n e c t   t h e   U S B   c a b l e .';
const kDeviceDb = ',2014/03/12';
// Disabled during a download; "auto connect" and "Recovery Mode" never are.
const kDownloadDisabled = ['Open', 'StartDownload', 'ReadVersion', 'Close'];
const kNeverDisabled = ['AutoConnect', 'RecoveryMode'];
// Long enough for a box that did not hold its caller to be seen going on behind it.
const kHeldMs = 1000;

export function pageTests(sessionOf) {
  // A simulated device behind a bridge and the page on it, all stopped when the body ends.
  async function withPage(simArgs, options, body) {
    const sim = await startSimulator(simArgs);
    const bridge = new Bridge(sim.port);
    const page = await openUserPage(sessionOf(), [bridge], options);
    try {
      await body({page, sim, bridge});
      assert.deepEqual(page.errors, []);
    } finally {
      await page.closeAll();
      await bridge.stop();
      await sim.stop();
    }
  }

  const ready = (page) => page.evaluate(() => window.vantelPage.ready);
  const waitFor = (page, fn, timeout, ...args) =>
    page.waitForFunction(fn, {timeout, polling: 50}, ...args);
  const versionsShown = (page) =>
    waitFor(page, (id, db) => window.vantelPage.state.texts[id] === db &&
                              !document.getElementById('ReadVersion').disabled,
            20000, Control.DeviceDb, kDeviceDb);
  const disabledOf = (page, ids) =>
    page.evaluate((list) => list.map((id) => document.getElementById(id).disabled), ids);

  async function choosePackage(page, file) {
    const input = await page.$('#file');
    await input.uploadFile(file);
    await waitFor(page, (id, name) => window.vantelPage.state.texts[id] === name, 10000,
                  Control.FileName, path.basename(file));
  }

  // The message dialog: shown with the text, closed with Enter as a keyboard user would.
  async function acceptMessage(page, text) {
    await waitFor(page, () => document.getElementById('message').open, 10000);
    assert.equal(await page.$eval('#message-text', (e) => e.textContent), text);
    await page.keyboard.press('Enter');
    await waitFor(page, () => !document.getElementById('message').open, 5000);
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const statusCount = async (page) => (await pageState(page)).history
                                          .filter(([id]) => id === Control.ConnectionStatus).length;

  // The open message as laid out: its line boxes, how many of its lines wrapped, how wide its
  // first double space is against a single one, and how far right of the text the title starts.
  const messageLayout = (page) => page.evaluate(() => {
    const text = document.getElementById('message-text');
    const node = text.firstChild;
    const range = document.createRange();
    const rectsOf = (start, end) => {
      range.setStart(node, start);
      range.setEnd(node, end);
      return [...range.getClientRects()];
    };
    let wrapped = 0;
    let start = 0;
    for (const line of node.data.split('\n')) {
      const content = line.replace(/\r$/, '');
      if (new Set(rectsOf(start, start + content.length).map((r) => Math.round(r.top))).size > 1) {
        ++wrapped;
      }
      start += line.length + 1;
    }
    const double = node.data.indexOf('  ');
    range.selectNodeContents(document.getElementById('message-title'));
    const titleLeft = range.getBoundingClientRect().left;
    const box = text.getBoundingClientRect();
    return {
      lineBoxes: box.height / parseFloat(getComputedStyle(text).lineHeight),
      wrapped,
      doubleSpace: double < 0 ? 0 : rectsOf(double, double + 2)[0].width /
                                    rectsOf(double, double + 1)[0].width,
      titleOffset: titleLeft - box.left,
    };
  });

  test('page: a device is connected on a click and its versions shown', async () => {
    await withPage(kDeviceArgs, {askFirst: true}, async ({page}) => {
      await ready(page);
      assert.match(await page.$eval('#port-state', (e) => e.textContent), /Connect a device/);
      await page.click('#connect');
      await versionsShown(page);
      assert.equal(await page.$eval('#port-state', (e) => e.textContent), 'Port: usb-0403:6001-1');
      assert.equal(await page.$eval('#DeviceModel', (e) => e.textContent), 'K4');
    });
  });

  test('page: a download as the native program does, the window disabled meanwhile', async () => {
    const folder = scratchFolder();
    const packageFile = await makeK4Package(folder);
    const expected = await nativeK4Received();
    await withPage(kDeviceArgs, {}, async ({page, sim}) => {
      await ready(page);
      await versionsShown(page);
      await page.click('#logging');
      await choosePackage(page, packageFile);
      await page.click('#StartDownload');
      await waitFor(page, () => !window.vantelPage.state.closeEnabled, 10000);
      assert.deepEqual(await disabledOf(page, kDownloadDisabled), [true, true, true, true]);
      assert.deepEqual(await disabledOf(page, kNeverDisabled), [false, false]);
      // Leaving the page now asks first.
      assert.ok(await page.evaluate(() => {
        const event = new Event('beforeunload', {cancelable: true});
        window.dispatchEvent(event);
        return event.defaultPrevented;
      }));
      // The box holds the worker, as the window's does: the versions are read again and the
      // controls come back only after its OK.
      await waitFor(page, () => document.getElementById('message').open, 120000);
      const shown = (await pageState(page)).history.length;
      await sleep(kHeldMs);
      assert.equal((await pageState(page)).history.length, shown);
      assert.deepEqual(await disabledOf(page, kDownloadDisabled), [true, true, true, true]);
      await acceptMessage(page, kCompleted);
      await waitFor(page, () => window.vantelPage.state.closeEnabled &&
                                !document.getElementById('StartDownload').disabled, 20000);
      assert.deepEqual(await disabledOf(page, kDownloadDisabled), [false, false, false, false]);
      assert.deepEqual(sim.received, expected);
      // Logging was on: the transfer log is offered.
      const log = await page.$eval('#log', async (link) =>
        link.hidden ? null : (await fetch(link.href)).text());
      assert.ok(log && log.length > 0, 'no transfer log offered');
    });
  });

  // A box shown by the hub's own thread holds it: a "Read Version" posted meanwhile waits for
  // the OK. The title starts where the text does.
  async function holdsTheHub(page) {
    assert.ok(Math.abs((await messageLayout(page)).titleOffset) < 1);
    const before = await statusCount(page);
    await page.evaluate((command) => window.vantelPage.post(command), facts.command.ReadVersion);
    await sleep(kHeldMs);
    // A read that began would have disabled "Read Version" at once.
    assert.equal(await page.evaluate((id) => window.vantelPage.state.enabled[id],
                                     Control.ReadVersion), true);
    assert.equal(await statusCount(page), before);
    return () => waitFor(page, (id, n) => window.vantelPage.state.history
                                              .filter(([c]) => c === id).length > n,
                         20000, Control.ConnectionStatus, before);
  }

  // The spaced failure text keeps its lines and its double spaces: the first line, an empty
  // one, then the two spaced lines, none of them wrapped.
  async function keepsItsLines(page) {
    const layout = await messageLayout(page);
    assert.ok(Math.abs(layout.lineBoxes - 4) < 0.1, `${layout.lineBoxes} line boxes`);
    assert.equal(layout.wrapped, 0);
    assert.ok(layout.doubleSpace > 1.5, `a double space ${layout.doubleSpace} spaces wide`);
    return async () => {};
  }

  for (const [name, simArgs, contents, text, error, check] of [
    ['page: a package that is no package is refused, the hub held until OK', kDeviceArgs,
     'not a package', kNotCorrectFile, false, holdsTheHub],
    ['page: a failed download says so in an error dialog, its lines as the window shows them',
     [...kDeviceArgs, '--fault', 'PacketAck:Nak:always'], null, kDownloadFailed, true,
     keepsItsLines],
  ]) {
    test(name, async () => {
      const folder = scratchFolder();
      const packageFile = contents ? path.join(folder, 'bad.bin') : await makeK4Package(folder);
      if (contents) fs.writeFileSync(packageFile, contents);
      await withPage(simArgs, {}, async ({page}) => {
        await ready(page);
        await versionsShown(page);
        const input = await page.$('#file');
        await input.uploadFile(packageFile);
        if (!contents) {
          await waitFor(page, (id) => window.vantelPage.state.texts[id] === 'K4', 10000,
                        Control.FileModel);
          await page.click('#StartDownload');
        }
        const [message] = await waitForMessages(page, 1, 120000);
        assert.equal(message.text, text);
        assert.equal(message.error, error);
        assert.equal(await page.$eval('#message', (d) => d.classList.contains('error')), error);
        const afterOk = await check(page);
        await acceptMessage(page, message.text);
        await afterOk();
      });
    });
  }

  test('page: a pulled device is named on the port line; the status keeps the hub\'s text',
       async () => {
    const folder = scratchFolder();
    const packageFile = await makeK4Package(folder);
    await withPage([...kDeviceArgs, '--fault', 'PacketAck:Unplug:1:20'], {}, async ({page}) => {
      await ready(page);
      await versionsShown(page);
      await choosePackage(page, packageFile);
      await page.click('#StartDownload');
      const [message] = await waitForMessages(page, 1, 60000);
      assert.equal(message.text, kDownloadFailed);
      await waitFor(page, () => /unplugged/.test(document.getElementById('port-state').textContent),
                    10000);
      assert.equal(await page.$eval('#port-state', (e) => e.textContent),
                   'The device on usb-0403:6001-1 was unplugged.');
      assert.equal(await page.$eval('#ConnectionStatus', (e) => e.textContent),
                   (await pageState(page)).texts[Control.ConnectionStatus]);
      await acceptMessage(page, message.text);
    });
  });

  test('page: a dropped .bin is opened, anything else refused', async () => {
    const folder = scratchFolder();
    const data = fs.readFileSync(await makeK4Package(folder)).toString('base64');
    await withPage(kDeviceArgs, {}, async ({page}) => {
      await ready(page);
      await versionsShown(page);
      const drop = (name, base64) => page.evaluate((n, b) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(b), (c) => c.charCodeAt(0))], n));
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                           cancelable: true}));
      }, name, base64);
      await drop('notes.txt', data);
      await acceptMessage(page, '“notes.txt” is not a .bin package file.');
      await drop('K4 update.bin', data);
      await waitFor(page, (id) => window.vantelPage.state.texts[id] === 'K4', 10000,
                    Control.FileModel);
      assert.equal(await page.$eval('#FileName', (e) => e.value), 'K4 update.bin');
    });
  });

  test('page: a reload brings back the package, the settings, the port and the monitor',
       async () => {
    const folder = scratchFolder();
    const packageFile = await makeK4Package(folder);
    await withPage(kDeviceArgs, {askFirst: true}, async ({page, bridge}) => {
      await ready(page);
      await page.click('#connect');
      await versionsShown(page);
      await choosePackage(page, packageFile);
      await page.click('#logging');
      await page.click('#AutoConnect');
      // The hub has stored the tick, and the monitor has begun.
      await waitFor(page, (file) => /Auto Connect State=Check On/.test(localStorage.getItem(file)),
                    10000, facts.settingsFile);
      await waitFor(page, (id) => window.vantelPage.state.texts[id] === 'Connected!', 20000,
                    Control.ConnectionStatus);
      await page.reload();
      await ready(page);
      await waitFor(page, (id) => window.vantelPage.state.texts[id] === 'K4', 10000,
                    Control.FileModel);
      assert.equal(await page.$eval('#FileName', (e) => e.value), 'k4.bin');
      assert.ok(await page.$eval('#AutoConnect', (e) => e.checked));
      assert.ok(await page.$eval('#logging', (e) => e.checked));
      // The status comes after the last of the versions: wait for it.
      await waitFor(page, (id) => window.vantelPage.state.texts[id] === 'Connected!', 20000,
                    Control.ConnectionStatus);
      const statuses = (await pageState(page)).history
                           .filter(([id]) => id === Control.ConnectionStatus).map(([, t]) => t);
      assert.ok(statuses.includes('Connected!'), 'the monitor did not resume: ' + statuses);
      // "Close" ends the session: the port is closed and the page offers to start again.
      await page.click('#Close');
      await waitFor(page, () => !document.getElementById('ended').hidden, 10000);
      for (const deadline = Date.now() + 5000; bridge.isOpen && Date.now() < deadline;) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.equal(bridge.isOpen, false);
      // The monitor has ended: no open in the time of three of its cycles.
      const opens = bridge.opens;
      await new Promise((resolve) => setTimeout(resolve, 1600));
      assert.equal(bridge.opens, opens);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'restart');
      // Starting again is a new session on the same port, the monitor included.
      await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
      await ready(page);
      await waitFor(page, (id) => window.vantelPage.state.texts[id] === 'Connected!', 20000,
                    Control.ConnectionStatus);
    });
  });

  test('page: keyboard alone, at 200 % zoom', async () => {
    await withPage(kDeviceArgs, {}, async ({page}) => {
      // A 640-pixel window at 200 %: 320 CSS pixels at twice the density.
      await page.setViewport({width: 320, height: 700, deviceScaleFactor: 2});
      await ready(page);
      await versionsShown(page);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
                'the page scrolls sideways');
      const order = [];
      for (let i = 0; i < 9; ++i) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => document.activeElement.id));
      }
      assert.deepEqual(order, ['connect', 'AutoConnect', 'ReadVersion', 'Open', 'FileName',
                               'StartDownload', 'RecoveryMode', 'logging', 'Close']);
      // Space on "Read Version" reads the versions again.
      const statuses = async () => (await pageState(page)).history
                                       .filter(([id]) => id === Control.ConnectionStatus).length;
      const before = await statuses();
      await page.keyboard.down('Shift');
      for (let i = 0; i < 6; ++i) await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ReadVersion');
      await page.keyboard.press('Space');
      await waitFor(page, (id, n) => window.vantelPage.state.history
                                         .filter(([c]) => c === id).length > n,
                    20000, Control.ConnectionStatus, before);
    });
  });

  test('page: a browser without Web Serial is told which browsers work', async () => {
    const page = await openUserPage(sessionOf(), [], {serial: false});
    try {
      await waitFor(page, () => !document.getElementById('unsupported').hidden, 10000);
      const text = await page.$eval('#unsupported-text', (e) => e.textContent);
      assert.match(text, /Chrome/);
      assert.match(text, /vantel-gui/);
      assert.ok(await page.$eval('#window', (e) => e.hidden));
    } finally {
      await page.closeAll();
    }
  });

  test('page: its service worker isolates it where the host sends no headers', async () => {
    const server = await serveUnisolated(sessionOf());
    const sim = await startSimulator(kDeviceArgs);
    const bridge = new Bridge(sim.port);
    const page = await openUserPage(sessionOf(), [bridge], {url: server.url});
    try {
      // The first load registers the worker and loads again; the second is isolated.
      const deadline = Date.now() + 20000;
      let isolated = false;
      while (!isolated && Date.now() < deadline) {
        isolated = await page.evaluate(() => window.crossOriginIsolated).catch(() => false);
        if (!isolated) await new Promise((resolve) => setTimeout(resolve, 100));
      }
      assert.ok(isolated, 'not isolated');
      await waitFor(page, () => !!window.vantelPage, 10000);
      await ready(page);
      await versionsShown(page);
    } finally {
      await page.closeAll();
      server.close();
      await bridge.stop();
      await sim.stop();
    }
  });
}
