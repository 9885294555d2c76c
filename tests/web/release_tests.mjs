// The release zip as a maker publishes it: unpacked into a folder that a plain static host serves
// without the isolation headers. Registered by run_tests.mjs, which owns the browser.
import {test} from 'node:test';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import {
  Bridge, Control, config, kDeviceArgs, makeK4Package, nativeK4Received, openUserPage,
  scratchFolder, serveUnisolated, startSimulator, waitForMessages,
} from './harness.mjs';

const kCompleted = 'Download completed!';
const kDeviceDb = ',2014/03/12';
// Files of the build folder that only the tests use.
const kTestFiles = /^(test_page\.|serial_checks\.|web-serial-checks)/;

// The zip that `cmake --build --preset web --target package` made beside the web build's bin.
function releaseZip() {
  const build = path.dirname(config.web);
  const cache = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8');
  const version = cache.match(/^CMAKE_PROJECT_VERSION:STATIC=(.+)$/m)[1];
  return {version, zip: path.join(build, `vantel-web-${version}.zip`)};
}

function filesUnder(folder) {
  return fs.readdirSync(folder, {recursive: true})
      .filter((name) => fs.statSync(path.join(folder, name)).isFile()).sort();
}

// Polls fn in the page until it holds; a navigation on the way only makes it poll again.
async function until(page, fn, timeoutMs) {
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline;) {
    if (await page.evaluate(fn).catch(() => false)) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

export function releaseTests(sessionOf) {
  test('release: the unpacked zip runs from a static host that sends no isolation headers',
       async () => {
    const {version, zip} = releaseZip();
    const folder = scratchFolder();
    const site = path.join(folder, 'site');
    fs.mkdirSync(site);
    execFileSync('cmake', ['-E', 'tar', 'xf', zip], {cwd: site});
    const files = filesUnder(site);
    assert.deepEqual(files.filter((name) => kTestFiles.test(path.basename(name))), []);
    assert.ok(files.every((name) => name === 'index.html' || name.startsWith(version + '/')),
              files.join(' '));

    const packageFile = await makeK4Package(folder);
    const expected = await nativeK4Received();

    const server = await serveUnisolated(sessionOf(), site);
    const sim = await startSimulator(kDeviceArgs);
    const bridge = new Bridge(sim.port);
    const page = await openUserPage(sessionOf(), [bridge], {url: server.url});
    try {
      // The top page sends the browser to the version's folder; its first load there registers
      // the service worker and loads again, isolated by it.
      assert.ok(await until(page, () => window.crossOriginIsolated && !!window.vantelPage &&
                                        !!navigator.serviceWorker.controller, 30000),
                'not isolated at ' + page.url());
      assert.equal(new URL(page.url()).pathname, `/${version}/index.html`);
      // The stand-in's device found and its versions read: the page's program runs.
      await page.waitForFunction(
          (id, db) => window.vantelPage.state.texts[id] === db &&
                      !document.getElementById('ReadVersion').disabled,
          {timeout: 30000, polling: 50}, Control.DeviceDb, kDeviceDb)
          .catch((error) => { throw new Error(`${error.message}: ${page.errors.join(' | ')}`); });

      await (await page.$('#file')).uploadFile(packageFile);
      await page.waitForFunction((id) => window.vantelPage.state.texts[id] === 'K4',
                                 {timeout: 10000, polling: 50}, Control.FileModel);
      await page.click('#StartDownload');
      const [message] = await waitForMessages(page, 1, 120000);
      assert.equal(message.text, kCompleted);
      // The box holds the worker until its OK; then the re-read ends before the simulator stops.
      await page.waitForFunction(() => document.getElementById('message').open,
                                 {timeout: 10000, polling: 50});
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('StartDownload').disabled,
                                 {timeout: 20000, polling: 50});
      assert.deepEqual(sim.received, expected);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.closeAll();
      server.close();
      await bridge.stop();
      await sim.stop();
    }
  });
}
