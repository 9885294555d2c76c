// A figure, not a test: a paced 256-packet UI download through the page (Chromium, stand-in,
// bridge) against the native `vantel download` of the same package, in the same run, each to a
// simulated K4 at the real 115200 baud. Reports the times and their ratio; never fails on them.
import fs from 'node:fs';
import path from 'node:path';
import {performance} from 'node:perf_hooks';
import {
  Bridge, Control, openPackage, openPage, post, runNative, scratchFolder, startBrowser,
  startSimulator,
  waitForMessages,
} from './harness.mjs';

const kPackets = 256;
const kRuns = 2;
const device = ['--model', '3', '--ui', '5', '--paced'];

async function uiOnlyPackage(folder) {
  const image = path.join(folder, 'ui.img');
  fs.writeFileSync(image, Buffer.alloc(kPackets * 512, 0x5a));
  const out = path.join(folder, 'ui.bin');
  const result = await runNative('vantel', ['pack', '-o', out, '--model', '3', '--ui', image,
                                            '--ui-version', '6'], folder);
  if (result.code !== 0) throw new Error('vantel pack failed: ' + result.stderr);
  return out;
}

async function nativeRun(packageFile, folder) {
  const sim = await startSimulator(device);
  const start = performance.now();
  const run = await runNative('vantel', ['download', packageFile, '--port', sim.port], folder);
  const ms = performance.now() - start;
  await sim.stop();
  if (run.code !== 0) throw new Error('native download failed: ' + run.stderr);
  return ms;
}

async function webRun(session, packageFile) {
  const sim = await startSimulator(device);
  const bridge = new Bridge(sim.port);
  // The simulated device paces the line itself.
  const page = await openPage(session, [bridge], {unpaced: true});
  try {
    // The page's start and the package's inspection are not part of the download.
    await post(page, 'Init');
    await openPackage(page, packageFile);
    await page.waitForFunction((id) => window.vantelPage.state.enabled[id] === true,
                               {timeout: 20000}, Control.StartDownload);
    const start = performance.now();
    await post(page, 'StartDownload');
    const [message] = await waitForMessages(page, 1, 120000);
    if (message.text !== 'Download completed!') throw new Error('web download: ' + message.text);
    // The worker ends, as the native program does, after reading the versions again.
    await page.waitForFunction((id) => window.vantelPage.state.enabled[id] === true,
                               {timeout: 20000, polling: 5}, Control.StartDownload);
    return performance.now() - start;
  } finally {
    await page.close();
    await bridge.stop();
    await sim.stop();
  }
}

const folder = scratchFolder();
const packageFile = await uiOnlyPackage(folder);
const session = await startBrowser();
const native = [];
const web = [];
try {
  for (let run = 0; run < kRuns; ++run) {
    native.push(await nativeRun(packageFile, folder));
    web.push(await webRun(session, packageFile));
  }
} finally {
  await session.stop();
}
const best = (times) => Math.min(...times);
const show = (times) => times.map((t) => (t / 1000).toFixed(2) + ' s').join(', ');
console.log(`paced ${kPackets}-packet UI download, best of ${kRuns}:`);
console.log(`  native vantel download: ${show(native)}`);
console.log(`  web page (stand-in):    ${show(web)}`);
console.log(`  web / native: ${(best(web) / best(native)).toFixed(3)} (goal <= 1.03)`);
