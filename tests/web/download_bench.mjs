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

// The host's turnarounds at the relay: from a device's one-byte answer to the host's next write,
// in ms, and the relay's own round trip, measured alone from the page.
function turnarounds(trace) {
  const gaps = [];
  for (let i = 1; i < trace.length; ++i) {
    if (trace[i].host && trace[i - 1].device?.length === 2) gaps.push(trace[i].at - trace[i - 1].at);
  }
  return gaps;
}

async function relayPing(page) {
  return page.evaluate(async () => {
    await globalThis.vantelStandInPing();
    const times = [];
    for (let i = 0; i < 200; ++i) {
      const start = performance.now();
      await globalThis.vantelStandInPing();
      times.push(performance.now() - start);
    }
    return times;
  });
}

async function webRun(session, packageFile) {
  const sim = await startSimulator(device);
  const bridge = new Bridge(sim.port);
  // The simulated device paces the line itself.
  const trace = [];
  const page = await openPage(session, [bridge], {unpaced: true, trace});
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
    const ms = performance.now() - start;
    pings.push(...await relayPing(page));
    gaps.push(...turnarounds(trace));
    return ms;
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
const gaps = [];
const pings = [];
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
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
console.log(`  turnaround at the relay (device's 1-byte answer to the host's next write), ` +
            `${gaps.length}: median ${median(gaps).toFixed(2)} ms, mean ${mean(gaps).toFixed(2)} ms`);
console.log(`  relay round trip alone (page -> relay -> page), ${pings.length}: ` +
            `median ${median(pings).toFixed(2)} ms, mean ${mean(pings).toFixed(2)} ms`);
