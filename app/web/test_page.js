// The bare page's script: shows the hub's view calls, keeps them for the browser tests
// (window.vantelPage), and turns the buttons into the hub's handlers. Its boxes are acknowledged
// as soon as they are shown, so nothing waits for a person.
'use strict';

const kCommand = VantelFacts.command;
const kNameOf = new Map(Object.entries(VantelFacts.control).map(([name, id]) => [id, name]));

const state = {
  texts: {},      // control id -> text
  history: [],    // every text set, as [control id, text], in order
  enabled: {},    // control id -> bool
  checked: {},    // control id -> bool
  closeEnabled: true,
  progress: {range: 0, pos: 0},
  messages: [],   // {text, error}
};

for (const element of document.querySelectorAll('[data-text]')) {
  element.textContent = VantelFacts.text[element.dataset.text];
}

function controlRow(id) {
  let row = document.getElementById('t' + id);
  if (!row) {
    row = document.createElement('tr');
    row.id = 't' + id;
    row.innerHTML = '<td></td><td></td>';
    row.firstChild.textContent = kNameOf.get(id);
    document.getElementById('controls').appendChild(row);
  }
  return row;
}

// The page's own control of that id: a button or a check box.
function element(id) {
  return document.getElementById(kNameOf.get(id));
}

var Module = {
  vantelView: {
    setText(id, text) {
      state.texts[id] = text;
      state.history.push([id, text]);
      controlRow(id).lastChild.textContent = text;
    },
    enable(id, on) {
      state.enabled[id] = on;
      const button = element(id);
      if (button) button.disabled = !on;
      controlRow(id).className = on ? '' : 'off';
    },
    enableClose(on) {
      state.closeEnabled = on;
    },
    isChecked(id) {
      const box = element(id);
      return box ? box.checked : !!state.checked[id];
    },
    setChecked(id, on) {
      state.checked[id] = on;
      const box = element(id);
      if (box) box.checked = on;
    },
    setProgressRange(upper) {
      state.progress.range = upper;
      document.getElementById('progress').max = Math.max(upper, 1);
    },
    setProgressPos(pos) {
      state.progress.pos = pos;
      document.getElementById('progress').value = pos;
    },
    showMessage(text, error, closed) {
      state.messages.push({text, error});
      const item = document.createElement('li');
      item.textContent = (error ? 'error: ' : '') + text;
      document.getElementById('messages').appendChild(item);
      closed();
    },
  },
};

function post(command, argument) {
  Module.ccall('vantel_web_post', null, ['number', 'string'], [command, argument || '']);
}

// A package the person picked, or a test handed over, goes to the page's memory file system.
function openPackage(name, bytes) {
  const path = '/' + name.replace(/[^A-Za-z0-9._-]/g, '_');
  Module.FS.writeFile(path, bytes);
  post(kCommand.Open, path);
}

let resolveReady;
const ready = new Promise((resolve) => { resolveReady = resolve; });
Module.onRuntimeInitialized = async () => {
  Module.vantelPorts.watch();
  await Module.vantelPorts.refresh();
  resolveReady();
};

window.vantelPage = {state, ready, post, openPackage,
                     ports: () => Module.vantelPorts.refresh()};

document.getElementById('grant').onclick = async () => {
  await navigator.serial.requestPort();
  await Module.vantelPorts.refresh();
};
document.getElementById('ReadVersion').onclick = () => post(kCommand.ReadVersion);
document.getElementById('StartDownload').onclick = () => post(kCommand.StartDownload);
document.getElementById('AutoConnect').onchange = () => post(kCommand.AutoConnect);
document.getElementById('file').onchange = async (event) => {
  const file = event.target.files[0];
  if (file) openPackage(file.name, new Uint8Array(await file.arrayBuffer()));
};
