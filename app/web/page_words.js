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
  leaveDuringDownload: 'A download is running. Leaving the page now stops it and may leave the ' +
      'device without working firmware.',
};
