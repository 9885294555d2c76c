// The maker's manifest named by ?manifest=: after each version read the page picks the package
// for the device's model, fetches it, checks it and opens it for this visit only. The manifest is
// read, and each package checked, by the hub's own reader (vantel_manifest_*): the page keeps no
// rules of its own. Manifests and packages are taken only from the page's own site and the sources
// its publisher lists in page-sources.json beside index.html. Nothing fetched is ever run.
'use strict';

const VantelManifest = {
  kSourcesFile: 'page-sources.json',
  kPickedFolder: '/manifest',

  // hooks: note(text), open(path) (opens the picked package for this visit), openAllowed() (a
  // promise, resolved once "Open" is available), line(text) (the package's source line).
  // Returns {deviceModel(model), personOpened()}; without ?manifest= both do nothing.
  start(hooks) {
    const param = new URLSearchParams(location.search).get('manifest');
    if (!param) return {deviceModel() {}, personOpened() {}};
    const call = (name, type, types, args) => Module.ccall(name, type, types, args);
    let personChose = false;
    let model = null;

    const manifestUrl = new URL(param, location.href);
    const manifestName = manifestUrl.pathname.split('/').pop() || manifestUrl.href;
    const loaded = (async () => {
      const origins = await VantelManifest.allowedOrigins();
      const text = await VantelManifest.fetchAllowed(manifestUrl, manifestName, origins, hooks,
                                                     VantelWords.manifestNotFetched,
                                                     (response) => response.text());
      if (text === null) return null;
      const error = call('vantel_manifest_read', 'string', ['string'], [text]);
      if (error) {
        hooks.note(VantelWords.manifestUnreadable(manifestName, error));
        return null;
      }
      return origins;
    })();

    // Whether the pick of this model is still wanted: no file of the person's, no other device.
    const stillWanted = (picked) => !personChose && model === picked;

    async function pick(picked) {
      const origins = await loaded;
      if (!origins || !stillWanted(picked)) return;
      const index = call('vantel_manifest_entry', 'number', ['string'], [picked]);
      if (index < 0) {
        hooks.note(VantelWords.noPackage(manifestName, picked));
        return;
      }
      const file = call('vantel_manifest_file', 'string', ['number'], [index]);
      const size = call('vantel_manifest_size', 'number', ['number'], [index]);
      const url = new URL(file, manifestUrl);
      const name = url.pathname.split('/').pop() || url.href;
      if (!call('vantel_manifest_fits_page', 'number', ['number'], [index])) {
        hooks.note(VantelWords.tooLarge(name, size, VantelFacts.pagePackageLimit));
        return;
      }
      const bytes = await VantelManifest.fetchAllowed(
          url, name, origins, hooks, VantelWords.packageNotFetched,
          (response) => VantelManifest.readBody(response, size, (got) => {
            if (stillWanted(picked)) {
              hooks.line(VantelWords.fetching(name, url.host, Math.floor(got * 100 / size)));
            }
          }));
      hooks.line('');
      if (bytes === null || !stillWanted(picked)) return;
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      const hex = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
      if (call('vantel_manifest_check', 'string', ['number', 'number', 'string'],
               [index, bytes.length, hex])) {
        hooks.note(VantelWords.mismatch(name));
        return;
      }
      await hooks.openAllowed();
      if (!stillWanted(picked)) return;
      const path = VantelManifest.kPickedFolder + '/' + name.replace(/[/\\\0]/g, '_');
      Module.FS.mkdirTree(VantelManifest.kPickedFolder);
      Module.FS.writeFile(path, bytes);
      hooks.open(path);
      hooks.line(VantelWords.packageFrom(name, url.host));
    }

    return {
      // A version read has shown the device's model: a model other than the last gets its pick.
      deviceModel(shown) {
        if (personChose || shown === VantelFacts.unknownModel || shown === '' || shown === model) {
          return;
        }
        model = shown;
        pick(shown);
      },
      // A file the person opened or dropped wins over the manifest's pick for the whole visit.
      personOpened() {
        personChose = true;
        hooks.line('');
      },
    };
  },

  // The origins the page takes manifests and packages from: its own and those that
  // page-sources.json lists ({"sources": ["https://firmware.example.com", ...]}).
  async allowedOrigins() {
    const origins = new Set([location.origin]);
    try {
      const response = await fetch(VantelManifest.kSourcesFile, {cache: 'no-cache'});
      if (!response.ok) return origins;
      const {sources} = await response.json();
      for (const source of Array.isArray(sources) ? sources : []) {
        try {
          origins.add(new URL(source).origin);
        } catch (error) {
          // Not an address: it names no source.
        }
      }
    } catch (error) {
      // No list, or one that is not JSON: the page's own site only.
    }
    return origins;
  },

  // Fetches url when its origin, and that of any redirect's end, is allowed; gives read(response)
  // or null once the failure has been said with notFetched(name, why).
  async fetchAllowed(url, name, origins, hooks, notFetched, read) {
    if (!origins.has(url.origin)) {
      hooks.note(VantelWords.notListed(name, url.origin));
      return null;
    }
    let response;
    try {
      response = await fetch(url, {cache: 'no-cache'});
    } catch (error) {
      hooks.note(notFetched(name, VantelWords.networkFailed));
      return null;
    }
    const landed = new URL(response.url || url);
    if (!origins.has(landed.origin)) {
      hooks.note(VantelWords.notListed(name, landed.origin));
      return null;
    }
    if (!response.ok) {
      hooks.note(notFetched(name, VantelWords.httpStatus(response.status)));
      return null;
    }
    try {
      return await read(response);
    } catch (error) {
      hooks.note(notFetched(name, VantelWords.networkFailed));
      return null;
    }
  },

  // The body's bytes, reporting the count so far; stops at one byte past the expected size,
  // which the check then refuses, so a host cannot fill the page's memory.
  async readBody(response, expected, progress) {
    const reader = response.body.getReader();
    const chunks = [];
    let got = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      got += value.length;
      if (got > expected) {
        reader.cancel();
        break;
      }
      progress(got);
    }
    const bytes = new Uint8Array(Math.min(got, expected + 1));
    let at = 0;
    for (const chunk of chunks) {
      const part = chunk.subarray(0, bytes.length - at);
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  },
};
