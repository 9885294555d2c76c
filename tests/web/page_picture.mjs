// Draws the page a person uses next to a simulated K4, its versions read and a package chosen,
// into the given PNG file (scripts/screenshot-web.sh).  node page_picture.mjs OUT.png
import path from 'node:path';
import {
  Bridge, Control, kDeviceArgs, makeK4Package, openUserPage, scratchFolder, startBrowser,
  startSimulator,
} from './harness.mjs';

const out = path.resolve(process.argv[2] || 'web.png');
const session = await startBrowser();
const sim = await startSimulator(kDeviceArgs);
const bridge = new Bridge(sim.port);
try {
  const page = await openUserPage(session, [bridge]);
  await page.setViewport({width: 620, height: 760});
  await page.evaluate(() => window.vantelPage.ready);
  await page.waitForFunction((id) => window.vantelPage.state.texts[id] &&
                                     !document.getElementById('ReadVersion').disabled,
                             {timeout: 20000}, Control.DeviceDb);
  const input = await page.$('#file');
  await input.uploadFile(await makeK4Package(scratchFolder()));
  await page.waitForFunction((id) => window.vantelPage.state.texts[id], {timeout: 10000},
                             Control.FileDb);
  await page.screenshot({path: out, fullPage: true});
  await page.closeAll();
} finally {
  await bridge.stop();
  await sim.stop();
  await session.stop();
}
console.log('wrote ' + out);
