// The page's memory between visits: the settings under the settings file's own section and key
// names in the browser's local storage, and a copy of the remembered package in IndexedDB (a
// package can be larger than local storage takes).
'use strict';

const VantelStorage = {
  iniName: 'OrvaneKSeriesToolv00.ini',

  // {section: {key: value}}.
  settings() {
    try {
      return JSON.parse(localStorage.getItem(VantelStorage.iniName)) || {};
    } catch (error) {
      return {};
    }
  },

  saveSettings(settings) {
    localStorage.setItem(VantelStorage.iniName, JSON.stringify(settings));
  },

  // The settings as the settings file's text, for the hub to read.
  iniText(settings) {
    let text = '';
    for (const [section, keys] of Object.entries(settings)) {
      text += `[${section}]\r\n`;
      for (const [key, value] of Object.entries(keys)) text += `${key}=${value}\r\n`;
    }
    return text;
  },

  parseIni(text) {
    const settings = {};
    let section = null;
    for (const raw of text.split(/\r?\n/)) {
      const line = raw.trim();
      const header = /^\[(.*)\]$/.exec(line);
      if (header) {
        section = header[1];
        settings[section] = settings[section] || {};
      } else if (section !== null && line.includes('=')) {
        const at = line.indexOf('=');
        settings[section][line.slice(0, at).trim()] = line.slice(at + 1).trim();
      }
    }
    return settings;
  },

  database() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('vantel', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('package');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  },

  async transact(mode, work) {
    const db = await VantelStorage.database();
    try {
      return await new Promise((resolve, reject) => {
        const transaction = db.transaction('package', mode);
        const request = work(transaction.objectStore('package'));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => reject(transaction.error);
      });
    } finally {
      db.close();
    }
  },

  // The copy of the remembered package, {path, bytes}, or null.
  async loadPackage() {
    try {
      return (await VantelStorage.transact('readonly', (store) => store.get('latest'))) || null;
    } catch (error) {
      return null;
    }
  },

  async savePackage(path, bytes) {
    await VantelStorage.transact('readwrite', (store) => store.put({path, bytes}, 'latest'));
  },
};
