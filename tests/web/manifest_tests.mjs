// The page a person uses with a maker's manifest (index.html?manifest=): the package it picks
// after the version read, and what it refuses. Registered by run_tests.mjs, which owns the browser.
import {test} from 'node:test';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import {serve} from '../../scripts/web_server.mjs';
import {
  Bridge, Control, config, facts, kDeviceArgs, makeK4Package, nativeK4Received, openUserPage,
  pageState, scratchFolder, serveIsolated, startSimulator, waitForMessages,
} from './harness.mjs';

const kCompleted = 'Download completed!';

// A manifest whose entries serve the K4 package (for the model given, under the file's name),
// a checksum or size replaced where given.
function manifestOf(packageFile, ...entries) {
  const bytes = fs.readFileSync(packageFile);
  const entry = ({file = 'k4.bin', model = 'K4', sha256, size = bytes.length} = {}) => ({
    file, model, size,
    sha256: sha256 || crypto.createHash('sha256').update(bytes).digest('hex'),
    ui: '006.', dsp: '004.', gps: '003', db: ',2015/01/01',
  });
  return JSON.stringify({format: 1, packages: (entries.length ? entries : [{}]).map(entry)});
}

export function manifestTests(sessionOf) {
  // Two sites: the page's own, with the built page, the K4 package and the page's list of
  // sources, and another origin that lets any page read its files. where(site, other) writes
  // their manifests and list and gives the page's ?manifest=. A simulated K4 is on the port.
  // otherPace: the other site is a slow host (web_server's pace).
  async function withSites(where, body, {otherPace = null} = {}) {
    const own = scratchFolder();
    for (const name of fs.readdirSync(config.web)) {
      fs.symlinkSync(path.join(config.web, name), path.join(own, name));
    }
    const other = scratchFolder();
    const packageFile = await makeK4Package(own);
    fs.copyFileSync(packageFile, path.join(other, 'k4.bin'));
    const otherServer =
        await serve(other, 0, 'index.html', {isolate: false, cors: true, pace: otherPace});
    const otherOrigin = `http://localhost:${otherServer.address().port}`;
    const ownServer = await serveIsolated(sessionOf(), own);
    const manifest = where({own, other, otherOrigin, packageFile});
    const sim = await startSimulator(kDeviceArgs);
    const bridge = new Bridge(sim.port);
    const page = await openUserPage(sessionOf(), [bridge], {
      url: `${ownServer.origin}/index.html?manifest=${encodeURIComponent(manifest)}`,
    });
    try {
      await page.evaluate(() => window.vantelPage.ready);
      await body({page, sim, otherOrigin, packageFile});
      assert.deepEqual(page.errors, []);
    } finally {
      await page.closeAll();
      await bridge.stop();
      await sim.stop();
      ownServer.close();
      otherServer.close();
    }
  }

  const waitFor = (page, fn, timeout, ...args) =>
    page.waitForFunction(fn, {timeout, polling: 50}, ...args);
  // The pick has been opened, or the page has said why not.
  const picked = (page) => waitFor(page, (id) => window.vantelPage.state.texts[id] === 'K4' ||
                                                 window.vantelPage.state.notes.length > 0,
                                   20000, Control.FileModel);

  test('manifest: the pick after the version read downloads as the native program does, and ' +
       'is not remembered', async () => {
    const expected = await nativeK4Received();
    await withSites(({own, packageFile}) => {
      fs.writeFileSync(path.join(own, 'maker.json'), manifestOf(packageFile));
      return 'maker.json';
    }, async ({page, sim}) => {
      await picked(page);
      const {texts, notes} = await pageState(page);
      assert.deepEqual(notes, []);
      assert.equal(texts[Control.DeviceModel], 'K4');
      assert.equal(await page.$eval('#FileName', (e) => e.value), 'k4.bin');
      assert.match(await page.$eval('#package-source', (e) => e.textContent),
                   /^k4\.bin comes from localhost:\d+/);
      assert.doesNotMatch(await page.evaluate((file) => localStorage.getItem(file) || '',
                                              facts.settingsFile), /k4\.bin/);
      await page.click('#StartDownload');
      const [message] = await waitForMessages(page, 1, 120000);
      assert.equal(message.text, kCompleted);
      await page.keyboard.press('Enter');
      await waitFor(page, () => !document.getElementById('StartDownload').disabled, 20000);
      assert.deepEqual(sim.received, expected);
    });
  });

  // A version read that shows another model; the simulated device stays a K4.
  const showModel = (page, model) => page.evaluate(
      (id, text) => window.Module.vantelView.setText(id, text), Control.DeviceModel, model);
  const fileNameIs = (page, name) =>
    waitFor(page, (id, n) => window.vantelPage.state.texts[id] === n, 20000, Control.FileName, name);

  test('manifest: a device of another model gets its own pick; a file the person opens wins',
       async () => {
    await withSites(({own, packageFile}) => {
      fs.copyFileSync(packageFile, path.join(own, 'k9.bin'));
      fs.writeFileSync(path.join(own, 'maker.json'),
                       manifestOf(packageFile, {}, {file: 'k9.bin', model: 'K9'}));
      return 'maker.json';
    }, async ({page, packageFile}) => {
      await fileNameIs(page, 'k4.bin');
      await showModel(page, 'K9');
      await fileNameIs(page, 'k9.bin');
      const mine = path.join(scratchFolder(), 'mine.bin');
      fs.copyFileSync(packageFile, mine);
      await (await page.$('#file')).uploadFile(mine);
      await fileNameIs(page, 'mine.bin');
      const fetched = [];
      page.on('request', (request) => fetched.push(request.url()));
      await showModel(page, 'K4');
      // Long enough for a pick from this computer's server to have been fetched and opened.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      assert.deepEqual(fetched, []);
      assert.equal((await pageState(page)).texts[Control.FileName], 'mine.bin');
      assert.equal(await page.$eval('#package-source', (e) => e.textContent), '');
    });
  });

  test('manifest: a package from a slow host shows how much of it has come', async () => {
    await withSites(({own, other, otherOrigin, packageFile}) => {
      fs.copyFileSync(packageFile, path.join(other, 'k9.bin'));
      fs.rmSync(path.join(own, 'page-sources.json'));
      fs.writeFileSync(path.join(own, 'page-sources.json'),
                       JSON.stringify({sources: [otherOrigin]}));
      fs.writeFileSync(path.join(own, 'maker.json'),
                       manifestOf(packageFile, {}, {file: `${otherOrigin}/k9.bin`, model: 'K9'}));
      return 'maker.json';
    }, async ({page, otherOrigin}) => {
      await fileNameIs(page, 'k4.bin');
      await page.evaluate(() => {
        const line = document.getElementById('package-source');
        window.sourceLines = [];
        new MutationObserver(() => window.sourceLines.push(line.textContent))
            .observe(line, {childList: true, characterData: true, subtree: true});
      });
      await showModel(page, 'K9');
      await fileNameIs(page, 'k9.bin');
      const lines = await page.evaluate(() => window.sourceLines);
      const host = new URL(otherOrigin).host;
      const percents = lines.map((line) => line.match(/^Fetching k9\.bin from (\S+): (\d+) %$/))
                           .filter(Boolean).map((match) => {
                             assert.equal(match[1], host);
                             return Number(match[2]);
                           });
      assert.ok(percents.filter((p) => p > 0 && p < 100).length >= 2, lines.join(' | '));
      assert.deepEqual(percents, [...percents].sort((a, b) => a - b));
      assert.equal(lines.at(-1), `k9.bin comes from ${host}, picked by the manifest.`);
    }, {otherPace: {bytes: 16384, everyMs: 60}});
  });

  // Each refusal is the page's one sentence, with nothing opened and nothing sent; another origin
  // is taken once the page's own list names it.
  for (const [name, where, said] of [
    ['a checksum mismatch', ({own, packageFile}) => {
      fs.writeFileSync(path.join(own, 'maker.json'),
                       manifestOf(packageFile, {sha256: '0'.repeat(64)}));
      return 'maker.json';
    }, /^The package “k4\.bin” does not match its size and SHA-256/],
    ['a package larger than the page holds', ({own, packageFile}) => {
      fs.writeFileSync(path.join(own, 'maker.json'),
                       manifestOf(packageFile, {size: facts.pagePackageLimit + 1}));
      return 'maker.json';
    }, /^The package “k4\.bin” \(33 MiB\) is larger than the page can hold \(32 MiB\): it was not fetched\.$/],
    ['no package for the model', ({own, packageFile}) => {
      fs.writeFileSync(path.join(own, 'maker.json'), manifestOf(packageFile, {model: 'K9'}));
      return 'maker.json';
    }, /^The manifest “maker\.json” has no package for the K4\.$/],
    ['a manifest on an unlisted origin', ({other, otherOrigin, packageFile}) => {
      fs.writeFileSync(path.join(other, 'maker.json'), manifestOf(packageFile));
      return `${otherOrigin}/maker.json`;
    }, /^“maker\.json” is on http:\/\/localhost:\d+, which is neither this page's site/],
    ['a package on an unlisted origin', ({own, otherOrigin, packageFile}) => {
      fs.writeFileSync(path.join(own, 'maker.json'),
                       manifestOf(packageFile, {file: `${otherOrigin}/k4.bin`}));
      return 'maker.json';
    }, /^“k4\.bin” is on http:\/\/localhost:\d+, which is neither/],
    ['a listed origin', ({own, other, otherOrigin, packageFile}) => {
      fs.writeFileSync(path.join(other, 'maker.json'), manifestOf(packageFile));
      // The site's own list, in place of the built page's empty one.
      fs.rmSync(path.join(own, 'page-sources.json'));
      fs.writeFileSync(path.join(own, 'page-sources.json'),
                       JSON.stringify({sources: [otherOrigin]}));
      return `${otherOrigin}/maker.json`;
    }, null],
  ]) {
    test('manifest: ' + name, async () => {
      await withSites(where, async ({page, sim, otherOrigin}) => {
        await picked(page);
        const {texts, notes} = await pageState(page);
        if (!said) {
          assert.deepEqual(notes, []);
          assert.equal(await page.$eval('#package-source', (e) => e.textContent),
                       `k4.bin comes from ${new URL(otherOrigin).host}, picked by the manifest.`);
          return;
        }
        assert.equal(notes.length, 1, notes.join(' | '));
        assert.match(notes[0], said);
        assert.notEqual(texts[Control.FileModel], 'K4');
        assert.deepEqual(sim.received, []);
      });
    });
  }
}
