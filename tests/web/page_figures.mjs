// Figures of the page a person uses, reported and never asserted: what it costs to load
// (compressed as a host would send it) and the CPU of its threads while the auto-connect monitor
// waits with nothing connected.  node page_figures.mjs [seconds]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {config, Control, openUserPage, startBrowser} from './harness.mjs';

const kPageFiles = ['index.html', 'page.css', 'page.js', 'page_facts.js', 'page_words.js',
                    'page_storage.js', 'page_manifest.js', 'vantel-web.js', 'vantel-web.wasm',
                    'vantel-web.worker.js'];
const seconds = Number(process.argv[2] || 10);

function transferSize() {
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const name of kPageFiles) {
    const bytes = fs.readFileSync(path.join(config.web, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, {level: 9}).length;
    brotli += zlib.brotliCompressSync(bytes).length;
  }
  const kb = (n) => (n / 1024).toFixed(1) + ' KB';
  console.log(`transfer size: ${kb(raw)} raw, ${kb(gzip)} gzip, ${kb(brotli)} brotli` +
              ` (${kPageFiles.length} files; the service worker only where needed, ` +
              `${fs.statSync(path.join(config.web, 'isolation_worker.js')).size} bytes)`);
}

// CPU seconds of each thread of a process, by thread name.
function threadTimes(pid) {
  const ticks = 100;  // the kernel's clock ticks per second (USER_HZ)
  const times = new Map();
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      times.set(`${name} ${task}`, (Number(fields[11]) + Number(fields[12])) / ticks);
    } catch (error) {
      // The thread ended meanwhile.
    }
  }
  return times;
}

async function rendererPid(session) {
  const cdp = await session.browser.target().createCDPSession();
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  // The page's renderer is the one that runs its worker threads.
  const workers = (pid) => [...threadTimes(pid).keys()].filter((t) => /Worker/.test(t)).length;
  const renderers = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
  return renderers.sort((a, b) => workers(b) - workers(a))[0];
}

async function monitorCpu() {
  const session = await startBrowser();
  const page = await openUserPage(session, []);
  try {
    await page.evaluate(() => window.vantelPage.ready);
    await page.click('#AutoConnect');
    await page.waitForFunction((id) => window.vantelPage.state.texts[id] === 'Searching....',
                               {timeout: 10000}, Control.ConnectionStatus);
    const pid = await rendererPid(session);
    const before = threadTimes(pid);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const after = threadTimes(pid);
    let total = 0;
    const busy = [];
    for (const [thread, time] of after) {
      const used = time - (before.get(thread) || 0);
      total += used;
      if (used > 0) busy.push([thread, used]);
    }
    console.log(`monitor waiting, nothing connected, ${seconds} s: the page's process used ` +
                `${(100 * total / seconds).toFixed(2)} % of a core`);
    for (const [thread, used] of busy.sort((a, b) => b[1] - a[1])) {
      console.log(`  ${thread}: ${(100 * used / seconds).toFixed(2)} %`);
    }
  } finally {
    await page.closeAll();
    await session.stop();
  }
}

transferSize();
await monitorCpu();
