// Every sentence the page says, in one place: the hub's messages as the page words them, and the
// page's own. The hub's message texts are the window's and are shown as they are; only the
// dialog's heading comes from the page. When the hub hands over what happened instead of a text,
// message() is the one function that turns it into the page's words.
'use strict';

const VantelWords = {
  // A message of the hub: the window's text and whether it was an error box.
  message(text, error) {
    return {title: error ? 'Vantel: error' : 'Vantel', text, error};
  },

  noWebSerial: 'This page talks to the device through Web Serial, which only Chromium browsers ' +
      'have: Google Chrome, Microsoft Edge or Opera, version 89 or later, on a desktop computer. ' +
      'In this browser, use the desktop programs instead: vantel-gui on Linux or ' +
      'vantel-gui.exe on Windows.',
  notSecure: 'Web Serial works only on pages opened over https, or from this computer ' +
      '(http://localhost). Open the page at such an address.',
  notIsolated: 'This page could not start its worker threads: its host sends neither the ' +
      'isolation headers nor lets its service worker add them (that needs https or localhost).',
  noPort: 'No device connected yet: click “Connect a device” and pick its serial port.',
  ports: (names) => (names.length === 1 ? 'Port: ' : 'Ports: ') + names.join(', '),
  // The port line after a change of the granted ports: what left, then what is there.
  portLine(names, gone) {
    if (gone.length === 0) return names.length ? VantelWords.ports(names) : VantelWords.noPort;
    const left = gone.length === 1 ? `The device on ${gone[0]} was unplugged.`
                                   : `The devices on ${gone.join(', ')} were unplugged.`;
    return names.length ? left + ' ' + VantelWords.ports(names) : left;
  },
  transferLogLink: (name) => `Transfer log (${name})`,
  portNotPicked: 'No port was picked.',
  dropNotBin: (name) => `“${name}” is not a .bin package file.`,
  dropBusy: 'A file can be opened only while “Open” is available.',
  sessionEnded: 'The session has ended: the port is closed and the device can be unplugged.',
  // The maker's manifest (?manifest=) and the package it picks for the device's model.
  manifestNotFetched: (name, why) => `The manifest “${name}” could not be fetched: ${why}.`,
  manifestUnreadable: (name, reason) => `The manifest “${name}” could not be read: ${reason}`,
  notListed: (name, origin) => `“${name}” is on ${origin}, which is neither this page's site ` +
      'nor a source its publisher lists, so the page does not take it.',
  noPackage: (name, model) => `The manifest “${name}” has no package for the ${model}.`,
  tooLarge: (file, size, limit) => `The package “${file}” (${VantelWords.mebibytes(size)}) is ` +
      `larger than the page can hold (${VantelWords.mebibytes(limit)}): it was not fetched.`,
  mebibytes: (bytes) => `${Math.ceil(bytes / 1048576)} MiB`,
  packageNotFetched: (file, why) => `The package “${file}” could not be fetched: ${why}.`,
  mismatch: (file) => `The package “${file}” does not match its size and SHA-256 in the ` +
      'manifest: it was not opened.',
  httpStatus: (status) => `the host answered ${status}`,
  networkFailed: 'the host could not be reached, or does not let this page read it',
  fetching: (file, host, percent) => `Fetching ${file} from ${host}: ${percent} %`,
  packageFrom: (file, host) => `${file} comes from ${host}, picked by the manifest.`,
  leaveDuringDownload: 'A download is running. Leaving the page now stops it and may leave the ' +
      'device without working firmware.',
};
