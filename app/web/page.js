// The page a person updates a device with: the window's controls as a page, over the hub that
// runs in vantel-web.js. The hub's view calls land in Module.vantelView; the person's clicks go
// to the hub through vantel_web_post. The browser tests reach the same through window.vantelPage.
'use strict';

const kCommand = VantelFacts.command;
const kTransferLog = '/' + VantelFacts.transferLog;
const kSettingsFile = '/' + VantelFacts.settingsFile;
const kReloadedForIsolation = 'vantel-reloaded-for-isolation';

const byId = (id) => document.getElementById(id);
// The element of a control the hub names by its id; each has the control's name as its own id.
const kNameOf = new Map(Object.entries(VantelFacts.control).map(([name, id]) => [id, name]));
const control = (id) => byId(kNameOf.get(id));

const state = {
  texts: {},          // control id -> text
  history: [],        // every text set, as [control id, text], in order
  enabled: {},        // control id -> bool
  closeEnabled: true, // false from "Start Download" until the download has ended
  progress: {range: 0, pos: 0},
  messages: [],       // the hub's messages, {text, error}, as they came
  notes: [],          // the page's own messages
  ended: false,
};

// Messages wait their turn: one dialog at a time, in order. A hub's message holds its caller
// until the person has closed it (closed).
const dialogQueue = [];
let closeShown = () => {};
function showDialog(words, closed = () => {}) {
  dialogQueue.push({words, closed});
  showNextDialog();
}
function showNextDialog() {
  const dialog = byId('message');
  if (dialog.open || dialogQueue.length === 0) return;
  const {words: {title, text, error}, closed} = dialogQueue.shift();
  byId('message-title').textContent = title;
  byId('message-text').textContent = text;
  dialog.classList.toggle('error', !!error);
  closeShown = closed;
  dialog.showModal();
}
byId('message').addEventListener('close', () => {
  closeShown();
  showNextDialog();
});

function note(text) {
  state.notes.push(text);
  showDialog(VantelWords.message(text, false));
}

// The package picked last, until the hub has remembered it (or not).
let pendingCopy = null;
let logUrl = null;
// The manifest's picks (page_manifest.js), once the hub's reader is there.
let manifest = {deviceModel() {}, personOpened() {}};
// Resolved once "Open" is available, for a pick that arrives while it is not.
let openWaiters = [];
function openAvailable() {
  if (!byId('Open').disabled) return Promise.resolve();
  return new Promise((resolve) => openWaiters.push(resolve));
}

// After each handled command the settings file, as the hub left it, goes to the browser's storage.
function keepSettings() {
  try {
    VantelStorage.saveSettingsText(Module.FS.readFile(kSettingsFile, {encoding: 'utf8'}));
  } catch (error) {
    // No settings file: the hub could not create one, so there is nothing to keep.
  }
}

// The hub has remembered the package: the copy of the bytes picked under that path is kept too.
function keepPackage(path) {
  if (!pendingCopy || pendingCopy.path !== path) return;
  VantelStorage.savePackage(pendingCopy.path, pendingCopy.bytes).catch(() => {});
  pendingCopy = null;
}

function offerTransferLog() {
  const link = byId('log');
  if (!byId('logging').checked || !Module.FS.analyzePath(kTransferLog).exists) return;
  if (logUrl) URL.revokeObjectURL(logUrl);
  logUrl = URL.createObjectURL(new Blob([Module.FS.readFile(kTransferLog)], {type: 'text/plain'}));
  link.href = logUrl;
  link.hidden = false;
}

var Module = {
  vantelView: {
    setText(id, text) {
      state.texts[id] = text;
      state.history.push([id, text]);
      const element = control(id);
      if (!element) return;
      if (element.tagName === 'INPUT') element.value = text;
      else element.textContent = text;
      if (id === VantelFacts.control.DeviceModel) manifest.deviceModel(text);
    },
    enable(id, on) {
      state.enabled[id] = on;
      const element = control(id);
      if (element) element.disabled = !on;
      if (id === VantelFacts.control.Open && on) {
        openWaiters.forEach((resolve) => resolve());
        openWaiters = [];
      }
    },
    enableClose(on) {
      const downloadEnded = on && !state.closeEnabled;
      state.closeEnabled = on;
      byId('logging').disabled = !on;
      if (downloadEnded) offerTransferLog();
    },
    isChecked(id) {
      const box = control(id);
      return !!(box && box.checked);
    },
    setChecked(id, on) {
      const box = control(id);
      if (box) box.checked = on;
    },
    setProgressRange(upper) {
      state.progress.range = upper;
      byId('Progress').max = Math.max(upper, 1);
    },
    setProgressPos(pos) {
      state.progress.pos = pos;
      byId('Progress').value = pos;
    },
    showMessage(text, error, closed) {
      state.messages.push({text, error});
      showDialog(VantelWords.message(text, error), closed);
    },
  },
  vantelHub: {
    handled: keepSettings,
    logging(on) {
      byId('logging').checked = on;
    },
    remembered: keepPackage,
    ended() {
      state.ended = true;
      byId('window').hidden = true;
      byId('ended').hidden = false;
      byId('ended-text').textContent = VantelWords.sessionEnded;
      byId('restart').focus();
    },
  },
};

function post(command, argument) {
  if (state.ended) return;
  Module.ccall('vantel_web_post', null, ['number', 'string'], [command, argument || '']);
}

// A package picked or dropped goes to the page's memory file system under its own name.
function openPackage(name, bytes) {
  manifest.personOpened();
  const path = '/' + name.replace(/[/\\\0]/g, '_');
  Module.FS.writeFile(path, bytes);
  pendingCopy = {path, bytes};
  post(kCommand.Open, path);
}

async function openFile(file) {
  openPackage(file.name, new Uint8Array(await file.arrayBuffer()));
}

// The port line follows the granted ports as the platform's list changes.
function showPorts({names, gone}) {
  byId('port-state').textContent = VantelWords.portLine(names, gone);
}

function wireControls() {
  byId('connect').addEventListener('click', async () => {
    try {
      await navigator.serial.requestPort();
    } catch (error) {
      byId('port-state').textContent = VantelWords.portNotPicked;
      return;
    }
    await Module.vantelPorts.refresh();
    // Without the monitor nothing else would look at the new port.
    if (!byId('AutoConnect').checked && !byId('ReadVersion').disabled) post(kCommand.ReadVersion);
  });
  byId('ReadVersion').addEventListener('click', () => post(kCommand.ReadVersion));
  byId('StartDownload').addEventListener('click', () => post(kCommand.StartDownload));
  byId('AutoConnect').addEventListener('change', () => post(kCommand.AutoConnect));
  byId('Close').addEventListener('click', () => post(kCommand.Close));
  byId('Open').addEventListener('click', () => byId('file').click());
  byId('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openFile(file);
  });
  byId('logging').addEventListener('change', (event) => {
    post(kCommand.KeepLog, event.target.checked ? '1' : '0');
  });
  byId('restart').addEventListener('click', () => location.reload());

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file || state.ended) return;
    if (!/\.bin$/i.test(file.name)) note(VantelWords.dropNotBin(file.name));
    else if (byId('Open').disabled) note(VantelWords.dropBusy);
    else openFile(file);
  });

  window.addEventListener('beforeunload', (event) => {
    if (state.closeEnabled) return;
    event.preventDefault();
    event.returnValue = VantelWords.leaveDuringDownload;
  });
}

// Where the host sends no isolation headers, the page's service worker adds them from the next
// load on: register it and load once more. A second load that is still not isolated gives up.
async function isolate() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return false;
  if (sessionStorage.getItem(kReloadedForIsolation)) {
    sessionStorage.removeItem(kReloadedForIsolation);
    return false;
  }
  await navigator.serviceWorker.register('isolation_worker.js');
  await navigator.serviceWorker.ready;
  sessionStorage.setItem(kReloadedForIsolation, '1');
  location.reload();
  return true;
}

function showOnly(id, text) {
  byId('loading').hidden = true;
  byId(id).hidden = false;
  if (text) byId(id + '-text').textContent = text;
}

let resolveReady;
const ready = new Promise((resolve) => { resolveReady = resolve; });
window.vantelPage = {state, ready, post, openPackage};

// The window's title and captions, as the hub's template has them.
function showCaptions() {
  document.title = VantelFacts.caption;
  for (const heading of document.querySelectorAll('[data-caption]')) {
    heading.textContent = VantelFacts.caption;
  }
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = VantelFacts.text[element.dataset.text];
  }
  const log = byId('log');
  log.download = VantelFacts.transferLog;
  log.textContent = VantelWords.transferLogLink(VantelFacts.transferLog);
}

async function start() {
  showCaptions();
  if (!('serial' in navigator)) {
    // Chromium hides Web Serial from pages that are not secure contexts.
    showOnly('unsupported', window.isSecureContext ? VantelWords.noWebSerial : VantelWords.notSecure);
    return;
  }
  if (!window.crossOriginIsolated) {
    if (!(await isolate())) showOnly('unsupported', VantelWords.notIsolated);
    return;
  }
  sessionStorage.removeItem(kReloadedForIsolation);

  // The hub reads its settings file and the remembered package before it starts.
  const settingsText = VantelStorage.settingsText();
  const copy = await VantelStorage.loadPackage();
  Module.preRun = [() => {
    Module.FS.writeFile(kSettingsFile, settingsText);
    if (!copy) return;
    try {
      Module.FS.writeFile(copy.path, copy.bytes);
    } catch (error) {
      // A stored path the file system refuses: the package is simply not there.
    }
  }];
  Module.onRuntimeInitialized = async () => {
    Module.vantelPorts.watch(showPorts);
    await Module.vantelPorts.refresh();
    wireControls();
    manifest = VantelManifest.start({
      note,
      open: (path) => post(kCommand.OpenPicked, path),
      openAllowed: openAvailable,
      line: (text) => { byId('package-source').textContent = text; },
    });
    showOnly('window');
    post(kCommand.Init);
    resolveReady();
  };
  const script = document.createElement('script');
  script.src = 'vantel-web.js';
  document.body.appendChild(script);
}

start();
