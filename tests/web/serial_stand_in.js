// Stands in for navigator.serial in the page under test: each port relays its opens (with their
// speed), writes and closes to a bridge program on a real serial port, through functions the test
// exposes to the page (window.__bridge*). Installed before the page's own scripts run.
(() => {
  const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const fromHex = (text) => {
    const bytes = new Uint8Array(text.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(text.substr(i * 2, 2), 16);
    return bytes;
  };
  const lostError = () => new DOMException('The device has been lost.', 'NetworkError');

  class StandInPort extends EventTarget {
    constructor(index, info) {
      super();
      this.index = index;
      this.info = info;
      this.readable = null;
      this.writable = null;
    }

    getInfo() {
      return this.info;
    }

    async open(options) {
      if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
      const answer = await window.__bridgeOpen(this.index, options.baudRate);
      if (answer !== 'opened') throw new DOMException('Failed to open serial port.', 'NetworkError');
      const index = this.index;
      this.readable = new ReadableStream({
        async pull(controller) {
          const chunk = await window.__bridgeRead(index);
          try {
            if (chunk === 'lost') controller.error(lostError());
            else if (chunk === null) controller.close();
            else controller.enqueue(fromHex(chunk));
          } catch (error) {
            // The stream was cancelled while the read was on its way: nothing to deliver to.
          }
        },
        cancel() {
          return window.__bridgeCancelRead(index);
        },
      });
      this.writable = new WritableStream({
        async write(chunk) {
          const written = await window.__bridgeWrite(index, toHex(chunk));
          if (written !== chunk.length) throw lostError();
        },
      });
    }

    async close() {
      if (!this.readable) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if (this.readable.locked || this.writable.locked) {
        throw new TypeError('Cannot close a port whose streams are locked.');
      }
      this.readable = null;
      this.writable = null;
      await window.__bridgeClose(this.index);
    }
  }

  const serial = new EventTarget();
  let ports = [];
  serial.getPorts = async () => {
    const present = await window.__bridgePorts();
    ports = present.map((p) => ports.find((q) => q.index === p.index) || new StandInPort(p.index, p.info));
    return ports.slice();
  };
  serial.requestPort = async () => {
    const all = await serial.getPorts();
    if (all.length === 0) throw new DOMException('No port selected by the user.', 'NotFoundError');
    return all[0];
  };
  // The test tells of a port that went away, as the browser does when a device is unplugged.
  window.__standInDisconnected = (index) => {
    const port = ports.find((p) => p.index === index);
    ports = ports.filter((p) => p !== port);
    if (port) serial.dispatchEvent(Object.assign(new Event('disconnect'), {target: port}));
  };
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => serial, configurable: true});
})();
