// The web page's driver for scripts/window-soak.sh --web: one download of PACKAGE through the
// page in Chromium (the stand-in and bridge on PORT), every box answered with OK. Prints each box
// as the native drivers do ("box: <text>", then "not a download message" for a box that is
// neither the completion nor a failure text) and "controls: enabled" once the controls are back.
//   node soak_run.mjs PORT PACKAGE
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {
  Bridge, Control, config, openPackage, openPage, pageState, post, startBrowser, waitForMessages,
} from './harness.mjs';

const [portPath, packageFile] = process.argv.slice(2);
if (!portPath || !packageFile) {
  console.error('usage: node soak_run.mjs PORT PACKAGE');
  process.exit(2);
}
// Boxes after the first that would still come (none should) show within this long.
const kLateBoxMs = 1000;

const downloadBoxes = new Set(
    execFileSync(path.join(config.bin, 'vantel-soak'), ['--print-boxes'], {encoding: 'utf8'})
        .split('\n').filter((line) => line.startsWith('box: ')));
const escape = (text) => text.replace(/\r/g, '\\r').replace(/\n/g, '\\n');

const session = await startBrowser();
const bridge = new Bridge(portPath);
let page = null;
try {
  page = await openPage(session, [bridge]);
  await post(page, 'Init');
  await openPackage(page, packageFile);
  await page.waitForFunction((id) => window.vantelPage.state.enabled[id] !== false,
                             {timeout: 20000}, Control.StartDownload);
  await post(page, 'StartDownload');
  await waitForMessages(page, 1, 100000).catch(() => {});
  const back = await page.waitForFunction(
      (id) => window.vantelPage.state.enabled[id] === true && window.vantelPage.state.closeEnabled,
      {timeout: 30000}, Control.StartDownload).then(() => true, () => false);
  await new Promise((resolve) => setTimeout(resolve, kLateBoxMs));
  for (const {text} of (await pageState(page)).messages) {
    const line = 'box: ' + escape(text);
    console.log(line);
    if (!downloadBoxes.has(line)) console.log('not a download message');
  }
  if (back) console.log('controls: enabled');
} finally {
  if (page) await page.close();
  await bridge.stop();
  await session.stop();
}
