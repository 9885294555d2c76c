// The page's memory between visits: the settings file's text, as the hub wrote it, in the
// browser's local storage under the file's name, and a copy of the remembered package in IndexedDB
// (a package can be larger than local storage takes). Only the hub reads and writes the settings.
'use strict';

const VantelStorage = {
  // The settings file's text as the hub last left it; "" when none was kept.
  settingsText() {
    try {
      return localStorage.getItem(VantelFacts.settingsFile) || '';
    } catch (error) {
      return '';
    }
  },

  saveSettingsText(text) {
    localStorage.setItem(VantelFacts.settingsFile, text);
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
