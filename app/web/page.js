// The page a person updates a device with: the window's controls as a page, over the hub that
// runs in vantel-web.js. The hub's view calls land in Module.vantelView; the person's clicks go
// to the hub through vantel_web_post. The browser tests reach the same through window.vantelPage.
'use strict';

const kCommand = {init: 0, readVersion: 1, open: 2, startDownload: 3, autoConnect: 4, close: 5,
                  loggingChanged: 6};
const kLogging = ['logging', 'log enabled'];
const kLatestPath = ['latest_file', 'FILE_PATH'];
const kTransferLog = '/test_log.txt';
const kSettingsFile = '/' + VantelStorage.iniName;
const kReloadedForIsolation = 'vantel-reloaded-for-isolation';

const byId = (id) => document.getElementById(id);
const control = (id) => byId('c' + id);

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

// Messages wait their turn: one dialog at a time, in order.
const dialogQueue = [];
function showDialog(words) {
  dialogQueue.push(words);
  showNextDialog();
}
function showNextDialog() {
  const dialog = byId('message');
  if (dialog.open || dialogQueue.length === 0) return;
  const {title, text, error} = dialogQueue.shift();
  byId('message-title').textContent = title;
  byId('message-text').textContent = text;
  dialog.classList.toggle('error', !!error);
  dialog.showModal();
}
byId('message').addEventListener('close', showNextDialog);

function note(text) {
  state.notes.push(text);
  showDialog(VantelWords.message(text, false));
}

// The package picked last, until the hub has remembered it (or not).
let pendingCopy = null;
let logUrl = null;

function readSettingsFile() {
  try {
    return VantelStorage.parseIni(Module.FS.readFile(kSettingsFile, {encoding: 'utf8'}));
  } catch (error) {
    return {};
  }
}

function setting(settings, [section, key]) {
  return settings[section] ? settings[section][key] : undefined;
}

// After each handled command: the settings file goes to the browser's storage, and the package
// the hub has just remembered gets its copy.
function keepSettings(command) {
  const settings = readSettingsFile();
  VantelStorage.saveSettings(settings);
  if (command === kCommand.open && pendingCopy &&
      setting(settings, kLatestPath) === pendingCopy.path) {
    VantelStorage.savePackage(pendingCopy.path, pendingCopy.bytes).catch(() => {});
    pendingCopy = null;
  }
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
    },
    enable(id, on) {
      state.enabled[id] = on;
      const element = control(id);
      if (element) element.disabled = !on;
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
      control(1003).max = Math.max(upper, 1);
    },
    setProgressPos(pos) {
      state.progress.pos = pos;
      control(1003).value = pos;
    },
    showMessage(text, error) {
      state.messages.push({text, error});
      showDialog(VantelWords.message(text, error));
    },
  },
  vantelHub: {
    handled: keepSettings,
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
  const path = '/' + name.replace(/[/\\\0]/g, '_');
  Module.FS.writeFile(path, bytes);
  pendingCopy = {path, bytes};
  post(kCommand.open, path);
}

async function openFile(file) {
  openPackage(file.name, new Uint8Array(await file.arrayBuffer()));
}

async function showPorts() {
  const names = await Module.vantelSerial.refresh();
  byId('port-state').textContent = names.length ? VantelWords.ports(names) : VantelWords.noPort;
  return names;
}

function wireControls() {
  byId('connect').addEventListener('click', async () => {
    try {
      await navigator.serial.requestPort();
    } catch (error) {
      byId('port-state').textContent = VantelWords.portNotPicked;
      return;
    }
    await showPorts();
    // Without the monitor nothing else would look at the new port.
    if (!control(1033).checked && !control(1032).disabled) post(kCommand.readVersion);
  });
  // The port list follows the devices plugged in and out (in place of vantelSerial.watch, so that
  // one refresh runs per change).
  for (const event of ['connect', 'disconnect']) navigator.serial.addEventListener(event, showPorts);
  control(1032).addEventListener('click', () => post(kCommand.readVersion));
  control(1002).addEventListener('click', () => post(kCommand.startDownload));
  control(1033).addEventListener('change', () => post(kCommand.autoConnect));
  control(1013).addEventListener('click', () => post(kCommand.close));
  control(1000).addEventListener('click', () => byId('file').click());
  byId('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openFile(file);
  });
  byId('logging').addEventListener('change', (event) => {
    const settings = readSettingsFile();
    settings[kLogging[0]] = settings[kLogging[0]] || {};
    settings[kLogging[0]][kLogging[1]] = event.target.checked ? '1' : '0';
    Module.FS.writeFile(kSettingsFile, VantelStorage.iniText(settings));
    VantelStorage.saveSettings(settings);
    post(kCommand.loggingChanged);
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
    else if (control(1000).disabled) note(VantelWords.dropBusy);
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
window.vantelPage = {state, ready, post, openPackage, kCommand};

async function start() {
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
  const settings = VantelStorage.settings();
  const copy = await VantelStorage.loadPackage();
  byId('logging').checked = Number.parseInt(setting(settings, kLogging), 10) > 0;
  Module.preRun = [() => {
    Module.FS.writeFile(kSettingsFile, VantelStorage.iniText(settings));
    if (copy && copy.path === setting(settings, kLatestPath)) {
      try {
        Module.FS.writeFile(copy.path, copy.bytes);
      } catch (error) {
        // A stored path the file system refuses: the package is simply not there.
      }
    }
  }];
  Module.onRuntimeInitialized = async () => {
    await showPorts();
    wireControls();
    showOnly('window');
    post(kCommand.init);
    resolveReady();
  };
  const script = document.createElement('script');
  script.src = 'vantel-web.js';
  document.body.appendChild(script);
}

start();
