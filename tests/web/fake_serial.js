// A scripted navigator.serial for the checks of the page's serial port (serial_checks.cpp), on the
// port's worker, where the checks' calls to it run (serial_checks_library.js): one
// granted port whose opens take a while to resolve, whose "device" sends what the checks tell it
// to, and which keeps a log of its opens, closes and the bytes it sent. As Chromium's port, a line
// error errors the readable stream and port.readable then gives a new one; written bytes leave
// the transmit side a while after the write resolved, a close of the writer waits for them and
// an abort drops them.
(() => {
  const kOpenDelayMs = 30;
  const kTransmitMs = 15;
  const log = [];
  const hex = (chunk) => Array.from(chunk, (b) => b.toString(16).padStart(2, '0')).join('');
  class FakePort extends EventTarget {
    constructor() {
      super();
      this.isOpen = false;
      this.stream = null;
      this.writable = null;
      this.controller = null;
      this.failEveryStream = null;  // a line error that every fresh stream starts with
      this.stallTransmit = false;   // written bytes never leave: a drain that does not end
    }
    getInfo() {
      return {usbVendorId: 0x0403, usbProductId: 0x6001};
    }
    get readable() {
      if (!this.isOpen) return null;
      if (!this.stream) {
        const port = this;
        this.stream = new ReadableStream({
          start(controller) {
            port.controller = controller;
            if (port.failEveryStream) port.lineError(port.failEveryStream);
          },
          cancel() { port.controller = null; },
        });
      }
      return this.stream;
    }
    async open(options) {
      if (this.isOpen) throw new DOMException('The port is already open.', 'InvalidStateError');
      await new Promise((resolve) => setTimeout(resolve, kOpenDelayMs));
      log.push('open ' + options.baudRate);
      this.isOpen = true;
      this.stream = null;
      let queue = [];
      let timer = null;
      let drained = () => {};
      const port = this;
      const sendNext = () => {
        timer = null;
        if (queue.length === 0) {
          drained();
          return;
        }
        if (port.stallTransmit) return;
        log.push('write ' + hex(queue.shift()));
        timer = setTimeout(sendNext, kTransmitMs);
      };
      this.writable = new WritableStream({
        write(chunk) {
          queue.push(chunk.slice());
          if (!timer) timer = setTimeout(sendNext, kTransmitMs);
        },
        close() {
          return new Promise((resolve) => {
            drained = resolve;
            if (queue.length === 0 && !timer) resolve();
          });
        },
        abort() {
          queue = [];
          clearTimeout(timer);
          timer = null;
        },
      });
    }
    async close() {
      this.isOpen = false;
      this.stream = null;
      this.writable = null;
      this.controller = null;
      log.push('close');
    }
    send(bytes) {
      if (this.controller) this.controller.enqueue(new Uint8Array(bytes));
    }
    lineError(name) {
      if (!this.controller) return;
      this.controller.error(new DOMException('A line error.', name));
      this.controller = null;
      this.stream = null;
    }
    pull() {
      if (this.controller) this.controller.error(new DOMException('The device has been lost.', 'NetworkError'));
      this.controller = null;
      this.isOpen = false;
    }
  }
  const port = new FakePort();
  const serial = new EventTarget();
  serial.getPorts = async () => [port];
  serial.requestPort = async () => port;
  const navigatorType = globalThis.WorkerNavigator || globalThis.Navigator;
  Object.defineProperty(navigatorType.prototype, 'serial', {get: () => serial, configurable: true});
  globalThis.fakeSerial = {port, log};
})();
